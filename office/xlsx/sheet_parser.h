// The cells of one worksheet part, parsed into a CellSink.
//
// WorkbookReader::read_cells() inflates the part and hands it here with what the workbook
// tells about it (shared strings, which styles are dates, the date system). A sheet
// parser reads the part through one XmlScanner; a long part can be read by two parsers at
// once, the second taking the rows from a row start tag in the middle onwards
// (XmlScanner::continue_at) into a buffer that is passed on once the first half is done.
// Each cell's text is formed as office/xlsx/xlsx_reader.h describes. Failures throw
// WorkbookError naming the part and the byte offset.
//
// Rows and cells of the shapes nearly every writer uses (<row r="2" …>, <c r="A2" s="1"
// t="s"><v>7</v></c>, <c t="inlineStr"><is><t>…</t></is></c>, <c …/>, unprefixed, with
// text free of references) are taken straight from the part's bytes, several times faster
// than token by token; at anything else, faults included, the scanner takes over until
// the next row or cell, so both ways give the same cells and the same failure.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "office/xlsx/xlsx_reader.h"
#include "office/xlsx/xlsx_reader_xml.h"

namespace zorvik::xlsx {

// What the parser needs of the workbook; it must outlive the parser.
struct SheetContext {
  const SharedStrings& shared_strings;
  const std::vector<bool>& date_styles;  // per cell format (xf) index
  bool date1904 = false;
  std::uint64_t max_text_size = 0;  // ReadLimits::max_text_size
  std::string_view workbook;        // the file, for messages
  std::string_view sheet;           // the sheet's name, for messages
  std::size_t part_size = 0;        // the bytes of the sheet's part
  std::uint32_t first_column = 0;   // the columns read, 0-based, inclusive; cells are
  std::uint32_t last_column = 0;    // handed out with columns counted from first_column
  bool shortcut = true;             // ReadLimits::shortcut
};

class SheetParser {
 public:
  SheetParser(const SheetContext& context, XmlScanner& scanner, CellSink& sink);

  // Parses from the scanner's position up to the next start tag of <sheetData> (the sheet
  // data itself is next), passing on the extent <dimension> tells. False when the part
  // has no sheet data.
  bool run_to_sheet_data();

  // Parses until the scanner reports Eof.
  void run();

  // For a parser taking the part from a row start tag inside <sheetData>: that row must
  // tell its number (r="…"), as the rows before it are not counted here; otherwise run()
  // stops early and rejected() is true. `stop`, when set by another thread, makes run()
  // return at the next row.
  void start_inside_sheet_data(const std::atomic<bool>* stop);
  bool rejected() const { return rejected_; }

  // The bytes of text handed out so far, all cells together (a shared string counts once
  // per cell that uses it); run() fails past SheetContext::max_text_size.
  std::uint64_t handed_out() const { return handed_out_; }
  // Counts text handed out by another parser of the same sheet against the same bound.
  void count_out(std::uint64_t size);

 private:
  enum class CellKind { Number, Shared, Inline, Str, Bool, Error, Date };

  // The attributes of a cell start tag that tell where it goes and what it holds.
  struct CellAttributes {
    std::optional<std::string_view> ref, type, style;  // raw values of r, t and s
    // Takes one attribute by its local name (the last of a name counts).
    void take(std::string_view local, std::string_view raw) {
      if (local.size() != 1) return;
      switch (local[0]) {
        case 'r':
          ref = raw;
          break;
        case 't':
          type = raw;
          break;
        case 's':
          style = raw;
          break;
      }
    }
  };
  // Where a cell goes and what it holds.
  struct CellPlace {
    std::uint32_t row = 0, column = 0;
    CellKind kind = CellKind::Number;
    std::size_t style = 0;
  };
  // The place of the cell with these attributes, or what is wrong with them.
  std::optional<std::string> place_cell(const CellAttributes& attributes, CellPlace& place) const;
  // Starts reading the cell at `place`; the next cell without a reference follows it.
  void enter_cell(const CellPlace& place);
  // The text of a cell read in one step: the inline text or the stored value.
  void hold_text(std::string_view text);
  // The kind a t="…" attribute names; false for none.
  static bool cell_kind(std::string_view type, CellKind& kind);
  // Takes one token; false when run() is to stop.
  bool step(XmlScanner::Token token);
  void outside_sheet_data(std::string_view name);
  // A cell reference such as "B12", as 0-based column and row; false outside
  // A1:XFD1048576.
  static bool read_cell_ref(std::string_view ref, std::uint32_t& column, std::uint32_t& row);
  [[noreturn]] void fail_cell(std::string_view why) const;
  // The shortcut (sheet_shortcut.cpp): takes rows and cells from the scanner's position
  // while they have the common shapes, and moves the scanner past them.
  void take_common_shapes();
  // One row start tag or one whole cell at `at`: the position after it, or 0 when the
  // markup there is anything else, for the scanner to read.
  std::size_t take_row_start(std::string_view doc, std::size_t at, std::size_t limit,
                             bool& left_open);
  std::size_t take_cell(std::string_view doc, std::size_t at, std::size_t limit);
  void start_cell();
  // Starts a row with the given number (r="…"), or the one after the last; returns what
  // is wrong with the number instead, changing nothing.
  std::optional<std::string> start_row(std::optional<std::string_view> number);
  void finish_cell();
  void give(std::uint32_t column, ValueType type, std::string_view text);
  std::string_view stored_value() const { return v_in_buffer_ ? std::string_view(v_) : v_view_; }

  const SheetContext& context_;
  XmlScanner& x_;
  CellSink& sink_;
  const std::atomic<bool>* stop_ = nullptr;
  bool needs_row_number_ = false;
  bool rejected_ = false;
  std::uint64_t handed_out_ = 0;

  bool in_data_ = false, in_cell_ = false, in_v_ = false, in_is_ = false, in_t_ = false;
  int rph_ = 0;
  std::int64_t row_ = -1;           // current 0-based row
  std::uint32_t rows_started_ = 0;  // for a cancel point every so many rows
  std::uint32_t next_col_ = 0;
  // The cell being read.
  std::uint32_t cell_row_ = 0, cell_col_ = 0;
  std::size_t cell_pos_ = 0;  // the byte offset of its start tag, for messages
  CellKind kind_ = CellKind::Number;
  std::size_t style_ = 0;
  bool has_v_ = false;
  std::string v_, inline_text_;
  // The stored value: a slice of the part when it is one plain run of text (the usual
  // case for numbers and indexes), else the decoded text in `v_`.
  std::string_view v_view_;
  bool v_in_buffer_ = false;
};

// Cells kept in order, to be passed on later: what the second parser of a sheet fills.
class BufferedCells final : public CellSink {
 public:
  void cell(std::uint32_t row, std::uint32_t column, ValueType type,
            std::string_view text) override {
    cells_.push_back({row, column, type, std::string(text)});
  }
  // Hands every cell to `sink`, in the order they came.
  void pass_on(CellSink& sink);

 private:
  struct Entry {
    std::uint32_t row;
    std::uint32_t column;
    ValueType type;
    std::string text;
  };
  std::vector<Entry> cells_;
};

}  // namespace zorvik::xlsx
