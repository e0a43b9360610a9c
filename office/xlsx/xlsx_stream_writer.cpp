/*
 * Writes an .xlsx package in one pass. Each sheet's XML is built in xml_ and handed to the zip
 * stream writer in blocks, so only the open row and a buffer stay in memory. add_sheet() closes
 * the previous sheet through end_sheet(), and start_cell() opens the sheet's data lazily on the
 * first cell, so widths set before it still land in <cols>. row_ and column_ carry the last
 * written position between calls and enforce ascending order. finish() then writes the shared
 * strings and builds the package, workbook and style parts in memory. Every zip PackageError is
 * rethrown as WorkbookWriteError.
 */
#include "office/xlsx/xlsx_stream_writer.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <iterator>

#include <fmt/format.h>

#include "base/cancel_point.h"
#include "base/error.h"
#include "base/fs.h"
#include "base/system_io.h"
#include "office/xlsx/xlsx_patcher.h"
#include "office/xlsx/xml_text_out.h"
#include "text/unicode.h"

namespace zorvik::xlsx {

using namespace std::string_view_literals;
namespace {

// As big as the zip writer's batches, so that each flush hands its buffer over whole.
constexpr std::size_t kFlushXmlAt = std::size_t{1} << 18;

constexpr std::string_view kXmlDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kRelNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// The name with letter case folded, for comparing sheet names.
std::string folded(std::string_view name) {
  // Each code point goes through upper case and then lower case, so two letters that share an
  // upper-case form compare equal. decode_utf8 advances pos past each code point, since the loop
  // has no other step.
  std::string out;
  for (std::size_t pos = 0; pos < name.size();)
    text::append_utf8(out, text::to_lower(text::to_upper(text::decode_utf8(name, pos))));
  return out;
}

// Turns a zero-based column into bijective base-26 letters, collected least significant first and
// then pushed in reverse. Column 27 gives c=28, letter 'A'+27%26='B', then c=27/26=1, letter 'A',
// which makes "AB". Column 0 gives "A".
void append_column_letters(std::string& out, std::uint32_t column) {
  char letters[4];
  int n = 0;
  for (std::uint32_t c = column + 1; c > 0; c = (c - 1) / 26)
    letters[n++] = static_cast<char>('A' + (c - 1) % 26);
  while (n > 0) out.push_back(letters[--n]);
}

// Prefixes an opaque alpha byte and drops any bits above 24, so 0xFFA500 becomes "FFFFA500".
std::string argb(std::uint32_t rgb) {
  return fmt::format("FF{:06X}", rgb & 0xFFFFFF);
}

}  // namespace

// Rounds to whole pixels, adds the padding and truncates to 1/256. For 12 characters:
// floor(84.5)+5=89 pixels, and 89/7*256=3254.86 truncates to 3254, giving 3254/256=12.7109375.
double width_for_characters(double characters) {
  const double pixels = std::floor(characters * 7 + 0.5) + 5;
  return std::floor(pixels / 7 * 256) / 256;
}

StreamWorkbookWriter::StreamWorkbookWriter(int fd, std::string shown, StreamOptions options)
    : zip_(fd, std::move(shown)), options_(options) {
  // Flushes happen only once a row has ended, so the buffer can pass kFlushXmlAt by the length of
  // that row. The slack keeps such overshoots from reallocating.
  xml_.reserve(kFlushXmlAt + 4096);
}

// The default style is always 0. Any other style is looked up linearly among those already
// registered, so an equal style returns the number it got before. A new style is appended and
// numbered by its 1-based position.
std::uint32_t StreamWorkbookWriter::style(const StreamStyle& style) {
  if (style == StreamStyle{}) return 0;
  for (std::size_t i = 0; i < styles_.size(); ++i)
    if (styles_[i] == style) return static_cast<std::uint32_t>(i + 1);
  styles_.push_back(style);
  return static_cast<std::uint32_t>(styles_.size());
}

// All checks run before end_sheet(), so a rejected name leaves the current sheet open and
// writable. Names are compared after folding, so a second sheet "лист1" is refused after "Лист1".
void StreamWorkbookWriter::add_sheet(std::string_view name) {
  if (finished_) throw WorkbookWriteError("the workbook is already finished");
  if (auto problem = sheet_name_problem(name))
    throw SheetNameError(std::string(name), fmt::format("sheet name '{}': {}", name, *problem));
  const std::string key = folded(name);
  for (const std::string& other : sheets_)
    if (folded(other) == key)
      throw SheetNameError(
          std::string(name),
          fmt::format("sheet name '{}': the workbook already has sheet '{}'", name, other));
  if (sheets_.size() >= 0xFFFF - 8) throw WorkbookWriteError("too many sheets");
  // This must come before the push, because start_sheet_data() names the entry after
  // sheets_.size() and the previous sheet has to be written out under its own number.
  end_sheet();
  sheets_.emplace_back(name);
  sheet_open_ = true;
  data_started_ = false;
  // Widths, the open row and the last column belong to one sheet and start fresh for each.
  widths_.clear();
  row_.reset();
  column_.reset();
}

void StreamWorkbookWriter::set_column_width(std::uint32_t column, double width) {
  if (!sheet_open_) throw WorkbookWriteError("no sheet to set a width in");
  if (data_started_)
    throw WorkbookWriteError(
        fmt::format("sheet '{}': widths must be set before the first cell", sheets_.back()));
  // !(width >= 0) also rejects NaN, which passes a plain width < 0 test. Widths above
  // kMaxColumnWidth are capped rather than refused, and setting a column twice keeps the last
  // width.
  if (column >= kWriterMaxColumns || !(width >= 0))
    throw WorkbookWriteError(
        fmt::format("sheet '{}': no width {} for column {}", sheets_.back(), width, column + 1));
  widths_[column] = std::min(width, kMaxColumnWidth);
}

// Opens sheetN.xml, where N counts sheets from 1; finish() refers to the same numbers in the
// content types and relationships. Only the first sheet is marked as the selected tab.
void StreamWorkbookWriter::start_sheet_data() {
  const std::string shown = sheets_.back();
  try {
    zip_.begin_entry(fmt::format("xl/worksheets/sheet{}.xml", sheets_.size()));
  } catch (const PackageError& e) {
    throw WorkbookWriteError(e.what());
  }
  xml_.append(kXmlDeclaration);
  fmt::format_to(std::back_inserter(xml_), "<worksheet xmlns=\"{}\" xmlns:r=\"{}\">", kMainNs,
                 kRelNs);
  fmt::format_to(std::back_inserter(xml_),
                 "<sheetViews><sheetView {}workbookViewId=\"0\"/></sheetViews>"
                 "<sheetFormatPr defaultRowHeight=\"15\"/>",
                 sheets_.size() == 1 ? "tabSelected=\"1\" " : "");
  // widths_ is ordered by column, so the <col> elements come out ascending, each covering one
  // 1-based column.
  if (!widths_.empty()) {
    xml_.append("<cols>"sv);
    for (const auto& [column, width] : widths_)
      fmt::format_to(std::back_inserter(xml_),
                     "<col min=\"{0}\" max=\"{0}\" width=\"{1}\" customWidth=\"1\"/>", column + 1,
                     width);
    xml_.append("</cols>"sv);
  }
  xml_.append("<sheetData>"sv);
  data_started_ = true;
}

// A sheet with no cells still gets its header and an empty <sheetData> here, so every sheet that
// finish() lists has a part. Any open row is closed before the tail, and all buffered XML is
// written before the entry ends.
void StreamWorkbookWriter::end_sheet() {
  if (!sheet_open_) return;
  if (!data_started_) start_sheet_data();
  if (row_) xml_.append("</row>"sv);
  xml_.append(
      "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" "
      "header=\"0.3\" footer=\"0.3\"/></worksheet>");
  flush_xml(true);
  try {
    zip_.end_entry();
  } catch (const PackageError& e) {
    throw WorkbookWriteError(e.what());
  }
  sheet_open_ = false;
}

void StreamWorkbookWriter::flush_xml(bool all) {
  // Without `all`, a buffer under the threshold is kept to batch more rows.
  if (!all && xml_.size() < kFlushXmlAt) return;
  cancel_point();  // a long report stops within a block of XML
  try {
    zip_.write_owned(xml_);
  } catch (const PackageError& e) {
    throw WorkbookWriteError(e.what());
  }
  xml_.clear();
}

// Checks and opens a cell, leaving its tag unclosed so the caller adds " t=..." or "/>". After
// cell (3,2), both (3,2) and (2,9) are refused, while (3,3) and (5,0) are accepted. Style numbers
// from 1 to styles_.size() exist, and 0 is the plain style.
void StreamWorkbookWriter::start_cell(std::uint32_t row, std::uint32_t column,
                                      std::uint32_t style) {
  if (!sheet_open_) throw WorkbookWriteError("no sheet to write a cell in");
  if (row >= kWriterMaxRows || column >= kWriterMaxColumns)
    throw WorkbookWriteError(
        fmt::format("sheet '{}': cell (row {}, column {}) lies outside the sheet", sheets_.back(),
                    row + 1, column + 1));
  if (row_ && (row < *row_ || (row == *row_ && column <= *column_)))
    throw WorkbookWriteError(fmt::format(
        "sheet '{}': cell (row {}, column {}) comes after a later one; cells go in order",
        sheets_.back(), row + 1, column + 1));
  if (style > styles_.size()) throw WorkbookWriteError(fmt::format("no style {}", style));
  // The first cell of a sheet starts its data, which is what freezes the column widths.
  if (!data_started_) start_sheet_data();
  bool follows;
  if (!row_ || row != *row_) {
    // The previous row ends before the new one opens. Flushing only here keeps each handed-over
    // block ending between whole rows.
    if (row_) {
      xml_.append("</row>"sv);
      flush_xml(false);
    }
    // A new row follows when it is the next number, or row 0 for a sheet's first row. In compact
    // mode such a row is written without r, and a row after a gap keeps r="n".
    follows = row_ ? row == *row_ + 1 : row == 0;
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, row + 1).ptr;
    row_ref_.assign(digits, end);
    if (options_.compact && follows) {
      xml_.append("<row>"sv);
    } else {
      xml_.append("<row r=\""sv);
      xml_.append(row_ref_);
      xml_.append("\">"sv);
    }
    row_ = row;
    // In a new row only column 0 follows, and in the open row only the next column does. In
    // compact mode, cells (0,0) then (0,2) give "<c" then "<c r=\"C1\"".
    follows = column == 0;
  } else {
    follows = column == *column_ + 1;
  }
  column_ = column;
  if (options_.compact && follows) {
    xml_.append("<c"sv);
  } else {
    xml_.append("<c r=\""sv);
    append_column_letters(xml_, column);
    xml_.append(row_ref_);
    xml_.push_back('"');
  }
  if (style != 0) {
    xml_.append(" s=\""sv);
    char digits[16];
    xml_.append(digits, std::to_chars(digits, digits + sizeof digits, style).ptr);
    xml_.push_back('"');
  }
}

