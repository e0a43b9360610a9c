// Reading spreadsheet workbooks (.xlsx, .xlsm).
//
// A WorkbookReader opens a workbook package, reads its list of sheets, and streams the
// cells of one sheet to a CellSink as text in the forms every operation relies on:
//
//   stored cell                                  type      text
//   ------------------------------------------   -------   ------------------------------
//   shared, inline or rich text                  Text      the text as stored (_xHHHH_
//                                                          escapes decoded); "" is missing
//   formula with a cached text result (t="str")  Text      the cached text; "" is missing
//   whole number (digits only, optional sign)    Number    its digits: no sign for 0, no
//                                                          leading zeros, no decimal part
//   whole number spelled otherwise ("24315.0",   Number    the same digits, up to 2^53
//   "2.4315E4")
//   other number (stored with "." or exponent)   Number    shortest text that reads back as
//                                                          the same double, with a "." (see
//                                                          format_number)
//   number >= 1 with a date or time format       Date      YYYY-MM-DD HH:MM:SS[.ffffff]
//   number in [0, 1) with a date or time format  Date      HH:MM:SS[.ffffff] (a time of day)
//   ISO date (t="d")                             Date      the same form
//   number cell holding no finite number         Text      the text stored ("NaN", "1,5")
//   truth value (t="b")                          Boolean   "True" or "False"
//   error value (t="e"), no cached value         -         missing
//
// Missing cells are never passed to the sink, and neither are cells holding only a style,
// so they never extend a table.
//
// Dates follow the workbook's own date system. In the 1900 system serial 1 is 1900-01-01
// and 61 is 1900-03-01; serial 60 is the day 1900-02-29 that the system counts but the
// calendar lacks, and it reads as 1900-02-28, which keeps every serial up to 59 on the
// day spreadsheet programs show. Serials are rounded to the millisecond before they are
// split into day and time (a serial stored with fifteen digits would otherwise show a false
// microsecond); a serial past 9999-12-31 reads as a number.
//
// Tolerated as spreadsheet programs tolerate them: an empty style attribute, a shared-
// string cell with an empty value (a missing cell), parts stored in UTF-16 with a byte-
// order mark, part names that differ from their relationship's target in letter case.
// Elements of extension lists (other namespaces) never stand in for the main ones.
//
// Failures: a missing file is a FileSystemError (base/error.h); anything that is not a
// readable workbook — not a zip, no workbook part, damaged or truncated entries, XML that
// is not well formed, a DOCTYPE (entity declarations are never honoured), nesting deeper
// than kMaxXmlDepth, a part inflating past its bound, a cell reference beyond XFD1048576 —
// is a WorkbookError (kind "BadWorkbook") naming the file and the part; so is a sheet whose
// cells would hand out more text than ReadLimits::max_text_size. A sheet name the
// workbook lacks is a SheetNotFound (kind "SheetNotFound") carrying that name.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_buffer.h"
#include "base/error.h"
#include "office/xlsx/cell_text.h"

namespace zorvik {

class FetchedEntry;
class ZipReader;
namespace xlsx {
class ArrivingPart;
struct SheetContext;
}  // namespace xlsx

// The file is not a readable workbook. Kind "BadWorkbook".
class WorkbookError : public Error {
 public:
  explicit WorkbookError(const std::string& message,
                         std::source_location where = std::source_location::current())
      : Error("BadWorkbook", message, where) {}
};

// A sheet asked for by a name the workbook does not have. Kind "SheetNotFound".
class SheetNotFound : public Error {
 public:
  SheetNotFound(std::string sheet, const std::string& message,
                std::source_location where = std::source_location::current())
      : Error("SheetNotFound", message, where), sheet_(std::move(sheet)) {}
  const std::string& sheet() const { return sheet_; }

