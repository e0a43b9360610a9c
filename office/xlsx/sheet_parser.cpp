/*
 * Parses worksheet XML token by token. step() tracks where the scanner is (before or inside
 * sheetData, a row, a cell and its v, is, t or rPh) and keeps the current cell's place, kind,
 * style and stored text in members. finish_cell() turns those into one cell's text and hands it to
 * the sink through give(), which counts the bytes against the text bound. start_cell() takes a
 * whole simple cell in one scanner call when it can. Between cells, run() hands over to the
 * shortcut when it is on. BufferedCells holds a second parser's cells until they can be passed on
 * in order.
 */
#include "office/xlsx/sheet_parser.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <utility>

#include <fmt/format.h>

#include "base/cancel_point.h"
#include "office/xlsx/cell_text.h"
#include "text/unicode.h"

namespace zorvik::xlsx {

using Token = XmlScanner::Token;

SheetParser::SheetParser(const SheetContext& context, XmlScanner& scanner, CellSink& sink)
    : context_(context), x_(scanner), sink_(sink) {}

// The scanner already sits inside sheetData. The first row must carry r=, because row_ starts at
// -1 and counting from there would misnumber every row.
void SheetParser::start_inside_sheet_data(const std::atomic<bool>* stop) {
  in_data_ = true;
  needs_row_number_ = true;
  stop_ = stop;
}

bool SheetParser::run_to_sheet_data() {
  // Stops right after the sheetData start tag, leaving the scanner at the first row for run().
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
    // "A1:O100001": the last non-digit is 'O', so "100001" is parsed; a ref of digits only is
    // parsed whole.
    std::size_t digits = ref.find_last_not_of("0123456789");
    auto last = parse_unsigned<std::uint32_t>(
        digits == std::string_view::npos ? ref : ref.substr(digits + 1));
    if (last && *last <= kMaxRows) sink_.expect_rows(*last, context_.part_size / 8);
  }
}

void SheetParser::run() {
  for (;;) {
    // Only between cells: a cell begun on the token path must be finished there.
    if (context_.shortcut && in_data_ && !in_cell_) take_common_shapes();
    const Token t = x_.next();
    if (t == Token::Eof || !step(t)) return;
  }
}

void SheetParser::count_out(std::uint64_t size) {
  // Shared with count_out() calls from another parser, so both halves of a sheet meet one bound;
  // the message shows it in whole MB (>> 20).
  handed_out_ += size;
  if (handed_out_ > context_.max_text_size)
    throw WorkbookError(
        fmt::format("'{}' is damaged or too large: sheet '{}' holds more than {} MB of text",
                    context_.workbook, context_.sheet, context_.max_text_size >> 20));
}

void SheetParser::give(std::uint32_t column, ValueType type, std::string_view text) {
  count_out(text.size());
  sink_.cell(cell_row_, column, type, text);
}

