// Filling a user's workbook in place of its cells, keeping everything else as it was.
//
// patch_workbook() copies a workbook package entry by entry and rewrites only the XML of
// one worksheet: the cells given in a SheetPatch get their new values (a cell keeps its
// style), and the sheet's column widths may be set. Every other entry — other sheets,
// styles, shared strings, defined names, themes, macros — is copied with its compressed
// bytes as they are; inside the sheet, everything but the patched cells, the widths and
// the sheet's dimension stays as the workbook has it (data validation lists, conditional
// formats, frozen panes, merged ranges, the header row).
//
// Written texts are inline strings, so the shared strings part is never touched; numbers
// are stored as given. Characters XML cannot carry are written as _xHHHH_ escapes, which
// spreadsheet programs (and xlsx_reader.h) decode.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace zorvik::xlsx {

// The new content of one cell.
struct PatchValue {
  enum class Kind : std::uint8_t { Empty, Text, Number };
  Kind kind = Kind::Empty;
  std::string value;  // the text, or the number as stored ("2024", "-1.5", "1e+20")

  static PatchValue empty() { return {}; }
  static PatchValue text(std::string text) { return {Kind::Text, std::move(text)}; }
  // `stored` must read as a number (std::invalid_argument otherwise).
  static PatchValue number(std::string stored);
  static PatchValue number(std::int64_t value) { return {Kind::Number, std::to_string(value)}; }

  friend bool operator==(const PatchValue&, const PatchValue&) = default;
};

// Edits of one sheet. Rows and columns are numbered as the sheet shows them: row 1 is
// the first row, column 1 is A.
class SheetPatch {
 public:
  // Sets a cell; a later set of the same cell wins. An Empty value clears the cell's
  // value (an absent cell stays absent). std::out_of_range beyond XFD1048576.
  void set(std::uint32_t row, std::uint32_t column, PatchValue value);

  // After the cells are written, give every column from A to the last one holding a
  // value the length in characters of its longest text plus 2 (numbers and empty cells
  // count as nothing; texts of every row count, header included).
  void fit_column_widths() { fit_widths_ = true; }
  // A fixed width for one column, applied after fitting.
  void set_column_width(std::uint32_t column, double width);

  const std::map<std::uint32_t, std::map<std::uint32_t, PatchValue>>& rows() const { return rows_; }
  bool fits_widths() const { return fit_widths_; }
  const std::map<std::uint32_t, double>& widths() const { return widths_; }

 private:
  std::map<std::uint32_t, std::map<std::uint32_t, PatchValue>> rows_;
  std::map<std::uint32_t, double> widths_;
  bool fit_widths_ = false;
};

// Writes `target`: the workbook `source` with the worksheet `sheet` patched. The target
// is written under a temporary name and renamed into place (an existing file is
// replaced); `source` is never changed. Throws FileSystemError (a missing source, a
// target the file system refuses), WorkbookError (not a readable workbook),
// SheetNotFound (no worksheet of that name).
void patch_workbook(const std::filesystem::path& source, const std::filesystem::path& target,
                    std::string_view sheet, const SheetPatch& patch);

// "A" for 1, "AD" for 30.
std::string column_letters(std::uint32_t column);

// Text as a cell stores it: control characters other than tab and line feed, and any
// text that would read as an escape ("_x0041_"), become _xHHHH_ escapes.
std::string encode_escapes(std::string_view text);

}  // namespace zorvik::xlsx