void StreamWorkbookWriter::write_text(std::uint32_t row, std::uint32_t column,
                                      std::string_view text, std::uint32_t style) {
  // An empty text takes the blank path, so it writes a cell only when it carries a style.
  if (text.empty()) {
    write_blank(row, column, style);
    return;
  }
  start_cell(row, column, style);
  xml_.append(" t=\"inlineStr\"><is>"sv);
  append_text(xml_, text);
  xml_.append("</is></c>"sv);
}

// <t>text</t> of a cell or a shared string: cut to the longest text a cell holds, with
// malformed UTF-8 replaced and control characters escaped.
void StreamWorkbookWriter::append_text(std::string& xml, std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  // Reachable from the shared-string table, where an empty text still needs its entry to keep the
  // numbering.
  if (text.empty()) {
    xml.append("<t/>"sv);
    return;
  }
  // The byte count is an upper bound on the character count, so only texts longer than the limit
  // in bytes are counted in characters.
  if (text.size() > kMaxCellText && text::length(text) > kMaxCellText)
    text = text::first_chars(text, kMaxCellText);
  // Leading or trailing whitespace needs xml:space="preserve" to survive reading.
  xml.append(space(text.front()) || space(text.back()) ? "<t xml:space=\"preserve\">"sv : "<t>"sv);
  // When append_plain_text() reports false, the text goes through encode_escapes() and full XML
  // escaping.
  if (!append_plain_text(xml, text)) append_xml_escaped(xml, encode_escapes(text));
  xml.append("</t>"sv);
}

