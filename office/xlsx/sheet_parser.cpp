#include "office/xlsx/sheet_parser.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <fmt/format.h>

#include "office/xlsx/cell_text.h"
#include "text/unicode.h"

namespace zorvik::xlsx {
namespace {

using Token = XmlScanner::Token;
using xml_bytes::is_a;
using xml_bytes::kNameChar;
using xml_bytes::kNameStart;

// A cell reference such as "B12", as 0-based column and row; false outside A1:XFD1048576.
bool read_cell_ref(std::string_view ref, std::uint32_t& column, std::uint32_t& row) {
  std::uint32_t col = 0, r = 0;
  std::size_t k = 0;
  for (; k < ref.size() && k < 4; ++k) {
    char c = ref[k];
    if (c >= 'A' && c <= 'Z') {
      col = col * 26 + static_cast<std::uint32_t>(c - 'A' + 1);
    } else if (c >= 'a' && c <= 'z') {
      col = col * 26 + static_cast<std::uint32_t>(c - 'a' + 1);
    } else {
      break;
    }
  }
  std::size_t digits = 0;
  for (; k < ref.size() && digits < 8 && ref[k] >= '0' && ref[k] <= '9'; ++k, ++digits)
    r = r * 10 + static_cast<std::uint32_t>(ref[k] - '0');
  if (k != ref.size() || col == 0 || col > kMaxColumns || digits == 0 || r < 1 || r > kMaxRows)
    return false;
  column = col - 1;
  row = r - 1;
  return true;
}

// The position of the first of `a`, `b` or `c` in d[i, limit), or `limit`. Sixteen bytes
// at a time where the processor allows: cell texts are mostly longer than a few bytes.
std::size_t find_first_of(const char* d, std::size_t i, std::size_t limit, char a, char b, char c) {
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b), vc = _mm_set1_epi8(c);
  for (; i + 16 <= limit; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    const __m128i hits =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, va), _mm_cmpeq_epi8(bytes, vb)),
                     _mm_cmpeq_epi8(bytes, vc));
    if (const int mask = _mm_movemask_epi8(hits))
      return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
#endif
  for (; i < limit; ++i)
    if (d[i] == a || d[i] == b || d[i] == c) return i;
  return limit;
}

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

// Whether `doc` holds the literal `what` at `at`, ending by `limit`. (Its length known
// here, the comparison compiles to a few loads.)
template <std::size_t N>
bool has_at(std::string_view doc, std::size_t at, std::size_t limit, const char (&what)[N]) {
  return at + (N - 1) <= limit && std::memcmp(doc.data() + at, what, N - 1) == 0;
}

}  // namespace

SheetParser::SheetParser(const SheetContext& context, XmlScanner& scanner, CellSink& sink)
    : context_(context), x_(scanner), sink_(sink) {}

void SheetParser::start_inside_sheet_data(const std::atomic<bool>* stop) {
  in_data_ = true;
  needs_row_number_ = true;
  stop_ = stop;
}

bool SheetParser::run_to_sheet_data() {
  for (Token t; (t = x_.next()) != Token::Eof;) {
    step(t);
    if (in_data_) return true;
  }
  return false;
}

void SheetParser::outside_sheet_data(std::string_view name) {
  if (name == "sheetData") {
    in_data_ = true;
  } else if (name == "dimension") {
    // "A1:O100001": the rows the sheet says it spans.
    std::string_view ref = x_.raw_attribute("ref").value_or("");
    std::size_t digits = ref.find_last_not_of("0123456789");
    auto last = parse_unsigned<std::uint32_t>(
        digits == std::string_view::npos ? ref : ref.substr(digits + 1));
    if (last && *last <= kMaxRows) sink_.expect_rows(*last, context_.part_size / 8);
  }
}

void SheetParser::run() {
  for (;;) {
    if (context_.shortcut && in_data_ && !in_cell_) take_common_shapes();
    const Token t = x_.next();
    if (t == Token::Eof || !step(t)) return;
  }
}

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
  if (i == 0) return 0;
  if (number) {
    auto parsed = parse_unsigned<std::uint32_t>(*number);
    if (!parsed || *parsed < 1 || *parsed > kMaxRows) return 0;
    row_ = *parsed - 1;
  } else {
    if (row_ + 1 >= kMaxRows) return 0;
    ++row_;
  }
  next_col_ = 0;
  left_open = !self_closing;
  return i;
}