 private:
  std::string sheet_;
};

namespace xlsx {

inline constexpr std::uint32_t kMaxColumns = 16384;  // A … XFD
inline constexpr std::uint32_t kMaxRows = 1048576;   // 1 … 1048576
inline constexpr std::size_t kMaxXmlDepth = 256;

// Bounds on what a read may inflate from the package.
// Whether the machine is likely to run two busy threads at twice the pace of one.
bool two_threads_pay();

struct ReadLimits {
  std::uint64_t max_part_size = std::uint64_t{1} << 30;   // any one part
  std::uint64_t max_total_size = std::uint64_t{2} << 30;  // all parts one read inflates
  // Text handed out by one read_cells() call, all cells together: a shared string counts
  // once per cell that uses it.
  std::uint64_t max_text_size = std::uint64_t{1} << 30;
  // Not bounds but how to read: with `two_threads`, a sheet part of at least
  // `parallel_from_bytes` is parsed by two threads at once (the cells reach the sink in the
  // same order either way). By default only where the machine has four hardware threads or
  // more: on two logical processors, as small virtual machines have, two parsers took from
  // a fifth less to a fifth more time than one, at up to twice the processor time. Tests
  // set both to read small sheets that way.
  bool two_threads = two_threads_pay();
  std::uint64_t parallel_from_bytes = std::uint64_t{4} << 20;
  // A sheet part of at least this size (inflated) that one parser reads is inflated on a
  // second thread, slice by slice, while this one reads the shared strings and then the
  // sheet's bytes as they arrive (office/xlsx/arriving_part.h). Tests set it to 0 to read
  // small sheets that way, or to the largest value to read every part whole first.
  std::uint64_t parse_while_inflating_from_bytes = std::uint64_t{1} << 20;
  // Not zero: such a part arrives in slices of this many bytes, each inflated only when
  // the parser asks for more, so that tests see it cut at many places, the same each time.
  std::uint32_t arrival_slice_bytes = 0;
  // A sheet part of at least this size that two parsers read (and which must therefore
  // be whole first) is inflated on a second thread while the shared strings are read. By
  // default only where two threads are likely to pay, as for two parsers: on two logical
  // processors it took the same time by the clock (170 ms for a 100,000-row sheet with
  // shared strings) at a tenth more processor time. Tests set it to 0 to read small
  // workbooks that way.
  std::uint64_t inflate_ahead_from_bytes =
      two_threads_pay() ? std::uint64_t{1} << 20 : ~std::uint64_t{0};
  // Rows, cells and shared strings of the common shapes are read straight from the
  // bytes; false reads every one token by token, to compare the two.
  bool shortcut = true;
};

enum class SheetKind { Worksheet, Chartsheet, Dialogsheet, Macrosheet, Other };

struct SheetInfo {
  std::string name;
  SheetKind kind = SheetKind::Worksheet;
  bool hidden = false;  // state "hidden" or "veryHidden"
  std::string part;     // zip entry of the sheet part; empty when the package lacks it
};

enum class ValueType : std::uint8_t { Text, Number, Date, Boolean };

// Columns first … last (0-based, inclusive), as given by letters such as "A:B".
struct ColumnSpan {
  std::uint32_t first = 0;
  std::uint32_t last = kMaxColumns - 1;

  // Parses "A:B", "C" (one column) or "B:A" (taken as A:B); letters in either case.
  // Throws std::invalid_argument for anything else or a column beyond XFD.
  static ColumnSpan parse(std::string_view letters);
};

// Receives the cells of a sheet that hold a value, normally row by row, left to right;
// a sink must also accept cells out of order (a workbook may store rows unsorted). A
// cell given twice takes its last value. Rows and columns are 0-based sheet positions;
// with a ColumnSpan the column is counted from the span's first column. The text is
// valid during the call only (it is often a view of the reader's own buffers): a sink
// keeps a copy.
class CellSink {
 public:
  virtual ~CellSink() = default;
  virtual void cell(std::uint32_t row, std::uint32_t column, ValueType type,
                    std::string_view text) = 0;
  // Before the first cell, when the sheet tells its extent (<dimension>): the number of
  // rows it says it spans, a hint for reserving room that a damaged sheet may get wrong,
  // and the most cells its part can hold (each takes a few bytes of XML), which bounds
  // what the hint may reserve.
  virtual void expect_rows(std::uint32_t rows, std::size_t max_cells) {}
};

// The shared-string table of a workbook: every text in one buffer, each found by where
// it starts, so that a table of a million texts takes two allocations, not a million.
class SharedStrings {
 public:
  std::size_t size() const { return starts_.size(); }
  std::string_view operator[](std::size_t index) const {
    const std::size_t end = index + 1 < starts_.size() ? starts_[index + 1] : text_.size();
    return std::string_view(text_).substr(starts_[index], end - starts_[index]);
  }
  void reserve(std::size_t count) { starts_.reserve(count); }
  void add(std::string_view text) {
    starts_.push_back(text_.size());
    text_.append(text);
  }

