#include "listproc/report_writers.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdlib>

#include <fmt/format.h>

#include "base/fs.h"
#include "listproc/cell_rules.h"
#include "text/unicode.h"

namespace zorvik::listproc {

ExceedingQuantity::ExceedingQuantity(std::size_t sheets, std::source_location where)
    : Error("ExceedingQuantity",
            fmt::format("{} sheets, at most {} fit a report workbook", sheets, kSheetLimit - 1),
            where),
      sheets_(sheets) {}

std::vector<SheetView> views_of(const std::vector<SheetTable>& sheets) {
  std::vector<SheetView> views;
  for (const SheetTable& s : sheets) views.push_back({s.sheet, &s.table, &s.numeric});
  return views;
}

std::size_t text_width(std::string_view text) {
  std::size_t characters = 0;
  for (char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return characters;
}

namespace {

// The longest text a cell may hold, in characters.
constexpr std::size_t kMaxCellText = 32767;
constexpr std::size_t kMaxRows = 1048576;
constexpr std::size_t kMaxColumns = 16384;

[[noreturn]] void refuse(lxw_error error, std::string_view what) {
  throw Error("WorkbookWrite", fmt::format("{}: {}", what, lxw_strerror(error)));
}

// One workbook being written to `temp` in constant-memory mode.
class Book {
 public:
  explicit Book(const fs::path& temp) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE;
    book_ = workbook_new_opt(temp.c_str(), &options);
    if (book_ == nullptr) throw Error("WorkbookWrite", "cannot start a workbook");
  }
  ~Book() {
    if (book_ != nullptr) lxw_workbook_free(book_);
  }
  Book(const Book&) = delete;
  Book& operator=(const Book&) = delete;

  lxw_worksheet* add_sheet(const std::string& name) {
    lxw_error check = workbook_validate_sheet_name(book_, name.c_str());
    if (check != LXW_NO_ERROR) refuse(check, "sheet '" + name + "'");
    lxw_worksheet* sheet = workbook_add_worksheet(book_, name.c_str());
    if (sheet == nullptr) throw Error("WorkbookWrite", "cannot add sheet '" + name + "'");
    return sheet;
  }

  lxw_format* highlight() {
    if (highlight_ == nullptr) {
      highlight_ = workbook_add_format(book_);
      format_set_font_color(highlight_, LXW_COLOR_BLACK);
      format_set_pattern(highlight_, LXW_PATTERN_SOLID);
      format_set_bg_color(highlight_, kHighlightFill);
    }
    return highlight_;
  }

  void close() {
    lxw_workbook* book = book_;
    book_ = nullptr;
    lxw_error error = workbook_close(book);
    if (error != LXW_NO_ERROR) refuse(error, "cannot save the workbook");
  }

 private:
  lxw_workbook* book_ = nullptr;
  lxw_format* highlight_ = nullptr;
};

void write_text(lxw_worksheet* sheet, std::size_t row, std::size_t column, const std::string& text,
                lxw_format* format) {
  if (row >= kMaxRows || column >= kMaxColumns)
    throw Error("WorkbookWrite", "the report does not fit a sheet");
  lxw_error error;
  if (text.size() > kMaxCellText && text::length(text) > kMaxCellText) {
    const std::string cut(text::first_chars(text, kMaxCellText));
    error = worksheet_write_string(sheet, static_cast<lxw_row_t>(row),
                                   static_cast<lxw_col_t>(column), cut.c_str(), format);
  } else {
    error = worksheet_write_string(sheet, static_cast<lxw_row_t>(row),
                                   static_cast<lxw_col_t>(column), text.c_str(), format);
  }
  if (error != LXW_NO_ERROR) refuse(error, "cannot write a cell");
}

void write_number(lxw_worksheet* sheet, std::size_t row, std::size_t column, double value,
                  lxw_format* format) {
  lxw_error error = worksheet_write_number(sheet, static_cast<lxw_row_t>(row),
                                           static_cast<lxw_col_t>(column), value, format);
  if (error != LXW_NO_ERROR) refuse(error, "cannot write a cell");
}

void write_blank(lxw_worksheet* sheet, std::size_t row, std::size_t column, lxw_format* format) {
  if (format == nullptr) return;
  worksheet_write_blank(sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column), format);
}

bool is_numeric(const SheetView& view, std::size_t column) {
  return view.numeric != nullptr && column < view.numeric->size() && (*view.numeric)[column];
}

// A cell of a numeric column: its digits as a number; an empty text or missing, nothing.
void write_cell(lxw_worksheet* sheet, std::size_t row, std::size_t column, const Cell& cell,
                bool numeric, lxw_format* format) {
  if (!cell || cell->empty()) {
    write_blank(sheet, row, column, format);
  } else if (numeric) {
    write_number(sheet, row, column, std::strtod(cell->c_str(), nullptr), format);
  } else {
    write_text(sheet, row, column, *cell, format);
  }
}

void set_widths(lxw_worksheet* sheet, const SheetView& view, std::size_t cap) {
  const DataTable& table = *view.table;
  for (std::size_t c = 0; c < table.column_count(); ++c) {
    std::size_t longest = text_width(table.column_name(c).text());
    if (!is_numeric(view, c)) {
      for (const Cell& cell : table.column_at(c))
        if (cell && cell->size() > longest) longest = std::max(longest, text_width(*cell));
    }
    const double width = static_cast<double>(std::min(longest + 2, cap));
    worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), width,
                         nullptr);
  }
}