std::size_t SheetParser::take_cell(std::string_view doc, std::size_t at, std::size_t limit) {
  const char* d = doc.data();
  std::size_t i = at + 2;  // past "<c"
  if (i >= limit || (!is_xml_space(d[i]) && d[i] != '>' && d[i] != '/')) return 0;
  std::optional<std::string_view> ref, type, style_text;
  bool self_closing = false;
  i = read_tag_rest(doc, i, limit, self_closing, [&](std::string_view local, std::string_view raw) {
    if (local.size() != 1) return;
    switch (local[0]) {
      case 'r':
        ref = raw;
        break;
      case 't':
        type = raw;
        break;
      case 's':
        style_text = raw;
        break;
    }
  });
  if (i == 0) return 0;
  std::uint32_t row, column;
  if (ref) {
    if (!read_cell_ref(*ref, column, row)) return 0;
  } else {
    if (row_ < 0 || next_col_ >= kMaxColumns) return 0;
    row = static_cast<std::uint32_t>(row_);
    column = next_col_;
  }
  CellKind kind = CellKind::Number;
  if (type && !cell_kind(*type, kind)) return 0;
  std::size_t style = 0;
  if (style_text && !style_text->empty()) {
    auto parsed = parse_unsigned<std::size_t>(*style_text);
    if (!parsed) return 0;
    style = *parsed;
  }
  // The content: nothing, <v>…</v> or <is><t>…</t></is>, with plain text.
  const bool inline_text = kind == CellKind::Inline;
  std::string_view text;
  bool has_text = false;
  if (!self_closing) {
    if (has_at(doc, i, limit, "</c>")) {
      i += 4;
    } else {
      if (inline_text) {
        if (has_at(doc, i, limit, "<is><t>")) {
          i += 7;
        } else if (has_at(doc, i, limit, "<is><t xml:space=\"preserve\">")) {
          i += 28;
        } else {
          return 0;
        }
      } else {
        if (!has_at(doc, i, limit, "<v>")) return 0;
        i += 3;
      }
      const std::size_t text_begin = i;
      i = find_first_of(d, i, limit, '<', '&', '\r');
      if (i >= limit || d[i] != '<') return 0;
      text = std::string_view(d + text_begin, i - text_begin);
      if (inline_text ? !has_at(doc, i, limit, "</t></is></c>")
                      : !has_at(doc, i, limit, "</v></c>"))
        return 0;
      i += inline_text ? 13 : 8;
      if ((inline_text || kind == CellKind::Str) && !text::is_valid_utf8(text)) return 0;
      has_text = true;
    }
  }
  cell_pos_ = at;
  cell_row_ = row;
  cell_col_ = column;
  next_col_ = column + 1;
  kind_ = kind;
  style_ = style;
  has_v_ = false;
  inline_text_.clear();
  if (has_text) {
    if (inline_text) {
      inline_text_.assign(text);
    } else {
      has_v_ = true;
      v_in_buffer_ = kind == CellKind::Str;
      v_view_ = text;
      if (v_in_buffer_) v_.assign(text);
    }
  }
  finish_cell();
  return i;
}

void SheetParser::count_out(std::uint64_t size) {
  handed_out_ += size;
  if (handed_out_ > context_.max_text_size)
    throw WorkbookError(
        fmt::format("'{}' is damaged or too large: sheet '{}' holds more than {} MB of text",
                    context_.workbook, context_.sheet, context_.max_text_size >> 20));
}

void SheetParser::give(std::uint32_t column, ValueType type, std::string&& text) {
  count_out(text.size());
  sink_.cell(cell_row_, column, type, std::move(text));
}

void SheetParser::parse_ref(std::string_view ref) {
  if (!read_cell_ref(ref, cell_col_, cell_row_))
    x_.fail(fmt::format("cell reference '{}' outside A1:XFD1048576", ref));
}

void SheetParser::fail_cell(std::string_view why) const {
  x_.fail_at(cell_pos_, why);
}

