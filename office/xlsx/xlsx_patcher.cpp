/*
 * Applies a SheetPatch to one worksheet of an xlsx package and writes the result as a new package.
 * patch_workbook opens the zip, and find_sheet follows the package and workbook relationships to
 * the worksheet and shared-strings entries. patch_sheet_xml then parses the sheet with pugixml,
 * numbers every row and cell through index_rows, writes patched values as numbers or inline
 * strings, and refreshes <dimension>. It also computes column widths, fitted from text lengths and
 * then overridden by explicit widths, and rebuilds <cols>. Every other entry is copied unchanged,
 * and package errors are reported as WorkbookError.
 */
#include "office/xlsx/xlsx_patcher.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "base/fs.h"
#include "office/xlsx/package_paths.h"
#include "office/xlsx/xlsx_reader.h"
#include "office/zip/zip_archive.h"
#include "text/unicode.h"

namespace zorvik::xlsx {
namespace {

// parse_full keeps the declaration, comments and processing instructions, and parse_ws_pcdata
// keeps whitespace-only text, so a saved sheet keeps them too. That kept whitespace is why
// clear_value removes text children.
constexpr unsigned kParseFlags = pugi::parse_full | pugi::parse_ws_pcdata;

// The zip entry a resolved part name stands for: itself, or an entry differing in case.
std::optional<std::string> find_entry(const ZipReader& zip, const std::string& part) {
  // An exact match is tried first. Otherwise the first name in the zip's order that equals `part`
  // ignoring ASCII case wins.
  if (zip.contains(part)) return part;
  for (const auto& name : zip.names())
    if (ascii_iequals(name, part)) return name;
  return std::nullopt;
}

struct Relationship {
  std::string type;
  // Already resolved against the folder of the part that owns the relationship.
  std::string target;  // resolved entry name
};

// Keeps a reference to the ZipReader, which must outlive the Package. The path is held as UTF-8
// for error messages.
class Package {
 public:
  explicit Package(const ZipReader& zip) : zip_(zip), path_(path_to_utf8(zip.path())) {}

  // The whole part is read into memory before parsing. A parse failure becomes a WorkbookError
  // naming the file, the part and pugixml's description.
  pugi::xml_document parse(const std::string& part) const {
    pugi::xml_document doc;
    const std::string xml = zip_.read(part);
    pugi::xml_parse_result result = doc.load_buffer(xml.data(), xml.size(), kParseFlags);
    if (!result)
      throw WorkbookError(fmt::format("'{}' is damaged: its part '{}' is not well-formed XML ({})",
                                      path_, part, result.description()));
    return doc;
  }

  std::unordered_map<std::string, Relationship> relationships(const std::string& part) const {
    const std::string folder = folder_of(part);
    const std::string rels_part = folder + "_rels/" + part.substr(folder.size()) + ".rels";
    std::unordered_map<std::string, Relationship> rels;
    auto entry = find_entry(zip_, rels_part);
    if (!entry) return rels;
    pugi::xml_document doc = parse(*entry);
    for (pugi::xml_node rel : doc.document_element().children()) {
      if (std::strcmp(rel.name(), "Relationship") != 0) continue;
      if (std::string_view(rel.attribute("TargetMode").value()) == "External") continue;
      rels[rel.attribute("Id").value()] = {rel.attribute("Type").value(),
                                           resolve_target(folder, rel.attribute("Target").value())};
    }
    return rels;
  }

  const std::string& path() const { return path_; }
  const ZipReader& zip() const { return zip_; }