 private:
  std::string text_;
  std::vector<std::size_t> starts_;
};

class WorkbookReader {
 public:
  // Opens `path` and reads the workbook's sheet list. Throws FileSystemError when the
  // file cannot be opened, WorkbookError when it is not a readable workbook.
  explicit WorkbookReader(const std::filesystem::path& path, ReadLimits limits = {});
  ~WorkbookReader();
  WorkbookReader(const WorkbookReader&) = delete;
  WorkbookReader& operator=(const WorkbookReader&) = delete;

  // Every sheet, in the workbook's order (the order of <sheets> in the workbook part).
  const std::vector<SheetInfo>& sheets() const { return sheets_; }
  bool date1904() const { return date1904_; }

  // Position of the first worksheet (hidden ones count; chart sheets do not), if any.
  std::optional<std::size_t> first_worksheet() const;
  // Position of the sheet named exactly `name`. Throws SheetNotFound.
  std::size_t sheet_index(std::string_view name) const;

  // Streams the cells of sheet `index` that hold a value to `sink`, restricted to
  // `columns` when given. A sheet that is not a worksheet has no cells.
  // Throws WorkbookError, possibly after some cells: a failed read's cells are not to be
  // used.
  void read_cells(std::size_t index, CellSink& sink,
                  std::optional<ColumnSpan> columns = std::nullopt) const;

 private:
  ByteBuffer read_part(const std::string& name, bool required) const;
  // read_part() in two steps: the entry taken from the archive (this thread only), then
  // inflated (any thread; nothing of the reader changes).
  std::optional<FetchedEntry> fetch_part(const std::string& name, bool required) const;
  ByteBuffer finish_part(const std::string& name, FetchedEntry&& entry) const;
  // The bytes of a sheet part: whole, or arriving from a second thread.
  struct SheetBytes {
    ByteBuffer whole;
    std::unique_ptr<ArrivingPart> arriving;
  };
  // The shared strings loaded, when not yet, and the sheet part `part` read, the two
  // inflated at once on two threads when the sheet is big enough.
  SheetBytes load_shared_strings_and_sheet(const std::string& part) const;
  // Whether two parsers read a sheet part of `size` bytes.
  bool two_parsers(std::uint64_t size) const {
    return limits_.two_threads && size >= limits_.parallel_from_bytes;
  }
  // Parses a sheet part as it arrives; false, with the part's UTF-8 form in `whole`, when
  // it turns out to be UTF-16 and must be read whole after all.
  bool read_arriving_cells(ArrivingPart& part, const SheetInfo& info, CellSink& sink,
                           std::optional<ColumnSpan> columns, ByteBuffer& whole) const;
  // What a sheet parser needs of the workbook to read sheet `info`.
  SheetContext sheet_context(const SheetInfo& info, std::optional<ColumnSpan> columns,
                             std::size_t part_size) const;
  // The UTF-8 form of a part stored in UTF-16 (is_utf16); WorkbookError when the UTF-16
  // is broken.
  ByteBuffer utf8_of_utf16(std::string_view data, const std::string& name) const;
  // The reader's damaged-workbook failure for a part that did not inflate.
  [[noreturn]] void rethrow_damaged(std::exception_ptr failure) const;
  void parse_shared_strings(const ByteBuffer& xml) const;
  // The zip entry of a part name, matched ignoring ASCII case when no entry matches exactly.
  std::optional<std::string> entry_name(const std::string& part) const;
  void load_styles() const;
  void load_shared_strings() const;

  std::unique_ptr<ZipReader> zip_;
  std::string path_text_;
  ReadLimits limits_;
  mutable std::uint64_t inflated_ = 0;
  std::vector<SheetInfo> sheets_;
  bool date1904_ = false;
  std::string styles_part_;
  std::string shared_strings_part_;
  mutable bool styles_loaded_ = false;
  mutable std::vector<bool> date_styles_;  // per cell format (xf) index
  mutable bool strings_loaded_ = false;
  mutable SharedStrings shared_strings_;
};

// Names of all sheets of the workbook at `path`, in workbook order.
// Throws FileSystemError or WorkbookError.
std::vector<std::string> list_sheet_names(const std::filesystem::path& path);

}  // namespace xlsx
}  // namespace zorvik
