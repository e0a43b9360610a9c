/*
 * Scans the document XML into tokens once and records each table's grid columns, rows and cells as
 * token indexes. For every table whose widest row needs a different number of columns than its
 * grid has, it builds edit text. Each edit replaces a range of tokens, and run() sorts the edits
 * and splices them into a copy of the input, copying all other bytes unchanged. collect() must
 * fill tables_ before fit() reads it. row_open_ and cell_open_ hold one flag per open table, so a
 * nested table's end can restore its parent's current row and cell.
 */
#include "office/docx/table_grid.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <vector>

#include "office/docx/xml_scan.h"

namespace zorvik::docx {

namespace {

using xml::Token;
// Marks a grid bound or cell width that was never seen; fit() leaves a table alone while either
// grid bound still holds this value.
constexpr std::uint32_t kNoToken = UINT32_MAX;

struct Cell {
  // Starts at 1 so a cell without w:gridSpan covers one column; collect() also raises parsed spans
  // below 1 to 1.
  int span = 1;
  std::uint32_t width_token = kNoToken;  // its w:tcW
};

struct Row {
  int before = 0, after = 0;  // w:gridBefore, w:gridAfter
  std::vector<Cell> cells;
  // Counts the grid columns the row uses; for example gridBefore 1, cells spanning 2 and 1, and
  // gridAfter 0 give 4.
  int columns() const {
    int n = before + after;
    for (const Cell& c : cells) n += c.span;
    return n;
  }
};

struct Table {
  // grid_end stays kNoToken until the grid closes, and collect() only records w:gridCol tokens
  // while it is unset.
  std::uint32_t grid_begin = kNoToken, grid_end = kNoToken;  // w:tblGrid, its tokens
  std::vector<std::uint32_t> columns;                        // its w:gridCol tokens
  std::vector<Row> rows;
};

// A replacement of the input tokens [first, last] by `text`.
struct Edit {
  std::uint32_t first, last;
  std::string text;
};

// Parses the value as a decimal int; an absent, empty, non-numeric or out-of-range value gives
// `fallback`. from_chars stops at the first non-digit, so "12pt" gives 12.
int int_attribute(std::string_view tag, std::string_view name, int fallback) {
  std::string_view value;
  if (!xml::attribute(tag, name, value)) return fallback;
  int n = fallback;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
  return ec == std::errc() ? n : fallback;
}

class GridFitter {
 public:
  // tokens_ index into xml_, which is only a view, so the caller's text must outlive the fitter.
  explicit GridFitter(std::string_view xml) : xml_(xml), tokens_(xml::scan(xml)) {}

  std::string run() {
    collect();
    std::vector<Edit> edits;
    for (const Table& t : tables_) fit(t, edits);
    if (edits.empty()) return std::string(xml_);
    // The splice below walks the input once, so edits must be in token order; `at` is the byte
    // just past the previous edit.
    std::sort(edits.begin(), edits.end(), [](auto& a, auto& b) { return a.first < b.first; });
    std::string out;
    out.reserve(xml_.size() + 256);
    std::size_t at = 0;
    for (const Edit& e : edits) {
      // Copies the untouched bytes between the previous edit and the first token this edit
      // replaces.
      out.append(xml_.substr(at, tokens_[e.first].begin - at));
      out += e.text;
      at = tokens_[e.last].end;
    }
    out.append(xml_.substr(at));
    return out;
  }

 private:
  std::string_view raw(std::uint32_t t) const {
    return xml_.substr(tokens_[t].begin, tokens_[t].end - tokens_[t].begin);
  }