 private:
  const ZipReader& zip_;
  std::string path_;
};

struct SheetParts {
  std::string sheet;           // the worksheet's entry
  std::string shared_strings;  // empty when the workbook has none
};

// The local part of an attribute or element name ("r:id" -> "id").
std::string_view local_name(const char* name) {
  std::string_view text(name);
  std::size_t colon = text.find(':');
  return colon == std::string_view::npos ? text : text.substr(colon + 1);
}

// The officeDocument relationship of the package root names the workbook part; when there are
// several, the last one in map order wins, and "xl/workbook.xml" is the default. The sheet is
// matched by exact, case-sensitive name. Its relationship id must be a prefixed attribute with
// local name "id"; an unprefixed "id" is ignored.
SheetParts find_sheet(const Package& package, std::string_view sheet_name) {
  std::string workbook_part = "xl/workbook.xml";
  for (const auto& [id, rel] : package.relationships(""))
    if (ends_with(rel.type, "/officeDocument")) workbook_part = rel.target;
  auto workbook_entry = find_entry(package.zip(), workbook_part);
  if (!workbook_entry)
    throw WorkbookError(
        fmt::format("'{}' is not a workbook: it has no workbook part", package.path()));
  const auto rels = package.relationships(*workbook_entry);
  SheetParts parts;
  for (const auto& [id, rel] : rels)
    if (ends_with(rel.type, "/sharedStrings"))
      parts.shared_strings = find_entry(package.zip(), rel.target).value_or("");

  pugi::xml_document workbook = package.parse(*workbook_entry);
  pugi::xml_node sheets = workbook.document_element().child("sheets");
  for (pugi::xml_node sheet : sheets.children("sheet")) {
    if (sheet_name != sheet.attribute("name").value()) continue;
    for (pugi::xml_attribute attribute : sheet.attributes()) {
      if (local_name(attribute.name()) != "id" || std::strchr(attribute.name(), ':') == nullptr)
        continue;
      auto rel = rels.find(attribute.value());
      // A chart sheet, or an id with no relationship, stops this sheet's attribute loop. The
      // search then moves to later sheets of the same name and ends in SheetNotFound if none is a
      // worksheet.
      if (rel == rels.end() || !ends_with(rel->second.type, "/worksheet")) break;
      auto entry = find_entry(package.zip(), rel->second.target);
      if (!entry)
        throw WorkbookError(
            fmt::format("'{}' is damaged: sheet '{}' has no part", package.path(), sheet_name));
      parts.sheet = *entry;
      return parts;
    }
  }
  throw SheetNotFound(std::string(sheet_name),
                      fmt::format("'{}' has no worksheet '{}'", package.path(), sheet_name));
}

// --- Cell references ---

std::optional<std::pair<std::uint32_t, std::uint32_t>> parse_reference(std::string_view ref) {
  // Parses a reference such as "B12" into row 12, column 2. It takes at most three letters in
  // either case, so a fourth letter reaches the digit loop and is refused. Letters without digits,
  // or digits without letters, give nullopt.
  std::uint32_t column = 0, row = 0;
  std::size_t i = 0;
  for (; i < ref.size() && i < 3; ++i) {
    char c = ref[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') break;
    column = column * 26 + static_cast<std::uint32_t>(c - 'A' + 1);
  }
  if (i == 0 || i == ref.size()) return std::nullopt;
  for (; i < ref.size(); ++i) {
    // Testing the row against kMaxRows before each multiplication stops a long run of digits as
    // soon as it passes the limit.
    if (ref[i] < '0' || ref[i] > '9' || row > kMaxRows) return std::nullopt;
    row = row * 10 + static_cast<std::uint32_t>(ref[i] - '0');
  }
  if (row == 0 || row > kMaxRows || column > kMaxColumns) return std::nullopt;
  return std::pair{row, column};
}

// Accepts only a plain decimal from 1 to kMaxRows. Empty text, a sign or a space gives nullopt.
std::optional<std::uint32_t> parse_row_number(const char* text) {
  std::uint32_t row = 0;
  if (*text == '\0') return std::nullopt;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9' || row > kMaxRows) return std::nullopt;
    row = row * 10 + static_cast<std::uint32_t>(*p - '0');
  }
  if (row == 0 || row > kMaxRows) return std::nullopt;
  return row;
}

std::string reference(std::uint32_t row, std::uint32_t column) {
  return column_letters(column) + std::to_string(row);
}

// --- The sheet ---

struct CellNode {
  pugi::xml_node node;
  std::uint32_t column;
};
struct RowNode {
  pugi::xml_node node;
  std::vector<CellNode> cells;  // in sheet order
};

// The rows and cells of <sheetData>, each with its explicit number. Rows and cells that
// leave their number out get it written, which changes nothing for a reader.
std::map<std::uint32_t, RowNode> index_rows(pugi::xml_node sheet_data, const std::string& what) {
  std::map<std::uint32_t, RowNode> rows;
  std::uint32_t previous_row = 0;
  for (pugi::xml_node row : sheet_data.children("row")) {
    std::uint32_t number = previous_row + 1;
    if (pugi::xml_attribute r = row.attribute("r")) {
      auto parsed = parse_row_number(r.value());
      if (!parsed) throw WorkbookError(fmt::format("{}: bad row number '{}'", what, r.value()));
      number = *parsed;
    } else {
      row.append_attribute("r") = std::to_string(number).c_str();
    }
    previous_row = number;
    RowNode& entry = rows[number];
    entry.node = row;
    std::uint32_t previous_column = 0;
    for (pugi::xml_node cell : row.children("c")) {
      std::uint32_t column = previous_column + 1;
      if (pugi::xml_attribute r = cell.attribute("r")) {
        auto parsed = parse_reference(r.value());
        if (!parsed)
          throw WorkbookError(fmt::format("{}: bad cell reference '{}'", what, r.value()));
        column = parsed->second;
      } else {
        cell.append_attribute("r") = reference(number, column).c_str();
      }
      previous_column = column;
      entry.cells.push_back({cell, column});
    }
  }
  return rows;
}

// Leaves the cell element with its r and s attributes but no value: formula, value and inline
// string are removed, along with the t, vm and cm attributes.
void clear_value(pugi::xml_node cell) {
  for (const char* name : {"f", "v", "is"})
    while (pugi::xml_node child = cell.child(name)) cell.remove_child(child);
  for (const char* name : {"t", "vm", "cm"}) cell.remove_attribute(name);
  // Whitespace left between removed children.
  for (pugi::xml_node child = cell.first_child(); child;) {
    pugi::xml_node next = child.next_sibling();
    if (child.type() == pugi::node_pcdata) cell.remove_child(child);
    child = next;
  }
}

// The cell is always cleared first, so an Empty value leaves a bare cell that keeps its style. New
// children go before any <extLst>, which keeps it the last child.
void write_value(pugi::xml_node cell, const PatchValue& value) {
  clear_value(cell);
  if (value.kind == PatchValue::Kind::Empty) return;
  pugi::xml_node ext = cell.child("extLst");
  auto add_child = [&](const char* name) {
    return ext ? cell.insert_child_before(name, ext) : cell.append_child(name);
  };
  // A number is stored as given with no t attribute, which marks the cell numeric.
  if (value.kind == PatchValue::Kind::Number) {
    add_child("v").text().set(value.value.c_str());
    return;
  }
  // Text is always written as an inline string, so the shared-strings part never needs rewriting.
  cell.append_attribute("t") = "inlineStr";
  pugi::xml_node t = add_child("is").append_child("t");
  const std::string stored = encode_escapes(value.value);
  // xml:space="preserve" is added whenever the text has a space, tab or newline, so readers keep
  // its whitespace.
  if (stored.find_first_of(" \t\n") != std::string::npos)
    t.append_attribute("xml:space") = "preserve";
  t.text().set(stored.c_str());
}

// Finds the cell for `column` by binary search. If it is missing, a new <c> goes before the first
// cell with a higher column, and into the index at the same place, so both stay in column order.
pugi::xml_node cell_for(RowNode& row, std::uint32_t row_number, std::uint32_t column) {
  auto it = std::lower_bound(row.cells.begin(), row.cells.end(), column,
                             [](const CellNode& cell, std::uint32_t c) { return cell.column < c; });
  if (it != row.cells.end() && it->column == column) return it->node;
  pugi::xml_node node = it != row.cells.end() ? row.node.insert_child_before("c", it->node)
                                              : row.node.append_child("c");
  node.append_attribute("r") = reference(row_number, column).c_str();
  row.cells.insert(it, {node, column});
  return node;
}

void apply_cells(pugi::xml_node sheet_data, std::map<std::uint32_t, RowNode>& rows,
                 const SheetPatch& patch) {
  // Rows are taken in ascending order from the patch. Each missing row is inserted before the next
  // higher existing row, which keeps <sheetData> sorted.
  for (const auto& [row_number, cells] : patch.rows()) {
    auto it = rows.lower_bound(row_number);
    if (it == rows.end() || it->first != row_number) {
      bool all_empty = std::all_of(cells.begin(), cells.end(), [](const auto& cell) {
        return cell.second.kind == PatchValue::Kind::Empty;
      });
      // A row that would hold only empty values is not created.
      if (all_empty) continue;
      pugi::xml_node node = it != rows.end()
                                ? sheet_data.insert_child_before("row", it->second.node)
                                : sheet_data.append_child("row");
      node.append_attribute("r") = std::to_string(row_number).c_str();
      it = rows.emplace_hint(it, row_number, RowNode{node, {}});
    }
    RowNode& row = it->second;
    // spans is removed even when only existing cells change.
    row.node.remove_attribute("spans");  // an optional hint the new cells may falsify
    for (const auto& [column, value] : cells) {
      // Emptying a cell that does not exist creates nothing; an existing one keeps its element and
      // style.
      if (value.kind == PatchValue::Kind::Empty) {
        auto cell =
            std::find_if(row.cells.begin(), row.cells.end(),
                         [&, column = column](const CellNode& c) { return c.column == column; });
        if (cell != row.cells.end()) clear_value(cell->node);
        continue;
      }
      write_value(cell_for(row, row_number, column), value);
    }
  }
}

// Texts of the shared strings table; phonetic runs are not part of the text.
std::vector<std::string> load_shared_strings(const Package& package, const std::string& part) {
  std::vector<std::string> strings;
  if (part.empty()) return strings;
  pugi::xml_document doc = package.parse(part);
  for (pugi::xml_node si : doc.document_element().children("si")) {
    std::string text;
    for (pugi::xml_node child : si.children()) {
      if (std::strcmp(child.name(), "t") == 0) text += child.text().get();
      if (std::strcmp(child.name(), "r") == 0) text += child.child("t").text().get();
    }
    strings.push_back(decode_escapes(text));
  }
  return strings;
}

bool holds_value(pugi::xml_node cell) {
  return cell.child("v") || cell.child("is") || cell.child("f");
}

// The text a cell shows, when it holds text.
std::optional<std::string> cell_text(pugi::xml_node cell,
                                     const std::vector<std::string>& shared_strings) {
  std::string_view type = cell.attribute("t").value();
  if (type == "s") {
    const char* index_text = cell.child("v").text().get();
    char* end = nullptr;
    unsigned long index = std::strtoul(index_text, &end, 10);
    if (end == index_text || index >= shared_strings.size()) return std::nullopt;
    return shared_strings[index];
  }
  if (type == "inlineStr") {
    std::string text;
    for (pugi::xml_node child : cell.child("is").children()) {
      if (std::strcmp(child.name(), "t") == 0) text += child.text().get();
      if (std::strcmp(child.name(), "r") == 0) text += child.child("t").text().get();
    }
    return decode_escapes(text);
  }
  if (type == "str" && cell.child("v")) return decode_escapes(cell.child("v").text().get());
  return std::nullopt;
}

// fmt's "{}" writes the shortest form that reads back the same value, so 12.0 becomes "12" and
// 8.43 stays "8.43".
std::string format_width(double width) {
  return fmt::format("{}", width);
}

// Rewrites <cols> so that each column in `widths` has its width, keeping every other
// attribute of its <col> (style, hidden, outline level) and the ranges of other columns.
void apply_widths(pugi::xml_node worksheet, const std::map<std::uint32_t, double>& widths) {
  if (widths.empty()) return;
  pugi::xml_node cols = worksheet.child("cols");
  if (!cols) {
    pugi::xml_node sheet_data = worksheet.child("sheetData");
    cols = sheet_data ? worksheet.insert_child_before("cols", sheet_data)
                      : worksheet.append_child("cols");
  }
  struct Range {
    std::uint32_t min, max;
    pugi::xml_node source;  // the original <col>, or empty
    std::optional<double> width;
  };
  std::vector<Range> ranges;
  for (pugi::xml_node col : cols.children("col")) {
    const std::uint32_t min = col.attribute("min").as_uint(), max = col.attribute("max").as_uint();
    if (min == 0 || max < min) continue;
    ranges.push_back({min, max, col, std::nullopt});
  }
  // Split every range at the columns that get a width, then add the uncovered ones.
  std::vector<Range> result;
  // Splitting works like this: a range 2–6 with a width for column 4 becomes 2–3 and 5–6 with the
  // old attributes, and 4–4 with the new width. Each piece copies the attributes of its source
  // <col>.
  for (const Range& range : ranges) {
    std::uint32_t start = range.min;
    for (auto it = widths.lower_bound(range.min); it != widths.end() && it->first <= range.max;
         ++it) {
      if (it->first > start) result.push_back({start, it->first - 1, range.source, std::nullopt});
      result.push_back({it->first, it->first, range.source, it->second});
      start = it->first + 1;
    }
    if (start <= range.max) result.push_back({start, range.max, range.source, std::nullopt});
  }
  for (const auto& [column, width] : widths) {
    bool covered = std::any_of(ranges.begin(), ranges.end(), [&, column = column](const Range& r) {
      return r.min <= column && column <= r.max;
    });
    // A column outside every existing range gets its own bare <col> holding only min, max and
    // width.
    if (!covered) result.push_back({column, column, pugi::xml_node(), width});
  }
  std::sort(result.begin(), result.end(),
            [](const Range& a, const Range& b) { return a.min < b.min; });

  // The new <cols> is inserted before the old one, and the old one is removed afterwards, so the
  // element keeps its place among the worksheet's children.
  pugi::xml_node fresh = worksheet.insert_child_before("cols", cols);
  for (const Range& range : result) {
    pugi::xml_node col = fresh.append_child("col");
    col.append_attribute("min") = range.min;
    col.append_attribute("max") = range.max;
    if (range.source)
      for (pugi::xml_attribute attribute : range.source.attributes()) {
        std::string_view name = attribute.name();
        if (name == "min" || name == "max") continue;
        // A range that gets a new width drops the old width, customWidth and bestFit, so it does
        // not carry both old and new values.
        if (range.width && (name == "width" || name == "customWidth" || name == "bestFit"))
          continue;
        col.append_attribute(attribute.name()) = attribute.value();
      }
    if (range.width) {
      col.append_attribute("width") = format_width(*range.width).c_str();
      col.append_attribute("customWidth") = "1";
    }
  }
  worksheet.remove_child(cols);
}

// Only an existing <dimension> is updated. Its bounds come from every indexed cell, including
// cells emptied by the patch. Cells at B2 and D5 give "B2:D5"; a single cell at B3 gives just
// "B3". With no cells, the element is left unchanged.
void update_dimension(pugi::xml_node worksheet, const std::map<std::uint32_t, RowNode>& rows) {
  pugi::xml_node dimension = worksheet.child("dimension");
  if (!dimension) return;
  std::uint32_t min_row = 0, max_row = 0, min_col = 0, max_col = 0;
  for (const auto& [number, row] : rows)
    for (const CellNode& cell : row.cells) {
      if (!min_row) min_row = number;
      max_row = number;
      min_col = min_col ? std::min(min_col, cell.column) : cell.column;
      max_col = std::max(max_col, cell.column);
    }
  if (!min_row) return;
  std::string ref = reference(min_row, min_col);
  if (max_row != min_row || max_col != min_col) ref += ":" + reference(max_row, max_col);
  pugi::xml_attribute attribute = dimension.attribute("ref");
  if (!attribute) attribute = dimension.append_attribute("ref");
  attribute.set_value(ref.c_str());
}

std::string patch_sheet_xml(const Package& package, const SheetParts& parts,
                            const SheetPatch& patch) {
  pugi::xml_document doc = package.parse(parts.sheet);
  const std::string what = fmt::format("'{}' {}", package.path(), parts.sheet);
  pugi::xml_node worksheet = doc.document_element();
  pugi::xml_node sheet_data = worksheet.child("sheetData");
  // The first of these elements found, in this order, gets the new <sheetData> after it. If none
  // exists, it becomes the first child.
  if (!sheet_data) {
    // The schema puts <sheetData> right after <cols> or the sheet's format and views.
    pugi::xml_node after;
    for (const char* name : {"cols", "sheetFormatPr", "sheetViews", "dimension", "sheetPr"})
      if ((after = worksheet.child(name))) break;
    sheet_data = after ? worksheet.insert_child_after("sheetData", after)
                       : worksheet.prepend_child("sheetData");
  }
  std::map<std::uint32_t, RowNode> rows = index_rows(sheet_data, what);
  apply_cells(sheet_data, rows, patch);
  update_dimension(worksheet, rows);

  std::map<std::uint32_t, double> widths;
  // Each column from 1 to the last column holding a value gets a width of its longest text, as
  // text::length counts it, plus 2. For example, a longest text of length 6 gives 8. A column with
  // values but no text, or with no cells at all, gets 2. Columns after the last one are left
  // alone.
  if (patch.fits_widths()) {
    const std::vector<std::string> shared_strings =
        load_shared_strings(package, parts.shared_strings);
    std::map<std::uint32_t, std::size_t> longest;
    std::uint32_t last = 0;
    for (const auto& [number, row] : rows)
      for (const CellNode& cell : row.cells) {
        if (!holds_value(cell.node)) continue;
        last = std::max(last, cell.column);
        if (auto text = cell_text(cell.node, shared_strings))
          longest[cell.column] = std::max(longest[cell.column], text::length(*text));
      }
    for (std::uint32_t column = 1; column <= last; ++column)
      widths[column] = static_cast<double>(longest[column] + 2);
  }
  // Explicit widths are applied last, so they override fitted ones.
  for (const auto& [column, width] : patch.widths()) widths[column] = width;
  apply_widths(worksheet, widths);

  // The declaration parsed with parse_full is saved as an ordinary node, because
  // format_no_declaration stops pugixml from adding its own. Its encoding is set to UTF-8 to match
  // the bytes that are written.
  if (pugi::xml_node declaration = doc.first_child();
      declaration.type() == pugi::node_declaration && declaration.attribute("encoding"))
    declaration.attribute("encoding").set_value("UTF-8");
  std::ostringstream out;
  // format_raw adds no indentation or line breaks between nodes.
  doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  return std::move(out).str();
}

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

}  // namespace

PatchValue PatchValue::number(std::string stored) {
  // format_number decides what counts as a number; anything it refuses becomes invalid_argument.
  if (!format_number(stored))
    throw std::invalid_argument(fmt::format("'{}' is not a number", stored));
  return {Kind::Number, std::move(stored)};
}

void SheetPatch::set(std::uint32_t row, std::uint32_t column, PatchValue value) {
  // Rows and columns are 1-based. Setting the same cell again replaces the earlier value.
  if (row == 0 || row > kMaxRows || column == 0 || column > kMaxColumns)
    throw std::out_of_range(fmt::format("no cell at row {}, column {}", row, column));
  rows_[row][column] = std::move(value);
}

void SheetPatch::set_column_width(std::uint32_t column, double width) {
  if (column == 0 || column > kMaxColumns)
    throw std::out_of_range(fmt::format("no column {}", column));
  widths_[column] = width;
}

// Bijective base 26. For example, 28 → 27 gives 'B', 27 / 26 = 1 → 0 gives 'A', so the result is
// "AB". 26 gives "Z", and 0 gives an empty string.
std::string column_letters(std::uint32_t column) {
  std::string letters;
  while (column > 0) {
    --column;
    letters.insert(letters.begin(), static_cast<char>('A' + column % 26));
    column /= 26;
  }
  return letters;
}

std::string encode_escapes(std::string_view input) {
  // The input is sanitized first, so decoding below walks valid UTF-8 only.
  const std::string text = text::sanitize_utf8(input);
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char32_t cp = text::decode_utf8(text, pos);
    // Control characters other than tab and newline, and U+FFFE and U+FFFF, are written as
    // _xHHHH_. For example, a carriage return becomes "_x000D_".
    const bool control = (cp < 0x20 && cp != '\t' && cp != '\n') || cp == 0xFFFE || cp == 0xFFFF;
    if (control) {
      out += fmt::format("_x{:04X}_", static_cast<unsigned>(cp));
    } else if (cp == '_' && start + 7 <= text.size() &&
               (text[start + 1] == 'x' || text[start + 1] == 'X') && is_hex(text[start + 2]) &&
               is_hex(text[start + 3]) && is_hex(text[start + 4]) && is_hex(text[start + 5]) &&
               text[start + 6] == '_') {
      // Applies when seven bytes from this underscore spell "_x", four hex digits and "_". For
      // example, "_x0041_" is written as "_x005F_x0041_", which a reader decodes back to the
      // original text.
      out += "_x005F_";  // the underscore itself, so the rest does not read as an escape
    } else {
      out.append(text, start, pos - start);
    }
  }
  return out;
}