void SheetParser::finish_cell() {
  if (cell_col_ < context_.first_column || cell_col_ > context_.last_column) return;
  const std::uint32_t out_col = cell_col_ - context_.first_column;
  switch (kind_) {
    case CellKind::Shared: {
      const std::string_view index = trim(stored_value());
      if (!has_v_ || index.empty()) return;
      auto idx = parse_unsigned<std::size_t>(index);
      if (!idx || *idx >= context_.shared_strings.size())
        fail_cell(fmt::format("shared string index '{}' out of range", stored_value()));
      const std::string& s = context_.shared_strings[*idx];
      if (s.empty()) return;
      count_out(s.size());  // before the copy
      sink_.cell(cell_row_, out_col, ValueType::Text, std::string(s));
      return;
    }
    case CellKind::Inline:
      decode_escapes_in_place(inline_text_);
      if (!inline_text_.empty()) give(out_col, ValueType::Text, std::move(inline_text_));
      return;
    case CellKind::Str:
      if (!has_v_) return;
      if (!v_in_buffer_) v_.assign(v_view_);
      decode_escapes_in_place(v_);
      if (!v_.empty()) give(out_col, ValueType::Text, std::move(v_));
      return;
    case CellKind::Bool: {
      if (!has_v_) return;
      std::string_view b = trim(stored_value());
      if (b == "1" || b == "true") {
        give(out_col, ValueType::Boolean, "True");
      } else if (b == "0" || b == "false") {
        give(out_col, ValueType::Boolean, "False");
      } else {
        fail_cell(fmt::format("truth value '{}'", b));
      }
      return;
    }
    case CellKind::Error:
      return;
    case CellKind::Date: {
      std::string_view iso = trim(stored_value());
      if (!has_v_ || iso.empty()) return;
      auto text = format_iso_date(iso);
      if (text) {
        give(out_col, ValueType::Date, std::move(*text));
      } else {
        give(out_col, ValueType::Text, std::string(iso));
      }
      return;
    }
    case CellKind::Number: {
      if (!has_v_) return;
      std::string_view stored = trim(stored_value());
      if (stored.empty()) return;
      if (style_ < context_.date_styles.size() && context_.date_styles[style_]) {
        // Most dates are whole days: their digits need no floating-point parse.
        double serial;
        std::optional<std::uint32_t> day;
        if (stored.size() <= 7) day = parse_unsigned<std::uint32_t>(stored);
        auto [end, ec] =
            day ? std::from_chars_result{stored.data() + stored.size(), std::errc()}
                : std::from_chars(stored.data(), stored.data() + stored.size(), serial);
        if (day) serial = *day;
        if (ec == std::errc() && end == stored.data() + stored.size()) {
          auto text = format_time_serial(serial);
          if (!text) text = format_date_serial(serial < 1 ? 1.0 : serial, context_.date1904);
          if (serial >= 0 && text) {
            give(out_col, ValueType::Date, std::move(*text));
            return;
          }
        }
      }
      // A number cell holding what is no finite number ("NaN", "inf", "1e309", "1,5")
      // reads as the text stored, as spreadsheet programs show it; the rest of the
      // sheet is fine.
      if (auto text = format_number(stored)) {
        give(out_col, ValueType::Number, std::move(*text));
      } else {
        give(out_col, ValueType::Text, std::string(stored));
      }
      return;
    }
  }
}

bool SheetParser::cell_kind(std::string_view type, CellKind& kind) {
  static constexpr std::pair<std::string_view, CellKind> kKinds[] = {
      {"s", CellKind::Shared}, {"n", CellKind::Number}, {"inlineStr", CellKind::Inline},
      {"str", CellKind::Str},  {"b", CellKind::Bool},   {"e", CellKind::Error},
      {"d", CellKind::Date}};
  for (const auto& [name, found] : kKinds) {
    if (name == type) {
      kind = found;
      return true;
    }
  }
  return false;
}

