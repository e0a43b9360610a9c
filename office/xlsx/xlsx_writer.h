// Writing spreadsheet workbooks (.xlsx).
//
// WorkbookWriter is our small interface over libxlsxwriter: a new workbook, sheets with
// checked names, text and number cells, bold and solid-filled cells, column widths, and
// saving that never leaves half a file behind.
//
//   xlsx::WorkbookWriter book;
//   xlsx::SheetWriter& sheet = book.add_sheet("Sheet");
//   sheet.write_text(0, 0, "ФИО", {.bold = true});
//   sheet.write_text(1, 0, "Иванов Иван Иванович");
//   sheet.fit_columns();                // the width rule below
//   book.save(folder / "Список.xlsx");  // replaces an existing file
//
// Rows and columns are zero-based. The cells are kept (in memory, or in the streaming
// mode in temporary files) until save(), which writes the package to a temporary file
// beside the target and renames it into place (base/fs.h write_file_atomically).
//
// Sheet names are checked before libxlsxwriter sees them, because it folds only ASCII
// letters when it compares names and accepts an empty one: a name must be 1 to 31
// characters long, hold none of [ ] : * ? / \, not begin or end with an apostrophe, and
// differ from every other sheet's name also when letter case is ignored, Cyrillic
// letters included ("Лист" and "ЛИСТ" clash). A workbook saved without any sheet gets
// the one sheet "Sheet".
//
// Texts: a text longer than 32,767 characters (Unicode code points, the most a cell may
// hold) is cut to its first 32,767 characters; malformed UTF-8 bytes become U+FFFD.
// The empty text leaves the cell empty (unless it carries a style).
//
// Widths are in the unit of the file's column width, the width of one "0" of the
// default font: set_column_width(c, 12) stores width 12 in the sheet.
//
// The width rule: a column's width is the length in characters of its longest text cell,
// header included, plus 2; cells holding numbers or nothing do not count; an optional
// cap bounds the width. Every sheet remembers the longest text written into each column,
// so fit_columns() applies the rule in the streaming mode too.
//
// Streaming (constant-memory) mode, for big outputs: each row goes to a temporary file
// once the next row is started, so memory stays bounded; rows must therefore be written
// in ascending order within a sheet (a write to an earlier row throws), and cell texts are
// stored inline instead of in the shared-string table.
//
// Failures: a bad or duplicate sheet name is SheetNameError (kind "BadSheetName"); a write
// outside the sheet (row 1,048,576 or column 16,384 and beyond), to an earlier row while
// streaming, or any refusal of the library is WorkbookWriteError (kind "WorkbookWrite");
// a target that cannot be written is FileSystemError (AccessRefused when the file is
// open in an office program, PathNotFound when its folder is missing).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace zorvik {

// A sheet name the workbook cannot take. Kind "BadSheetName".
class SheetNameError : public Error {
 public:
  SheetNameError(std::string sheet, const std::string& message,
                 std::source_location where = std::source_location::current())
      : Error("BadSheetName", message, where), sheet_(std::move(sheet)) {}
  const std::string& sheet() const { return sheet_; }

 private:
  std::string sheet_;
};

// The workbook could not be built. Kind "WorkbookWrite".
class WorkbookWriteError : public Error {
 public:
  explicit WorkbookWriteError(const std::string& message,
                              std::source_location where = std::source_location::current())
      : Error("WorkbookWrite", message, where) {}
};

namespace xlsx {

inline constexpr std::size_t kMaxCellText = 32767;  // characters in one cell
inline constexpr std::size_t kMaxSheetName = 31;    // characters in a sheet name
inline constexpr double kMaxColumnWidth = 255;      // the widest column a sheet allows
inline constexpr std::uint32_t kWriterMaxRows = 1048576;
inline constexpr std::uint32_t kWriterMaxColumns = 16384;

// Why `name` cannot be a sheet name on its own (empty, too long, a forbidden
// character, an apostrophe at either end), or nullopt when it can.
std::optional<std::string> sheet_name_problem(std::string_view name);

// The width rule: `longest_text` characters plus 2, at most `cap` (and kMaxColumnWidth).
double width_by_rule(std::size_t longest_text, std::optional<double> cap = std::nullopt);

// The width rule over one column's texts, header included; missing and empty cells count
// as nothing. Returns nullopt when no cell holds text.
std::optional<double> column_width_by_rule(std::string_view header,
                                           const std::vector<std::optional<std::string>>& cells,
                                           std::optional<double> cap = std::nullopt);

// The look of a cell. Cells with equal styles share one format in the file.
struct CellStyle {
  bool bold = false;
  std::optional<std::uint32_t> fill;  // solid background colour 0xRRGGBB
  bool operator==(const CellStyle&) const = default;
};

class WorkbookWriter;

// One sheet of a WorkbookWriter; it lives as long as the writer.
class SheetWriter {
 public:
  SheetWriter(const SheetWriter&) = delete;
  SheetWriter& operator=(const SheetWriter&) = delete;

  const std::string& name() const { return name_; }

  void write_text(std::uint32_t row, std::uint32_t column, std::string_view text,
                  const CellStyle& style = {});
  void write_number(std::uint32_t row, std::uint32_t column, double value,
                    const CellStyle& style = {});
  // Writes `texts` into row `row` from column 0 on.
  void write_row(std::uint32_t row, const std::vector<std::string>& texts,
                 const CellStyle& style = {});

  // Width `width` for one column (see the header comment for the unit).
  void set_column_width(std::uint32_t column, double width);
  // Applies the width rule to every column that holds text so far.
  void fit_columns(std::optional<double> cap = std::nullopt);

  // Characters of the longest text written into `column` (0 when none), and whether the
  // column holds any text that is not empty.
  std::size_t longest_text(std::uint32_t column) const;
  bool has_text(std::uint32_t column) const;

 private:
  friend class WorkbookWriter;
  SheetWriter(WorkbookWriter& book, void* handle, std::string name);
  void check_cell(std::uint32_t row, std::uint32_t column);

  WorkbookWriter& book_;
  void* handle_;  // lxw_worksheet
  std::string name_;
  std::vector<std::size_t> longest_;  // per column, +1 so that 0 means "no text"
  std::optional<std::uint32_t> last_row_;
};

class WorkbookWriter {
 public:
  struct Options {
    bool constant_memory = false;  // the streaming mode
  };

  WorkbookWriter();
  explicit WorkbookWriter(Options options);
  ~WorkbookWriter();
  WorkbookWriter(const WorkbookWriter&) = delete;
  WorkbookWriter& operator=(const WorkbookWriter&) = delete;

  // A new sheet after the existing ones. Throws SheetNameError.
  SheetWriter& add_sheet(std::string_view name);
  std::size_t sheet_count() const { return sheets_.size(); }
  SheetWriter& sheet(std::size_t index) { return *sheets_.at(index); }

  // Writes the workbook to `path`, replacing any file there. The writer is finished
  // afterwards: a second save() or another write throws WorkbookWriteError.
  void save(const std::filesystem::path& path);

 private:
  friend class SheetWriter;
  void* format_for(const CellStyle& style);  // lxw_format, nullptr for the plain style
  void check_open() const;

  struct State;
  std::unique_ptr<State> state_;
  std::vector<std::unique_ptr<SheetWriter>> sheets_;
};

}  // namespace xlsx
}  // namespace zorvik