void StreamWorkbookWriter::append_shared_string(std::string& xml, std::string_view text) {
  xml.append("<si>"sv);
  append_text(xml, text);
  xml.append("</si>"sv);
}

void StreamWorkbookWriter::use_shared_texts(std::size_t count,
                                            std::function<std::string_view(std::size_t)> text) {
  // The callback is only stored here and is called later by finish(), so whatever it reads must
  // outlive the writer until then.
  if (shared_) throw WorkbookWriteError("the workbook already has its shared texts");
  if (count > 0x7FFFFFFF) throw WorkbookWriteError("too many shared texts");
  shared_ = true;
  shared_count_ = count;
  shared_text_ = std::move(text);
}

void StreamWorkbookWriter::write_shared_text(std::uint32_t row, std::uint32_t column,
                                             std::uint32_t index, std::uint32_t style) {
  // Before use_shared_texts() the count is 0, so every shared-text cell is refused.
  if (index >= shared_count_)
    throw WorkbookWriteError(
        fmt::format("no shared text {} (the workbook has {})", index, shared_count_));
  start_cell(row, column, style);
  xml_.append(" t=\"s\"><v>"sv);
  char digits[16];
  xml_.append(digits, std::to_chars(digits, digits + sizeof digits, index).ptr);
  xml_.append("</v></c>"sv);
}