  // Tables, rows and cells belong to the innermost open table, row and cell.
  void collect() {
    std::vector<std::string_view> open;  // names of the open elements
    std::vector<int> table_stack;        // open tables, innermost last
    Row* row = nullptr;
    Cell* cell = nullptr;
    // The innermost row and cell of the innermost table, found again after a nested
    // table ends.
    auto refresh = [&] {
      row = nullptr;
      cell = nullptr;
      if (table_stack.empty()) return;
      Table& t = tables_[table_stack.back()];
      if (!row_open_.back() || t.rows.empty()) return;
      row = &t.rows.back();
      if (cell_open_.back() && !row->cells.empty()) cell = &row->cells.back();
    };
    for (std::uint32_t i = 0; i < tokens_.size(); ++i) {
      const Token& tok = tokens_[i];
      // Only element tags matter; text and any other token kinds are skipped.
      if (tok.kind != Token::Open && tok.kind != Token::Empty && tok.kind != Token::Close) continue;
      const std::string_view name = tok.name;
      if (tok.kind == Token::Close) {
        // `open` holds the names of open elements so each new element can see its parent; Empty
        // tokens are never pushed, so only Close pops.
        if (!open.empty()) open.pop_back();
        if (name == "w:tbl" && !table_stack.empty()) {
          table_stack.pop_back();
          row_open_.pop_back();
          cell_open_.pop_back();
          refresh();
        } else if (name == "w:tr" && !row_open_.empty()) {
          row_open_.back() = false;
          refresh();
        } else if (name == "w:tc" && !cell_open_.empty()) {
          cell_open_.back() = false;
          refresh();
        } else if (name == "w:tblGrid" && !table_stack.empty()) {
          tables_[table_stack.back()].grid_end = i;
        }
        continue;
      }
      // The parent is read before this element is pushed, so it names the enclosing element.
      const std::string_view parent = open.empty() ? std::string_view() : open.back();
      if (tok.kind == Token::Open) open.push_back(name);
      if (name == "w:tbl") {
        // A self-closing w:tbl has no rows or grid, so no table is opened for it.
        if (tok.kind == Token::Empty) continue;
        table_stack.push_back(static_cast<int>(tables_.size()));
        tables_.emplace_back();
        row_open_.push_back(false);
        cell_open_.push_back(false);
        refresh();
        continue;
      }
      if (table_stack.empty()) continue;
      Table& t = tables_[table_stack.back()];
      // Only a w:tblGrid directly under w:tbl counts as the grid; a self-closing one is complete
      // at once.
      if (name == "w:tblGrid" && parent == "w:tbl") {
        t.grid_begin = i;
        if (tok.kind == Token::Empty) t.grid_end = i;
      } else if (name == "w:gridCol" && parent == "w:tblGrid" && t.grid_end == kNoToken) {
        t.columns.push_back(i);
      } else if (name == "w:tr" && tok.kind == Token::Open) {
        t.rows.emplace_back();
        row_open_.back() = true;
        cell_open_.back() = false;
        refresh();
      } else if (name == "w:tc" && tok.kind == Token::Open && row) {
        row->cells.emplace_back();
        cell_open_.back() = true;
        refresh();
      } else if (parent == "w:trPr" && row && !cell) {
        if (name == "w:gridBefore") row->before = int_attribute(raw(i), "w:val", 0);
        if (name == "w:gridAfter") row->after = int_attribute(raw(i), "w:val", 0);
      } else if (parent == "w:tcPr" && cell) {
        if (name == "w:gridSpan") cell->span = std::max(1, int_attribute(raw(i), "w:val", 1));
        // Only a self-closing w:tcW is recorded, because its edit replaces exactly one token.
        if (name == "w:tcW" && tok.kind == Token::Empty) cell->width_token = i;
      }
    }
  }

  void fit(const Table& t, std::vector<Edit>& edits) const {
    // Tables without a complete grid or without rows are left as they are.
    if (t.grid_begin == kNoToken || t.grid_end == kNoToken || t.rows.empty()) return;
    int wanted = 0;
    for (const Row& r : t.rows) wanted = std::max(wanted, r.columns());
    const int have = static_cast<int>(t.columns.size());
    // wanted is 0 when every row has no columns; such tables are also left alone.
    if (wanted == have || wanted == 0) return;
    std::vector<long long> widths;
    bool sized = true;
    long long total = 0;
    for (std::uint32_t c : t.columns) {
      // A w:gridCol without a readable w:w clears `sized`; its width then counts as 0.
      int w = int_attribute(raw(c), "w:w", -1);
      if (w < 0) sized = false;
      widths.push_back(std::max(w, 0));
      total += std::max(w, 0);
    }
    if (wanted > have) {
      if (have > 0) {
        // Example: three columns of 3000 and wanted 4; each shrinks to 3000*3/4 = 2250, and the
        // new column takes 9000/4 = 2250, keeping 9000 in all.
        for (long long& w : widths) w = w * have / wanted;
      }
      widths.resize(wanted, total / wanted);
    } else {
      // Example: widths 2000, 2000, 2000, 3000 and wanted 3; removed is 3000, and each kept column
      // gains 1000. Integer division can drop a remainder.
      long long removed = 0;
      for (int k = wanted; k < have; ++k) removed += widths[k];
      widths.resize(wanted);
      for (long long& w : widths) w += removed / wanted;
    }
    std::string grid = "<w:tblGrid>";
    for (long long w : widths)
      grid += sized ? fmt::format("<w:gridCol w:w=\"{}\"/>", w) : std::string("<w:gridCol/>");
    grid += "</w:tblGrid>";
    edits.push_back({t.grid_begin, t.grid_end, std::move(grid)});
    if (!sized) return;
    for (const Row& r : t.rows) {
      int column = r.before;
      for (const Cell& c : r.cells) {
        long long width = 0;
        // The walk starts after gridBefore, and spans reaching past the new grid are cut off; for
        // example gridBefore 1 and span 2 sum columns 1 and 2.
        for (int k = column; k < column + c.span && k < wanted; ++k) width += widths[k];
        column += c.span;
        if (c.width_token == kNoToken) continue;
        std::string_view tag = raw(c.width_token), type;
        // Cells with no w:type, or with type dxa, are rewritten; any other type keeps its width.
        if (xml::attribute(tag, "w:type", type) && type != "dxa") continue;
        edits.push_back({c.width_token, c.width_token,
                         fmt::format("<w:tcW w:w=\"{}\" w:type=\"dxa\"/>", width)});
      }
    }
  }

  std::string_view xml_;
  std::vector<Token> tokens_;
  std::vector<Table> tables_;
  // Parallel to the table stack in collect(): entry k tells whether table k on the stack has a row
  // or cell open.
  std::vector<bool> row_open_, cell_open_;  // per open table
};

}  // namespace

std::string fit_table_grids(std::string_view xml) {
  return GridFitter(xml).run();
}

}  // namespace zorvik::docx
