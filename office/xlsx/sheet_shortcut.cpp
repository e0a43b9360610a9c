// The shortcut of SheetParser: rows and cells of the common shapes read straight from the
// bytes of the part, handing anything else back to the scanner.
#include <cstring>
#include <optional>

#include "office/xlsx/sheet_parser.h"
#include "text/unicode.h"

namespace zorvik::xlsx {
namespace {

using xml_bytes::after_text_start;
using xml_bytes::find_first_of;
using xml_bytes::has_at;
using xml_bytes::is_a;
using xml_bytes::kNameChar;
using xml_bytes::kNameStart;
using xml_bytes::plain_text_end;

// The rest of a start tag read straight from the bytes, from just past its name: each
// attribute is passed to `take(local name, raw value)`. Returns the position after its
// '>' or "/>", setting `self_closing`, or 0 for anything next() would refuse and for a
// namespace declaration (which the scanner must see).
template <typename Take>
std::size_t read_tag_rest(std::string_view doc, std::size_t i, std::size_t limit,
                          bool& self_closing, Take&& take) {
  const char* d = doc.data();
  for (;;) {
    // The commonest spelling first: one blank, a one-letter name, ="value".
    if (i + 4 < limit && d[i] == ' ' && d[i + 2] == '=' && d[i + 3] == '"' &&
        is_a(d[i + 1], kNameStart) && d[i + 1] != ':') {
      const std::size_t end = find_first_of(d, i + 4, limit, '"', '<', '"');
      if (end >= limit || d[end] != '"') return 0;
      take(std::string_view(d + i + 1, 1), std::string_view(d + i + 4, end - i - 4));
      i = end + 1;
      continue;
    }
    bool spaced = false;
    while (i < limit && is_xml_space(d[i])) ++i, spaced = true;
    if (i >= limit) return 0;
    if (d[i] == '>') {
      self_closing = false;
      return i + 1;
    }
    if (d[i] == '/') {
      if (i + 1 >= limit || d[i + 1] != '>') return 0;
      self_closing = true;
      return i + 2;
    }
    if (!spaced || !is_a(d[i], kNameStart)) return 0;
    const std::size_t name_begin = i;
    std::size_t local_begin = i;
    for (; i < limit && is_a(d[i], kNameChar); ++i)
      if (d[i] == ':') local_begin = i + 1;
    if (local_begin == i || (i - name_begin >= 5 && std::memcmp(d + name_begin, "xmlns", 5) == 0))
      return 0;
    const std::string_view local(d + local_begin, i - local_begin);
    while (i < limit && is_xml_space(d[i])) ++i;
    if (i >= limit || d[i] != '=') return 0;
    ++i;
    while (i < limit && is_xml_space(d[i])) ++i;
    if (i >= limit || (d[i] != '"' && d[i] != '\'')) return 0;
    const char quote = d[i++];
    const std::size_t value_begin = i;
    i = find_first_of(d, i, limit, quote, '<', quote);
    if (i >= limit || d[i] != quote) return 0;
    take(local, std::string_view(d + value_begin, i - value_begin));
    ++i;
  }
}

}  // namespace

void SheetParser::take_common_shapes() {
  // A cell is three levels deeper than its row.
  if (!x_.ready_for_caller() || x_.depth() + 4 > kMaxXmlDepth) return;
  const std::string_view open = x_.open_element();
  const bool was_open = open == "row";
  if (!was_open && open != "sheetData") return;
  bool row_open = was_open;
  bool closed = false;  // the row open at the start was closed
  const std::string_view doc = x_.document();
  const std::size_t limit = x_.limit();
  std::size_t at = x_.position(), taken = at;
  for (;;) {
    while (at < limit && is_xml_space(doc[at])) ++at;
    if (at + 2 >= limit || doc[at] != '<') break;
    std::size_t next = 0;
    if (row_open) {
      if (doc[at + 1] == 'c') {
        next = take_cell(doc, at, limit);
      } else if (has_at(doc, at, limit, "</row>")) {
        next = at + 6;
        row_open = false;
        closed = closed || was_open;
      }
    } else if (doc[at + 1] == 'r') {
      if (needs_row_number_ || (stop_ && stop_->load(std::memory_order_relaxed))) break;
      next = take_row_start(doc, at, limit, row_open);
    }
    if (next == 0) break;
    at = taken = next;
  }
  if (taken == x_.position()) return;
  const bool opened = row_open && (!was_open || closed);
  x_.took(taken, closed, opened ? "row" : std::string_view());
}

std::size_t SheetParser::take_row_start(std::string_view doc, std::size_t at, std::size_t limit,
                                        bool& left_open) {
  if (!has_at(doc, at, limit, "<row")) return 0;
  std::size_t i = at + 4;
  if (i >= limit || (!is_xml_space(doc[i]) && doc[i] != '>' && doc[i] != '/')) return 0;
  std::optional<std::string_view> number;
  bool self_closing = false;
  i = read_tag_rest(doc, i, limit, self_closing, [&](std::string_view local, std::string_view raw) {
    if (!number && local == "r") number = raw;
  });
  if (i == 0 || start_row(number)) return 0;
  left_open = !self_closing;
  return i;
}

std::size_t SheetParser::take_cell(std::string_view doc, std::size_t at, std::size_t limit) {
  const char* d = doc.data();
  std::size_t i = at + 2;  // past "<c"
  if (i >= limit || (!is_xml_space(d[i]) && d[i] != '>' && d[i] != '/')) return 0;
  CellAttributes attributes;
  bool self_closing = false;
  i = read_tag_rest(doc, i, limit, self_closing, [&](std::string_view local, std::string_view raw) {
    attributes.take(local, raw);
  });
  CellPlace place;
  if (i == 0 || place_cell(attributes, place)) return 0;
  // The content: nothing, <v>…</v> or <is><t>…</t></is>, with plain text.
  const bool inline_text = place.kind == CellKind::Inline;
  std::string_view text;
  bool has_text = false;
  if (!self_closing) {
    if (has_at(doc, i, limit, "</c>")) {
      i += 4;
    } else {
      if (inline_text) {
        if (!has_at(doc, i, limit, "<is>") || (i = after_text_start(doc, i + 4, limit)) == 0)
          return 0;
      } else {
        if (!has_at(doc, i, limit, "<v>")) return 0;
        i += 3;
      }
      const std::size_t text_begin = i;
      i = plain_text_end(doc, i, limit);
      if (i == std::string_view::npos) return 0;
      text = doc.substr(text_begin, i - text_begin);
      if (inline_text ? !has_at(doc, i, limit, "</t></is></c>")
                      : !has_at(doc, i, limit, "</v></c>"))
        return 0;
      i += inline_text ? 13 : 8;
      if ((inline_text || place.kind == CellKind::Str) && !text::is_valid_utf8(text)) return 0;
      has_text = true;
    }
  }
  cell_pos_ = at;
  enter_cell(place);
  if (has_text) hold_text(text);
  finish_cell();
  return i;
}

}  // namespace zorvik::xlsx