void SheetParser::start_cell() {
  in_cell_ = true;
  cell_pos_ = x_.token_position();
  std::optional<std::string_view> ref, type, style_text;
  for (const XmlScanner::Attr& attr : x_.attributes()) {
    if (attr.local.size() != 1 || attr.prefix == "xmlns") continue;  // xmlns:r is no reference
    switch (attr.local[0]) {
      case 'r':
        ref = attr.raw;
        break;
      case 't':
        type = attr.raw;
        break;
      case 's':
        style_text = attr.raw;
        break;
    }
  }
  if (ref) {
    parse_ref(*ref);
  } else {
    if (row_ < 0) x_.fail("a cell outside a row");
    if (next_col_ >= kMaxColumns) x_.fail("a row with more than 16384 cells");
    cell_row_ = static_cast<std::uint32_t>(row_);
    cell_col_ = next_col_;
  }
  next_col_ = cell_col_ + 1;
  kind_ = CellKind::Number;
  if (type && !cell_kind(*type, kind_)) x_.fail(fmt::format("unknown cell type '{}'", *type));
  style_ = 0;
  if (style_text && !style_text->empty()) {
    auto parsed = parse_unsigned<std::size_t>(*style_text);
    if (!parsed) x_.fail(fmt::format("bad style index '{}'", *style_text));
    style_ = *parsed;
  }
  has_v_ = false;
  inline_text_.clear();
  // Most cells are <c …/>, <c …><v>…</v></c> or <c t="inlineStr"><is><t>…</t></is></c>:
  // take them in one step.
  const bool inline_text = kind_ == CellKind::Inline;
  std::string_view simple;
  switch (inline_text ? x_.simple_content("is", simple, "t") : x_.simple_content("v", simple)) {
    case XmlScanner::Simple::Text:
      if (inline_text || kind_ == CellKind::Str) {
        if (!text::is_valid_utf8(simple)) x_.fail("text is not UTF-8");
      }
      if (inline_text) {
        inline_text_.assign(simple);
      } else {
        has_v_ = true;
        v_in_buffer_ = kind_ == CellKind::Str;
        v_view_ = simple;
        if (v_in_buffer_) v_.assign(simple);
      }
      [[fallthrough]];
    case XmlScanner::Simple::Empty:
      in_cell_ = false;
      finish_cell();
      break;
    case XmlScanner::Simple::No:
      break;
  }
}

void SheetParser::start_row() {
  if (auto r = x_.raw_attribute("r")) {
    auto parsed = parse_unsigned<std::uint32_t>(*r);
    if (!parsed || *parsed < 1 || *parsed > kMaxRows)
      x_.fail(fmt::format("row number '{}' outside 1…1048576", *r));
    row_ = *parsed - 1;
  } else {
    if (row_ + 1 >= kMaxRows) x_.fail("more than 1048576 rows");
    ++row_;
  }
  next_col_ = 0;
}

bool SheetParser::step(Token t) {
  if (t == Token::Text) {
    if (in_v_) {
      std::string_view raw = x_.raw_text();
      bool plain = kind_ != CellKind::Str && !v_in_buffer_ && v_view_.empty() &&
                   std::none_of(raw.begin(), raw.end(), [](char c) {
                     return c == '&' || c == '\r' || static_cast<unsigned char>(c) >= 0x80;
                   });
      if (plain) {
        v_view_ = raw;
      } else {
        if (!v_in_buffer_) v_.assign(v_view_);
        v_in_buffer_ = true;
        x_.append_text(v_);
      }
    } else if (in_t_) {
      x_.append_text(inline_text_);
    }
    return true;
  }
  std::string_view name = x_.name();
  if (t == Token::Start) {
    if (!in_data_) {
      outside_sheet_data(name);
      return true;
    }
    if (in_cell_) {
      if (name == "v") {
        in_v_ = true;
        has_v_ = true;
        v_.clear();
        v_view_ = {};
        v_in_buffer_ = false;
      } else if (name == "is") {
        in_is_ = true;
      } else if (name == "t") {
        in_t_ = in_is_ && rph_ == 0;
      } else if (name == "rPh") {
        ++rph_;
      }
    } else if (name == "c") {
      start_cell();
    } else if (name == "row") {
      if (stop_ && stop_->load(std::memory_order_relaxed)) return false;
      if (needs_row_number_) {
        if (!x_.raw_attribute("r")) {
          rejected_ = true;
          return false;
        }
        needs_row_number_ = false;
      }
      start_row();
    }
    return true;
  }
  // Token::End
  if (!in_data_) return true;
  if (in_cell_) {
    if (name == "v") {
      in_v_ = false;
    } else if (name == "t") {
      in_t_ = false;
    } else if (name == "is") {
      in_is_ = false;
    } else if (name == "rPh") {
      --rph_;
    } else if (name == "c") {
      in_cell_ = false;
      in_v_ = in_is_ = in_t_ = false;
      rph_ = 0;
      finish_cell();
    }
  } else if (name == "sheetData") {
    in_data_ = false;
  }
  return true;
}

void BufferedCells::pass_on(CellSink& sink) {
  for (Entry& entry : cells_) sink.cell(entry.row, entry.column, entry.type, std::move(entry.text));
  cells_.clear();
  cells_.shrink_to_fit();
}

}  // namespace zorvik::xlsx
