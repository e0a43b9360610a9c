// Writing big workbooks (.xlsx) in one pass.
//
// StreamWorkbookWriter writes each sheet's XML straight into a deflated zip entry as the
// rows come (office/zip/zip_stream.h), so memory stays bounded by one row plus a few
// buffers, whatever the size of the workbook, and nothing goes through temporary files:
//
//   xlsx::write_stream_workbook(folder / "Список.xlsx", [&](xlsx::StreamWorkbookWriter& book) {
//     const std::uint32_t orange = book.style({.fill = 0xFFA500, .font_color = 0x000000});
//     book.add_sheet("Лист1");
//     book.set_column_width(0, xlsx::width_for_characters(12));  // before the first cell
//     book.write_text(0, 0, "ФИО");
//     book.write_number(1, 1, 42, orange);
//   });
//
// The rules of a sheet: column widths are set before its first cell; rows are written in
// ascending order and the cells of a row in ascending column order (rows and columns are
// zero-based). Another add_sheet() ends the sheet. Texts are stored inline (t="inlineStr"),
// cut to 32,767 characters; malformed UTF-8 becomes U+FFFD and control characters become
// _xHHHH_ escapes, as the reader expects. An empty text writes no cell unless it carries a
// style. A workbook given no sheet gets the one sheet "Sheet".
//
// Two things make big sheets smaller and faster to write, both read by every office
// program and by xlsx_reader.h:
//   - StreamOptions::compact leaves out the reference (r="B7") of a cell or row that directly
//     follows the one before;
//   - shared texts: with use_shared_texts() the workbook gets a shared-string table
//     whose texts a caller-supplied function gives by number, written once at the end in
//     one pass, and write_shared_text() stores just that number in a cell. A caller that
//     repeats cells of a table in memory many times numbers its cells, so the table
//     itself becomes the shared-string table and no copy of it is ever held.
//
// Sheet names follow xlsx_writer.h: sheet_name_problem(), and no two names equal when
// letter case is ignored, Cyrillic included.
//
// Failures: SheetNameError for a bad or repeated sheet name; WorkbookWriteError for a
// cell outside the sheet or out of order, a width after the first cell, a number that is
// not finite, and a workbook of 4 GiB or more; FileSystemError for a target that cannot be
// written (AccessRefused when an office program holds it open).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/fs.h"
#include "office/xlsx/xlsx_writer.h"
#include "office/zip/zip_stream.h"

namespace zorvik::xlsx {

// The look of a cell: bold text, a text colour and a solid fill (0xRRGGBB).
struct StreamStyle {
  bool bold = false;
  std::optional<std::uint32_t> fill;
  std::optional<std::uint32_t> font_color;
  bool operator==(const StreamStyle&) const = default;
};

// The width to store for a column that shows `characters` digits of the default font
// with the usual cell padding (5 pixels at 7 pixels per digit), truncated to 1/256 of a
// character as office programs store it: 7 gives 7.7109375.
double width_for_characters(double characters);

struct StreamOptions {
  bool compact = false;  // no references on cells and rows that follow the one before
};

class StreamWorkbookWriter {
 public:
  // Writes the workbook to `fd` (which stays open); `shown` names the file in errors.
  StreamWorkbookWriter(int fd, std::string shown, StreamOptions options = {});
  StreamWorkbookWriter(const StreamWorkbookWriter&) = delete;
  StreamWorkbookWriter& operator=(const StreamWorkbookWriter&) = delete;

  // The style number of `style` for the cells; 0 is the plain style.
  std::uint32_t style(const StreamStyle& style);

  // Ends the current sheet and starts a new one. Throws SheetNameError.
  void add_sheet(std::string_view name);
  std::size_t sheet_count() const { return sheets_.size(); }

  // A column's stored width (see width_for_characters()); before the sheet's first cell.
  void set_column_width(std::uint32_t column, double width);

  void write_text(std::uint32_t row, std::uint32_t column, std::string_view text,
                  std::uint32_t style = 0);
  void write_number(std::uint32_t row, std::uint32_t column, double value, std::uint32_t style = 0);
  // The shared-string table: `count` texts, text(i) giving the i-th (an empty text is
  // allowed); asked for each text once, in order, by finish(). Once per workbook.
  void use_shared_texts(std::size_t count, std::function<std::string_view(std::size_t)> text);
  // A cell holding shared text `index` (below the count given to use_shared_texts()).
  void write_shared_text(std::uint32_t row, std::uint32_t column, std::uint32_t index,
                         std::uint32_t style = 0);

  // A cell with a style and no value; nothing when `style` is 0.
  void write_blank(std::uint32_t row, std::uint32_t column, std::uint32_t style);

  // Prepared cells, for a caller that writes the same run of cells into many rows: the
  // XML of `count` plain cells, each made by append_shared_cell() or append_empty_cell(),
  // written from `column` on. Only in compact workbooks, and the run must follow the
  // cell before it (column 0 of a new row, or the next column of the open row).
  void write_prepared_cells(std::uint32_t row, std::uint32_t column, std::uint32_t count,
                            std::string_view xml);
  static void append_shared_cell(std::string& xml, std::uint32_t index);
  static void append_empty_cell(std::string& xml);  // a cell without content

  // Ends the last sheet and writes the rest of the package. Nothing may follow.
  void finish();

 private:
  void start_cell(std::uint32_t row, std::uint32_t column, std::uint32_t style);
  void start_sheet_data();
  void end_sheet();
  void flush_xml(bool all);
  void add_part(std::string_view name, const std::string& xml);
  static void append_text(std::string& xml, std::string_view text);
  static void append_shared_string(std::string& xml, std::string_view text);
  void write_shared_strings();

  ZipStreamWriter zip_;
  StreamOptions options_;
  std::size_t shared_count_ = 0;
  std::function<std::string_view(std::size_t)> shared_text_;
  bool shared_ = false;
  std::vector<std::string> sheets_;
  std::vector<StreamStyle> styles_;         // style number - 1
  std::map<std::uint32_t, double> widths_;  // of the current sheet
  bool sheet_open_ = false;
  bool data_started_ = false;            // the current sheet's <sheetData> has begun
  std::optional<std::uint32_t> row_;     // the open row
  std::optional<std::uint32_t> column_;  // the last column written in it
  std::string row_ref_;                  // the open row's number as text
  std::string xml_;                      // sheet XML waiting to be deflated
  bool finished_ = false;
};

// Writes `path` with `fill`, then finishes the workbook; a temporary file beside `path`
// replaces it only when all went well (base/fs.h write_file_atomically).
void write_stream_workbook(const std::filesystem::path& path,
                           const std::function<void(StreamWorkbookWriter&)>& fill,
                           StreamOptions options = {});
// The same, left under its temporary name until the caller commits it.
[[nodiscard]] PendingFile prepare_stream_workbook(
    const std::filesystem::path& path, const std::function<void(StreamWorkbookWriter&)>& fill,
    StreamOptions options = {});

}  // namespace zorvik::xlsx