// Runs from finish() after the last sheet's entry has ended, asking for each text once, in index
// order. count and uniqueCount are equal because each index is written exactly once. The flush
// check after every string keeps memory bounded for long tables.
void StreamWorkbookWriter::write_shared_strings() {
  try {
    zip_.begin_entry("xl/sharedStrings.xml");
  } catch (const PackageError& e) {
    throw WorkbookWriteError(e.what());
  }
  xml_.append(kXmlDeclaration);
  fmt::format_to(std::back_inserter(xml_), "<sst xmlns=\"{}\" count=\"{}\" uniqueCount=\"{}\">",
                 kMainNs, shared_count_, shared_count_);
  for (std::size_t i = 0; i < shared_count_; ++i) {
    append_shared_string(xml_, shared_text_(i));
    flush_xml(false);
  }
  xml_.append("</sst>"sv);
  flush_xml(true);
  try {
    zip_.end_entry();
  } catch (const PackageError& e) {
    throw WorkbookWriteError(e.what());
  }
}

void StreamWorkbookWriter::write_number(std::uint32_t row, std::uint32_t column, double value,
                                        std::uint32_t style) {
  // The value is checked before start_cell(), so a rejected number leaves no half-written cell and
  // does not move the order.
  if (!std::isfinite(value))
    throw WorkbookWriteError(fmt::format("cell (row {}, column {}): {} is not a number to store",
                                         row + 1, column + 1, value));
  start_cell(row, column, style);
  // Closes the tag that start_cell() left open.
  xml_.append("><v>"sv);
  char digits[32];
  // Whole numbers, the usual case, without going through the general formatting.
  if (value == std::trunc(value) && std::fabs(value) < 1e15)
    xml_.append(
        digits,
        std::to_chars(digits, digits + sizeof digits, static_cast<std::int64_t>(value)).ptr);
  else
    fmt::format_to(std::back_inserter(xml_), "{}", value);
  xml_.append("</v></c>"sv);
}

void StreamWorkbookWriter::write_blank(std::uint32_t row, std::uint32_t column,
                                       std::uint32_t style) {
  // With style 0 the call returns before start_cell(), so an unstyled blank neither checks its
  // position nor advances row_ and column_.
  if (style == 0) return;
  start_cell(row, column, style);
  xml_.append("/>"sv);
}

// Carries no r or s attribute, so it fits only where compact cells follow each other, as in
// write_prepared_cells().
void StreamWorkbookWriter::append_shared_cell(std::string& xml, std::uint32_t index) {
  xml.append("<c t=\"s\"><v>"sv);
  char digits[16];
  xml.append(digits, std::to_chars(digits, digits + sizeof digits, index).ptr);
  xml.append("</v></c>"sv);
}

void StreamWorkbookWriter::append_empty_cell(std::string& xml) {
  xml.append("<c/>"sv);
}