bool SheetParser::read_cell_ref(std::string_view ref, std::uint32_t& column, std::uint32_t& row) {
  std::uint32_t col = 0, r = 0;
  std::size_t k = 0;
  // At most four letters and eight digits keep col and r within uint32; anything after the digits
  // ("$A$1", "A1:B2") fails the k check. "B12" gives column 1, row 11; "AA1" gives column 26.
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

void SheetParser::fail_cell(std::string_view why) const {
  x_.fail_at(cell_pos_, why);
}

void SheetParser::finish_cell() {
  // Cells outside the chosen columns are dropped, after next_col_ has already moved past them.
  if (cell_col_ < context_.first_column || cell_col_ > context_.last_column) return;
  const std::uint32_t out_col = cell_col_ - context_.first_column;
  switch (kind_) {
    case CellKind::Shared: {
      // A missing or blank index is an empty cell; a bad one fails with the untrimmed value. Empty
      // strings are not handed out.
      const std::string_view index = trim(stored_value());
      if (!has_v_ || index.empty()) return;
      auto idx = parse_unsigned<std::size_t>(index);
      if (!idx || *idx >= context_.shared_strings.size())
        fail_cell(fmt::format("shared string index '{}' out of range", stored_value()));
      const std::string_view s = context_.shared_strings[*idx];
      if (!s.empty()) give(out_col, ValueType::Text, s);
      return;
    }
    case CellKind::Inline:
      // Decoded only here, as the text may have arrived in several runs.
      decode_escapes_in_place(inline_text_);
      if (!inline_text_.empty()) give(out_col, ValueType::Text, inline_text_);
      return;
    case CellKind::Str:
      if (!has_v_) return;
      // A view into the part is copied first, since decoding works in place.
      if (!v_in_buffer_) v_.assign(v_view_);
      decode_escapes_in_place(v_);
      if (!v_.empty()) give(out_col, ValueType::Text, v_);
      return;
    case CellKind::Bool: {
      if (!has_v_) return;
      std::string_view b = trim(stored_value());
      // Any other truth value fails the whole sheet.
      if (b == "1" || b == "true") {
        give(out_col, ValueType::Boolean, "True");
      } else if (b == "0" || b == "false") {
        give(out_col, ValueType::Boolean, "False");
      } else {
        fail_cell(fmt::format("truth value '{}'", b));
      }
      return;
    }
    // Error cells are never handed out.
    case CellKind::Error:
      return;
    case CellKind::Date: {
      std::string_view iso = trim(stored_value());
      if (!has_v_ || iso.empty()) return;
      auto text = format_iso_date(iso);
      if (text) {
        give(out_col, ValueType::Date, *text);
      } else {
        // ISO text that format_iso_date does not take is still kept, as Text.
        give(out_col, ValueType::Text, iso);
      }
      return;
    }
    case CellKind::Number: {
      if (!has_v_) return;
      std::string_view stored = trim(stored_value());
      if (stored.empty()) return;
      // A style index past date_styles counts as no date.
      if (style_ < context_.date_styles.size() && context_.date_styles[style_]) {
        // Most dates are whole days: their digits need no floating-point parse.
        double serial;
        std::optional<std::uint32_t> day;
        // Up to seven characters try the integer parse: "45413" is day 45413. A sign, fraction or
        // exponent fails it and goes to from_chars; the made-up result lets both paths share the
        // check below.
        if (stored.size() <= 7) day = parse_unsigned<std::uint32_t>(stored);
        auto [end, ec] =
            day ? std::from_chars_result{stored.data() + stored.size(), std::errc()}
                : std::from_chars(stored.data(), stored.data() + stored.size(), serial);
        if (day) serial = *day;
        // The whole text must be used: "1.5x" falls through to the number path.
        if (ec == std::errc() && end == stored.data() + stored.size()) {
          if (serial >= 0) {
            // In [0, 1) a time of day is tried first (0.5 gives 12:00:00). One that rounds to a
            // whole day gives nullopt and is clamped to serial 1, the first day's date. Negative
            // serials and dates past 9999 fall through to the number path.
            if (serial < 1) {
              if (auto time = format_time_serial(serial)) {
                give(out_col, ValueType::Date, *time);
                return;
              }
            }
            DateBuffer buffer;
            if (auto date =
                    format_date_serial(serial < 1 ? 1.0 : serial, context_.date1904, buffer)) {
              give(out_col, ValueType::Date, *date);
              return;
            }
          }
        }
      }
      // A number cell holding what is no finite number ("NaN", "inf", "1e309", "1,5")
      // reads as the text stored, as spreadsheet programs show it; the rest of the
      // sheet is fine.
      if (number_reads_as_stored(stored)) {
        give(out_col, ValueType::Number, stored);
      } else if (auto text = format_number(stored)) {
        give(out_col, ValueType::Number, *text);
      } else {
        give(out_col, ValueType::Text, stored);
      }
      return;
    }
  }
}

bool SheetParser::cell_kind(std::string_view type, CellKind& kind) {
  // A missing t leaves the Number set in place_cell().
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

std::optional<std::string> SheetParser::place_cell(const CellAttributes& attributes,
                                                   CellPlace& place) const {
  // An r attribute overrides the running position; without it the cell takes the current row and
  // next_col_, which needs an open row (row_ >= 0).
  if (attributes.ref) {
    if (!read_cell_ref(*attributes.ref, place.column, place.row))
      return fmt::format("cell reference '{}' outside A1:XFD1048576", *attributes.ref);
  } else {
    if (row_ < 0) return "a cell outside a row";
    if (next_col_ >= kMaxColumns) return "a row with more than 16384 cells";
    place.row = static_cast<std::uint32_t>(row_);
    place.column = next_col_;
  }
  place.kind = CellKind::Number;
  if (attributes.type && !cell_kind(*attributes.type, place.kind))
    return fmt::format("unknown cell type '{}'", *attributes.type);
  // A missing or empty s means style 0.
  place.style = 0;
  if (attributes.style && !attributes.style->empty()) {
    auto parsed = parse_unsigned<std::size_t>(*attributes.style);
    if (!parsed) return fmt::format("bad style index '{}'", *attributes.style);
    place.style = *parsed;
  }
  return std::nullopt;
}

void SheetParser::enter_cell(const CellPlace& place) {
  cell_row_ = place.row;
  cell_col_ = place.column;
  // The next cell without r follows this one: <c r="C1"/><c/> puts the second at D1.
  next_col_ = place.column + 1;
  kind_ = place.kind;
  style_ = place.style;
  has_v_ = false;
  // v_ keeps its old text; has_v_ false hides it until a value arrives.
  inline_text_.clear();
}

void SheetParser::hold_text(std::string_view text) {
  if (kind_ == CellKind::Inline) {
    inline_text_.assign(text);
  } else {
    has_v_ = true;
    // Str text is copied because finish_cell() decodes it in place; other kinds keep a view of the
    // part's bytes.
    v_in_buffer_ = kind_ == CellKind::Str;
    v_view_ = text;
    if (v_in_buffer_) v_.assign(text);
  }
}

void SheetParser::start_cell() {
  in_cell_ = true;
  cell_pos_ = x_.token_position();
  CellAttributes attributes;
  for (const XmlScanner::Attr& attr : x_.attributes())
    if (attr.prefix != "xmlns") attributes.take(attr.local, attr.raw);  // xmlns:r is no reference
  CellPlace place;
  if (auto fault = place_cell(attributes, place)) x_.fail(*fault);
  enter_cell(place);
  // Most cells are <c …/>, <c …><v>…</v></c> or <c t="inlineStr"><is><t>…</t></is></c>:
  // take them in one step.
  const bool inline_text = kind_ == CellKind::Inline;
  std::string_view simple;
  // Inline text sits in <is><t>, other values in <v>. Text and Empty finish the cell now; No
  // leaves in_cell_ set so that the token loop reads its children up to </c>.
  switch (inline_text ? x_.simple_content("is", simple, "t") : x_.simple_content("v", simple)) {
    case XmlScanner::Simple::Text:
      if (inline_text || kind_ == CellKind::Str) {
        // Only inline and str cells are checked here.
        if (!text::is_valid_utf8(simple)) x_.fail("text is not UTF-8");
      }
      hold_text(simple);
      [[fallthrough]];
    case XmlScanner::Simple::Empty:
      in_cell_ = false;
      finish_cell();
      break;
    case XmlScanner::Simple::No:
      break;
  }
}

std::optional<std::string> SheetParser::start_row(std::optional<std::string_view> number) {
  if (number) {
    auto parsed = parse_unsigned<std::uint32_t>(*number);
    // r must lie in 1…1048576; without r the row follows the last, so after r="5" (row_ 4) it
    // becomes row_ 5.
    if (!parsed || *parsed < 1 || *parsed > kMaxRows)
      return fmt::format("row number '{}' outside 1…1048576", *number);
    row_ = *parsed - 1;
  } else {
    if (row_ + 1 >= kMaxRows) return "more than 1048576 rows";
    ++row_;
  }
  // Cells without r start again at column A.
  next_col_ = 0;
  // Every 1024th row (low ten bits zero) reaches a cancel point.
  if ((++rows_started_ & 0x3FF) == 0) cancel_point();
  return std::nullopt;
}

bool SheetParser::step(Token t) {
  if (t == Token::Text) {
    if (in_v_) {
      std::string_view raw = x_.raw_text();
      // A first run with no '&', '\r' or byte ≥ 0x80 is kept as a slice of the part. Str values,
      // later runs and text needing the scanner's handling are copied into v_ and appended
      // decoded.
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
        // Only t inside is and outside any rPh counts, so phonetic runs add nothing to the text.
        in_t_ = in_is_ && rph_ == 0;
      } else if (name == "rPh") {
        ++rph_;
      }
    } else if (name == "c") {
      start_cell();
    } else if (name == "row") {
      // The stop flag is checked only at row starts, so a row is never cut in half.
      if (stop_ && stop_->load(std::memory_order_relaxed)) return false;
      if (needs_row_number_) {
        // A second parser whose first row lacks r stops and reports rejection rather than guess
        // the number.
        if (!x_.raw_attribute("r")) {
          rejected_ = true;
          return false;
        }
        needs_row_number_ = false;
      }
      if (auto fault = start_row(x_.raw_attribute("r"))) x_.fail(*fault);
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
      // Nested flags and the rPh depth are reset so that an unclosed v, is, t or rPh cannot carry
      // into the next cell.
      in_v_ = in_is_ = in_t_ = false;
      rph_ = 0;
      finish_cell();
    }
  } else if (name == "sheetData") {
    // Later tags reach only outside_sheet_data().
    in_data_ = false;
  }
  return true;
}

void BufferedCells::pass_on(CellSink& sink) {
  // Handed on in arrival order, then the storage is released.
  for (Entry& entry : cells_) sink.cell(entry.row, entry.column, entry.type, entry.text);
  cells_.clear();
  cells_.shrink_to_fit();
}

}  // namespace zorvik::xlsx