// The patched sheet is built completely before anything is written, so a missing sheet or a
// malformed part throws while the target is still untouched. Only PackageError is turned into
// WorkbookError here; other exceptions pass through unchanged.
void patch_workbook(const std::filesystem::path& source, const std::filesystem::path& target,
                    std::string_view sheet, const SheetPatch& patch) {
  std::optional<ZipReader> zip;
  try {
    zip.emplace(source);
  } catch (const PackageError& error) {
    throw WorkbookError(
        fmt::format("'{}' is not a readable workbook: {}", path_to_utf8(source), error.what()));
  }
  try {
    Package package(*zip);
    const SheetParts parts = find_sheet(package, sheet);
    std::string sheet_xml = patch_sheet_xml(package, parts, patch);
    write_file_atomically(target, [&](const std::filesystem::path& temp) {
      ZipWriter writer(temp);
      // Entries are written in the source's order. Only the worksheet is recompressed; every other
      // entry is copied raw.
      for (const std::string& name : zip->names()) {
        if (name == parts.sheet)
          writer.add(name, std::move(sheet_xml), 6);
        else
          writer.copy_raw(*zip, name);
      }
      writer.commit();
    });
  } catch (const PackageError& error) {
    throw WorkbookError(fmt::format("'{}' is damaged: {}", path_to_utf8(source), error.what()));
  }
}

}  // namespace zorvik::xlsx