void StreamWorkbookWriter::write_prepared_cells(std::uint32_t row, std::uint32_t column,
                                                std::uint32_t count, std::string_view xml) {
  if (count == 0) return;
  // Uses the same follow rule as start_cell(): the next column of the open row, or column 0 of the
  // next row (row 0 when no row is open yet).
  const bool follows = row_ && row == *row_ ? column == *column_ + 1
                                            : column == 0 && (row_ ? row == *row_ + 1 : row == 0);
  if (!options_.compact || !follows || column + count > kWriterMaxColumns)
    throw WorkbookWriteError(fmt::format(
        "sheet '{}': prepared cells must follow the cell before them in a compact workbook",
        sheets_.empty() ? std::string() : sheets_.back()));
  start_cell(row, column, 0);    // opens the row; the first cell follows, so just "<c"
  xml_.resize(xml_.size() - 2);  // which the prepared cells bring themselves
  xml_.append(xml);
  // The prepared run counts as written, so column 3 with count 5 leaves column_ at 7 and the next
  // cell must be column 8 or later.
  column_ = column + count - 1;
}

void StreamWorkbookWriter::add_part(std::string_view name, const std::string& xml) {
  try {
    zip_.add(name, xml);
  } catch (const PackageError& e) {
    throw WorkbookWriteError(e.what());
  }
}

void StreamWorkbookWriter::finish() {
  // A second call does nothing. add_sheet() refuses once finished_ is set, so the default sheet is
  // added before the flag.
  if (finished_) return;
  if (sheets_.empty()) add_sheet("Sheet");
  end_sheet();
  finished_ = true;
  // Sheets get rId1 to rIdn, styles rId n+1 and shared strings rId n+2. With 3 sheets that is rId4
  // and rId5.
  const std::size_t n = sheets_.size();
  if (shared_) write_shared_strings();

  std::string types = std::string(kXmlDeclaration) +
                      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                      "content-types\"><Default Extension=\"rels\" "
                      "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                      "<Override PartName=\"/xl/workbook.xml\" "
                      "ContentType=\"application/"
                      "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                      "<Override PartName=\"/xl/styles.xml\" "
                      "ContentType=\"application/"
                      "vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
  if (shared_)
    types +=
        "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>";
  for (std::size_t i = 1; i <= n; ++i)
    fmt::format_to(std::back_inserter(types),
                   "<Override PartName=\"/xl/worksheets/sheet{}.xml\" "
                   "ContentType=\"application/"
                   "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>",
                   i);
  types += "</Types>";

  const std::string package_rels =
      std::string(kXmlDeclaration) +
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
      "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";

  std::string workbook = std::string(kXmlDeclaration);
  fmt::format_to(std::back_inserter(workbook),
                 "<workbook xmlns=\"{}\" xmlns:r=\"{}\"><bookViews><workbookView/></bookViews>"
                 "<sheets>",
                 kMainNs, kRelNs);
  for (std::size_t i = 0; i < n; ++i) {
    workbook += "<sheet name=\"";
    // Sheet names are XML-escaped here and only here, since they are the only caller text in these
    // parts.
    append_xml_escaped(workbook, sheets_[i]);
    fmt::format_to(std::back_inserter(workbook), "\" sheetId=\"{0}\" r:id=\"rId{0}\"/>", i + 1);
  }
  workbook += "</sheets></workbook>";

  std::string workbook_rels =
      std::string(kXmlDeclaration) +
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (std::size_t i = 1; i <= n; ++i)
    fmt::format_to(std::back_inserter(workbook_rels),
                   "<Relationship Id=\"rId{0}\" Type=\"{1}/worksheet\" "
                   "Target=\"worksheets/sheet{0}.xml\"/>",
                   i, kRelNs);
  fmt::format_to(std::back_inserter(workbook_rels),
                 "<Relationship Id=\"rId{}\" Type=\"{}/styles\" Target=\"styles.xml\"/>", n + 1,
                 kRelNs);
  if (shared_)
    fmt::format_to(std::back_inserter(workbook_rels),
                   "<Relationship Id=\"rId{}\" Type=\"{}/sharedStrings\" "
                   "Target=\"sharedStrings.xml\"/>",
                   n + 2, kRelNs);
  workbook_rels += "</Relationships>";

  // Style k has font k and, when filled, its own fill after the two every file reserves.
  std::string fonts, fills, xfs;
  // A style without a font colour uses theme colour 1, the same colour font 0 has.
  const auto font = [](bool bold, std::optional<std::uint32_t> color) {
    std::string f = "<font>";
    if (bold) f += "<b/>";
    f += "<sz val=\"11\"/>";
    f += color ? "<color rgb=\"" + argb(*color) + "\"/>" : "<color theme=\"1\"/>";
    return f + "<name val=\"Calibri\"/><family val=\"2\"/><scheme val=\"minor\"/></font>";
  };
  fonts += font(false, std::nullopt);
  xfs += "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>";
  // Fill ids 0 and 1 are the two reserved fills, and unfilled styles use 0. Styles bold, red fill
  // and blue fill get fill ids 0, 2 and 3, leaving fill_count at 4.
  std::size_t fill_count = 2;
  for (std::size_t i = 0; i < styles_.size(); ++i) {
    const StreamStyle& s = styles_[i];
    fonts += font(s.bold, s.font_color);
    std::size_t fill_id = 0;
    if (s.fill) {
      fills += "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"" + argb(*s.fill) +
               "\"/><bgColor indexed=\"64\"/></patternFill></fill>";
      fill_id = fill_count++;
    }
    fmt::format_to(std::back_inserter(xfs),
                   "<xf numFmtId=\"0\" fontId=\"{}\" fillId=\"{}\" borderId=\"0\" xfId=\"0\" "
                   "applyFont=\"1\"{}/>",
                   i + 1, fill_id, s.fill ? " applyFill=\"1\"" : "");
  }
  std::string styles = std::string(kXmlDeclaration);
  // fonts and cellXfs each hold one entry more than styles_, because entry 0 is the plain style.
  fmt::format_to(std::back_inserter(styles),
                 "<styleSheet xmlns=\"{}\"><fonts count=\"{}\">{}</fonts>"
                 "<fills count=\"{}\"><fill><patternFill patternType=\"none\"/></fill>"
                 "<fill><patternFill patternType=\"gray125\"/></fill>{}</fills>"
                 "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/>"
                 "</border></borders>"
                 "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
                 "borderId=\"0\"/></cellStyleXfs>"
                 "<cellXfs count=\"{}\">{}</cellXfs>"
                 "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
                 "</cellStyles><dxfs count=\"0\"/><tableStyles count=\"0\"/></styleSheet>",
                 kMainNs, styles_.size() + 1, fonts, fill_count, fills, styles_.size() + 1, xfs);

  add_part("[Content_Types].xml", types);
  add_part("_rels/.rels", package_rels);
  add_part("xl/workbook.xml", workbook);
  add_part("xl/_rels/workbook.xml.rels", workbook_rels);
  add_part("xl/styles.xml", styles);
  try {
    zip_.finish();
  } catch (const PackageError& e) {
    throw WorkbookWriteError(e.what());
  }
}