void write_sheet(lxw_worksheet* sheet, const SheetView& view, lxw_format* highlight) {
  const DataTable& table = *view.table;
  bool header_error = false;
  for (const ColumnName& name : table.columns()) header_error |= is_error_text(name.text());
  for (std::size_t c = 0; c < table.column_count(); ++c)
    write_cell(sheet, 0, c, table.column_name(c).text(), false, header_error ? highlight : nullptr);
  for (std::size_t r = 0; r < table.row_count(); ++r) {
    lxw_format* format = nullptr;
    if (highlight != nullptr) {
      for (std::size_t c = 0; c < table.column_count() && format == nullptr; ++c)
        if (is_error_cell(table.cell(r, c))) format = highlight;
    }
    for (std::size_t c = 0; c < table.column_count(); ++c)
      write_cell(sheet, r + 1, c, table.cell(r, c), is_numeric(view, c), format);
  }
}

void check_sheet_count(std::size_t sheets) {
  if (sheets >= kSheetLimit) throw ExceedingQuantity(sheets);
}

}  // namespace

void write_highlighting_workbook(const fs::path& path, const std::vector<SheetView>& sheets) {
  check_sheet_count(sheets.size());
  write_file_atomically(path, [&](const fs::path& temp) {
    Book book(temp);
    SheetNames names;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
      std::string name = names.unique(sanitize_sheet_name(sheets[i].name, 20, false), i);
      lxw_worksheet* sheet = book.add_sheet(name);
      set_widths(sheet, sheets[i], 40);
      write_sheet(sheet, sheets[i], book.highlight());
    }
    if (sheets.empty()) book.add_sheet("Sheet");
    book.close();
  });
}

void write_plain_workbook(const fs::path& path, const std::vector<SheetView>& sheets) {
  check_sheet_count(sheets.size());
  write_file_atomically(path, [&](const fs::path& temp) {
    Book book(temp);
    for (const SheetView& view : sheets) {
      lxw_worksheet* sheet = book.add_sheet(view.name);
      set_widths(sheet, view, 60);
      write_sheet(sheet, view, nullptr);
    }
    if (sheets.empty()) book.add_sheet("Sheet");
    book.close();
  });
}

void write_streamed_extracts(const fs::path& path, const DataTable& source,
                             const std::vector<RowExtract>& extracts) {
  write_file_atomically(path, [&](const fs::path& temp) {
    Book book(temp);
    for (const RowExtract& extract : extracts) {
      lxw_worksheet* sheet = book.add_sheet(extract.sheet);
      write_text(sheet, 0, 0, extract.number_column, nullptr);
      for (std::size_t c = 0; c < source.column_count(); ++c)
        write_cell(sheet, 0, c + 1, source.column_name(c).text(), false, nullptr);
      std::size_t row = 1;
      for (std::size_t r : extract.rows) {
        write_number(sheet, row, 0, static_cast<double>(source_row_number(r)), nullptr);
        for (std::size_t c = 0; c < source.column_count(); ++c)
          write_cell(sheet, row, c + 1, source.cell(r, c), false, nullptr);
        ++row;
      }
    }
    if (extracts.empty()) book.add_sheet("Sheet");
    book.close();
  });
}

void write_value_counts(const fs::path& path, const DataTable& table) {
  write_file_atomically(path, [&](const fs::path& temp) {
    Book book(temp);
    for (std::size_t c = 0; c < table.column_count(); ++c) {
      lxw_worksheet* sheet = book.add_sheet(std::to_string(c + 1));
      worksheet_set_column(sheet, 0, 0, 50, nullptr);
      write_text(sheet, 0, 1, "Количество", nullptr);
      std::size_t row = 1, total = 0;
      for (const ValueCount& value : count_values(table, c)) {
        write_cell(sheet, row, 0, value.value, false, nullptr);
        write_number(sheet, row, 1, static_cast<double>(value.count), nullptr);
        total += value.count;
        ++row;
      }
      write_text(sheet, row, 0, "Итого", nullptr);
      write_number(sheet, row, 1, static_cast<double>(total), nullptr);
    }
    if (table.column_count() == 0) book.add_sheet("Sheet");
    book.close();
  });
}

}  // namespace zorvik::listproc