void write_stream_workbook(const fs::path& path,
                           const std::function<void(StreamWorkbookWriter&)>& fill,
                           StreamOptions options) {
  // Commits at once; prepare_stream_workbook() leaves that step to its caller.
  prepare_stream_workbook(path, fill, options).commit();
}

PendingFile prepare_stream_workbook(const fs::path& path,
                                    const std::function<void(StreamWorkbookWriter&)>& fill,
                                    StreamOptions options) {
  // The callback receives the temporary path; errors still name the target path, which is what a
  // user recognises.
  return write_file_pending(path, [&](const fs::path& temp) {
    // WriteExisting opens the temporary file, which is expected to exist already.
    const int fd = sys::open_file(temp, sys::Access::WriteExisting);
    if (fd < 0) throw_fs_error(errno, path_to_utf8(path), "cannot write");
    try {
      StreamWorkbookWriter book(fd, path_to_utf8(path), options);
      fill(book);
      book.finish();
    } catch (...) {
      sys::close_file(fd);
      throw;
    }
    // A failing close is reported with its error code, because written data may not have reached
    // the file.
    if (int failed = sys::close_file(fd); failed != 0)
      throw_fs_error(failed, path_to_utf8(path), "cannot write");
  });
}

}  // namespace zorvik::xlsx
