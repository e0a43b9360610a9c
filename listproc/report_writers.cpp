/*
 * Writes the list reports as XLSX workbooks: tables with optional error highlighting, extracts of
 * source rows, groups of many-column duplicates, and per-column value counts. Each writer passes
 * write_book a fill callback that adds sheets, widths and cells to a StreamWorkbookWriter. Column
 * widths come from text measured in UTF-8 characters, plus a margin, up to a cap. When the
 * extracts repeat the source at least once, SharedCells registers every source cell as a shared
 * text, indexed column by column. It also builds each source row's cell XML once, so each
 * repetition of that row is a copy instead of a rebuild.
 */
#include "listproc/report_writers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>

#include <fmt/format.h>

#include "base/cancel_point.h"
#include "base/fs.h"
#include "listproc/cell_rules.h"
#include "office/xlsx/xlsx_stream_writer.h"

namespace zorvik::listproc {

// The message names kSheetLimit - 1 as the most that fits because check_sheet_count throws once
// the count reaches kSheetLimit.
ExceedingQuantity::ExceedingQuantity(std::size_t sheets, std::source_location where)
    : Error("ExceedingQuantity",
            fmt::format("{} sheets, at most {} fit a report workbook", sheets, kSheetLimit - 1),
            where),
      sheets_(sheets) {}

// Each view points into an element of the given vector, so the views are usable only while that
// vector lives and its elements stay in place.
std::vector<SheetView> views_of(const std::vector<SheetTable>& sheets) {
  std::vector<SheetView> views;
  for (const SheetTable& s : sheets) views.push_back({s.sheet, &s.table, &s.numeric});
  return views;
}

std::size_t text_width(std::string_view text) {
  std::size_t characters = 0;
  // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so each code point counts
  // once: "Итого" is 10 bytes but width 5.
  for (char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return characters;
}

namespace {

using xlsx::StreamWorkbookWriter;

// A failure of the workbook itself (a refused sheet name included) is reported as one
// kind, "WorkbookWrite"; the file system's failures pass as they are.
PendingFile write_book(const fs::path& path, const std::function<void(StreamWorkbookWriter&)>& fill,
                       xlsx::StreamOptions options = {}) {
  try {
    return xlsx::prepare_stream_workbook(path, fill, options);
  } catch (const SheetNameError& e) {
    throw Error("WorkbookWrite", e.what());
  }
}

// An index past kWriterMaxRows reaches the writer as kWriterMaxRows itself, instead of wrapping to
// some small row or column in the 32-bit cast.
std::uint32_t to_index(std::size_t index) {
  // Beyond the sheet's limits the writer refuses with its own message.
  return static_cast<std::uint32_t>(std::min<std::size_t>(index, xlsx::kWriterMaxRows));
}

// Returns false when the view carries no numeric flags or has fewer flags than the column's
// position, so such columns are written as text.
bool is_numeric(const SheetView& view, std::size_t column) {
  return view.numeric != nullptr && column < view.numeric->size() && (*view.numeric)[column];
}

// A cell of a numeric column: its digits as a number; an empty text or missing, nothing.
void write_cell(StreamWorkbookWriter& book, std::size_t row, std::size_t column, const Cell& cell,
                bool numeric, std::uint32_t style) {
  if (!cell || cell->empty()) {
    book.write_blank(to_index(row), to_index(column), style);
    return;
  }
  if (numeric) {
    // strtod reads the leading number. The finiteness check sends texts it parses to infinity or
    // NaN, such as "inf" or "1e999", on to be written as text.
    const double value = std::strtod(std::string(*cell).c_str(), nullptr);
    if (std::isfinite(value)) {
      book.write_number(to_index(row), to_index(column), value, style);
      return;
    }
  }
  book.write_text(to_index(row), to_index(column), *cell, style);
}

void set_widths(StreamWorkbookWriter& book, const SheetView& view, std::size_t cap) {
  const DataTable& table = *view.table;
  for (std::size_t c = 0; c < table.column_count(); ++c) {
    // Starts from the header's width; numeric columns are sized by their header alone.
    std::size_t longest = text_width(table.column_name(c).text());
    if (!is_numeric(view, c)) {
      // A cell's byte length is never less than its character count, so text_width runs only for
      // cells whose bytes exceed the current longest.
      for (const Cell& cell : table.column_at(c))
        if (cell && cell->size() > longest) longest = std::max(longest, text_width(*cell));
    }
    // Adds two characters of margin, then caps: with cap 40, a 55-character column gets width for
    // 40 and a 6-character one width for 8.
    book.set_column_width(
        to_index(c), xlsx::width_for_characters(static_cast<double>(std::min(longest + 2, cap))));
  }
}

void write_sheet(StreamWorkbookWriter& book, const SheetView& view, std::uint32_t highlight) {
  const DataTable& table = *view.table;
  bool header_error = false;
  // An error text in any header name highlights the whole header row, provided a highlight style
  // was given.
  for (const ColumnName& name : table.columns()) header_error |= is_error_text(name.text());
  for (std::size_t c = 0; c < table.column_count(); ++c)
    write_cell(book, 0, c, table.column_name(c).text(), false, header_error ? highlight : 0);
  for (std::size_t r = 0; r < table.row_count(); ++r) {
    std::uint32_t style = 0;
    // With highlight 0, no row is scanned. Otherwise the scan stops at the first error cell, and
    // the whole row takes the highlight.
    if (highlight != 0) {
      for (std::size_t c = 0; c < table.column_count() && style == 0; ++c)
        if (is_error_cell(table.cell(r, c))) style = highlight;
    }
    // Table row r lands on sheet row r + 1, below the header.
    for (std::size_t c = 0; c < table.column_count(); ++c)
      write_cell(book, r + 1, c, table.cell(r, c), is_numeric(view, c), style);
  }
}

void check_sheet_count(std::size_t sheets) {
  if (sheets >= kSheetLimit) throw ExceedingQuantity(sheets);
}

}  // namespace

PendingFile write_highlighting_workbook(const fs::path& path,
                                        const std::vector<SheetView>& sheets) {
  check_sheet_count(sheets.size());
  return write_book(path, [&](StreamWorkbookWriter& book) {
    // The highlight style is created once per workbook, before any sheet, and every highlighted
    // row shares it.
    const std::uint32_t highlight =
        book.style({.fill = kHighlightFill, .font_color = std::uint32_t{0x000000}});
    SheetNames names;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
      // Names are sanitized with the arguments 20 and false, then made unique using the sheet's
      // index, so two tables with the same name still get distinct sheets.
      book.add_sheet(names.unique(sanitize_sheet_name(sheets[i].name, 20, false), i));
      set_widths(book, sheets[i], 40);
      write_sheet(book, sheets[i], highlight);
    }
  });
}

PendingFile write_plain_workbook(const fs::path& path, const std::vector<SheetView>& sheets) {
  check_sheet_count(sheets.size());
  return write_book(path,
                    [&](StreamWorkbookWriter& book) {
                      for (const SheetView& view : sheets) {
                        // Names go to the writer unchanged; a name it refuses surfaces through
                        // write_book as a "WorkbookWrite" error.
                        book.add_sheet(view.name);
                        set_widths(book, view, 60);
                        write_sheet(book, view, 0);
                      }
                    },
                    {.compact = true});
}

// Sheets that together repeat the source at least once (per-column duplicates of a list
// with common names repeat it many times) take the source's cells as the workbook's shared
// texts, so each text is written once however often it repeats. The cells of one source
// row are then the same in every sheet row that repeats it: their XML is made once per
// source row and copied.
SharedCells::SharedCells(const DataTable& source)
    : source_(source),
      rows_(source.row_count()),
      columns_(source.column_count()),
      widths_(rows_ * columns_, 0),
      starts_(rows_ + 1, 0),
      counts_(rows_, 0) {
  // The first pass walks column by column. widths_ is row-major (r * columns_ + c) and holds each
  // cell's character count, clamped to 255. It holds 0 for missing or empty cells, which marks
  // them as having no shared text.
  for (std::size_t c = 0; c < columns_; ++c) {
    cancel_point();
    const Column& column = source.column_at(c);
    for (std::size_t r = 0; r < rows_; ++r)
      if (column[r] && !column[r]->empty())
        widths_[r * columns_ + c] =
            static_cast<std::uint8_t>(std::min<std::size_t>(text_width(*column[r]), 255));
  }
  // No cell's XML is longer than one with the highest index: "<c t="s"><v>…</v></c>".
  cells_xml_.reserve(rows_ * columns_ * (20 + std::to_string(rows_ * columns_).size()));
  // The shared-text index is column-major, c * rows_ + r, matching text(): with 1000 rows, row 5
  // of column 2 is index 2005.
  for (std::size_t r = 0; r < rows_; ++r) {
    // Checks for cancellation once every 4096 rows.
    if ((r & 0xFFF) == 0) cancel_point();
    std::size_t cells = 0;
    for (std::size_t c = 0; c < columns_; ++c) {
      if (widths_[r * columns_ + c] == 0) {
        StreamWorkbookWriter::append_empty_cell(cells_xml_);
        continue;
      }
      StreamWorkbookWriter::append_shared_cell(cells_xml_,
                                               static_cast<std::uint32_t>(c * rows_ + r));
      // Ends as one past the last column holding text.
      cells = c + 1;
    }
    // Empty cells after the last text are left out.
    cells_xml_.resize(cells_xml_.size() - (columns_ - cells) * 4);
    // The trim above relies on each empty cell's XML being 4 bytes: with 5 columns and text only
    // in columns 0 and 2, cells is 3 and the last 8 bytes are cut. starts_[r] and starts_[r + 1]
    // then bound row r's XML, and counts_[r] holds its cell count.
    starts_[r + 1] = cells_xml_.size();
    counts_[r] = static_cast<std::uint32_t>(cells);
  }
}

bool SharedCells::worth_it(const DataTable& source, std::size_t extract_rows) {
  // Sharing pays only when the extracts hold at least as many rows as the source. The cell count
  // must also stay at or below 0x7FFFFFFF, because shared indexes are cast to 32 bits.
  return extract_rows >= source.row_count() &&
         source.row_count() * source.column_count() <= 0x7FFFFFFF;
}

std::string_view SharedCells::text(std::size_t i) const {
  // Decodes the column-major index: i % rows_ is the row and i / rows_ is the column. A missing
  // cell reads as empty text.
  const Cell& cell = source_.cell(i % rows_, i / rows_);
  return cell ? std::string_view(*cell) : std::string_view();
}

void SharedCells::write_row(StreamWorkbookWriter& book, std::uint32_t row, std::uint32_t column,
                            std::size_t r) const {
  // Copies row r's prepared XML into the given sheet row from the given column on. The cells refer
  // to shared texts, so use_in must have registered them in this workbook.
  book.write_prepared_cells(
      row, column, counts_[r],
      std::string_view(cells_xml_).substr(starts_[r], starts_[r + 1] - starts_[r]));
}

void SharedCells::use_in(StreamWorkbookWriter& book, std::size_t count,
                         std::function<std::string_view(std::size_t)> more) const {
  // Indexes below cell_count() resolve to source cells; any higher index below count goes to more,
  // which is moved into the callback.
  book.use_shared_texts(count, [this, more = std::move(more)](std::size_t i) {
    return i < cell_count() ? text(i) : more(i);
  });
}

PendingFile write_streamed_extracts(const fs::path& path, const DataTable& source,
                                    const std::vector<RowExtract>& extracts,
                                    const SharedCells* cells) {
  const std::size_t columns = source.column_count();
  std::size_t extract_rows = 0;
  // The total of rows over all extracts decides, through worth_it, whether sharing pays.
  for (const RowExtract& extract : extracts) extract_rows += extract.rows.size();
  std::optional<SharedCells> own;
  const SharedCells* shared = nullptr;
  // A SharedCells from the caller is reused when given; otherwise one is built into own, which
  // lives until this function returns.
  if (SharedCells::worth_it(source, extract_rows))
    shared = cells != nullptr ? cells : &own.emplace(source);
  return write_book(path,
                    [&](StreamWorkbookWriter& book) {
                      // The count equals cell_count(), so the fallback that returns empty text is
                      // never asked for an index.
                      if (shared)
                        shared->use_in(book, shared->cell_count(),
                                       [](std::size_t) { return std::string_view(); });
                      for (const RowExtract& extract : extracts) {
                        book.add_sheet(extract.sheet);
                        // Column 0 holds each row's source number under number_column, and the
                        // source columns shift right by one.
                        book.write_text(0, 0, extract.number_column);
                        for (std::size_t c = 0; c < columns; ++c)
                          write_cell(book, 0, c + 1, source.column_name(c).text(), false, 0);
                        std::uint32_t row = 1;
                        for (std::size_t r : extract.rows) {
                          book.write_number(row, 0, static_cast<double>(source_row_number(r)));
                          // Shared rows copy the prepared XML; otherwise each cell is written as
                          // text, never as a number.
                          if (shared)
                            shared->write_row(book, row, 1, r);
                          else
                            for (std::size_t c = 0; c < columns; ++c)
                              write_cell(book, row, c + 1, source.cell(r, c), false, 0);
                          ++row;
                        }
                      }
                    },
                    {.compact = true});
}

// With shared texts, the groups' keys of every sheet and "nan" follow the source's cells.
// A row whose key cells all hold text that trimming leaves alone is the source row as it
// stands; any other row is written cell by cell.
PendingFile write_many_column_duplicates(const fs::path& path, const DataTable& source,
                                         const std::vector<ManyColumnExtract>& extracts,
                                         const SharedCells* cells_of_source) {
  check_sheet_count(extracts.size());
  const std::size_t columns = source.column_count();
  std::size_t extract_rows = 0, keys = 0;
  for (const ManyColumnExtract& extract : extracts) {
    extract_rows += extract.rows.size();
    keys += extract.group_ids.size();
  }
  std::optional<SharedCells> own;
  const SharedCells* shared = nullptr;
  // Beyond worth_it, the source cells, every sheet's group keys and the one "nan" text must
  // together stay below 0x7FFFFFFF, so that each index fits.
  if (SharedCells::worth_it(source, extract_rows) &&
      source.row_count() * columns + keys < 0x7FFFFFFF)
    shared = cells_of_source != nullptr ? cells_of_source : &own.emplace(source);
  const std::size_t cells = shared ? shared->cell_count() : 0;
  // The shared texts hold the source cells at [0, cells), then each sheet's group ids in sheet
  // order, then one text for a missing key at nan_index.
  const std::size_t nan_index = cells + keys;
  // Where each sheet's keys start among the shared texts.
  std::vector<std::size_t> first_key;
  // Example: 6000 source cells and sheets with 3, 0 and 2 groups give first_key {6000, 6003, 6003}
  // and nan_index 6005.
  for (std::size_t i = 0, at = cells; i < extracts.size(); at += extracts[i++].group_ids.size())
    first_key.push_back(at);

  const auto text_or_blank = [](StreamWorkbookWriter& book, std::size_t row, std::size_t column,
                                std::string_view text) {
    if (text.empty())
      book.write_blank(to_index(row), to_index(column), 0);
    else
      book.write_text(to_index(row), to_index(column), text);
  };
  const auto widen = [](std::size_t& longest, std::string_view text) {
    if (text.size() > longest) longest = std::max(longest, text_width(text));
  };
  const auto set_width = [](StreamWorkbookWriter& book, std::size_t column, std::size_t longest) {
    book.set_column_width(
        to_index(column),
        xlsx::width_for_characters(static_cast<double>(std::min(longest + 2, std::size_t{60}))));
  };
  return write_book(
      path,
      [&](StreamWorkbookWriter& book) {
        if (shared) {
          shared->use_in(book, nan_index + 1, [&](std::size_t i) -> std::string_view {
            if (i == nan_index) return many_key_text(std::nullopt);
            // upper_bound finds the first start above i, and the sheet just before it owns i.
            // Among equal starts it steps past any sheet without groups, so i = 6003 maps to sheet
            // 2, group 0.
            const auto sheet = static_cast<std::size_t>(
                std::upper_bound(first_key.begin(), first_key.end(), i) - first_key.begin() - 1);
            return extracts[sheet].group_ids[i - first_key[sheet]];
          });
        }
        for (std::size_t e = 0; e < extracts.size(); ++e) {
          const ManyColumnExtract& extract = extracts[e];
          book.add_sheet(extract.sheet);
          // Marks the key columns, so each cell is written either trimmed (key) or as stored
          // (non-key).
          std::vector<bool> is_key(columns, false);
          for (std::size_t c : extract.keys) is_key[c] = true;
          // Rows whose key cells need no trimming and are not missing.
          std::vector<bool> plain(extract.rows.size(), true);
          for (std::size_t i = 0; i < extract.rows.size(); ++i)
            for (std::size_t c : extract.keys) {
              const Cell& cell = source.cell(extract.rows[i], c);
              // A length unchanged by many_key_text counts as no trimming. With no key columns,
              // every row stays plain.
              plain[i] = plain[i] && cell && many_key_text(cell).size() == cell->size();
            }

          // Widths: the longest text of each column, the number column by its name only.
          set_width(book, 0, text_width(kManyNumberColumn));
          std::size_t longest = text_width(kDuplicateIdColumn);
          for (const std::string& id : extract.group_ids) widen(longest, id);
          set_width(book, 1, longest);
          std::vector<std::size_t> widest(columns);
          for (std::size_t c = 0; c < columns; ++c)
            widest[c] = text_width(source.column_name(c).text());
          for (std::size_t i = 0; i < extract.rows.size(); ++i) {
            const std::size_t r = extract.rows[i];
            for (std::size_t c = 0; c < columns; ++c) {
              // Precomputed widths serve wherever the written text is the source's own. Changed
              // key cells are measured after trimming, and other cells by their raw text.
              if (shared && (plain[i] || !is_key[c]))
                widest[c] = std::max(widest[c], shared->width(r, c));
              else if (is_key[c])
                widen(widest[c], many_key_text(source.cell(r, c)));
              else if (const Cell& cell = source.cell(r, c))
                widen(widest[c], *cell);
            }
          }
          for (std::size_t c = 0; c < columns; ++c) set_width(book, c + 2, widest[c]);

          // The header, then each group and its empty separator row.
          text_or_blank(book, 0, 0, kManyNumberColumn);
          text_or_blank(book, 0, 1, kDuplicateIdColumn);
          for (std::size_t c = 0; c < columns; ++c)
            text_or_blank(book, 0, c + 2, source.column_name(c).text());
          // group_ends[g] is the exclusive end of group g in rows. With ends {2, 5}, sheet rows
          // 1–2 hold group 0 and row 3 stays empty; rows 4–6 hold group 1 and row 7 stays empty.
          std::size_t row = 1, begin = 0;
          for (std::size_t g = 0; g < extract.group_ids.size(); ++g) {
            for (std::size_t i = begin; i < extract.group_ends[g]; ++i, ++row) {
              const std::size_t r = extract.rows[i];
              const std::uint32_t at_row = to_index(row);
              book.write_number(at_row, 0, static_cast<double>(source_row_number(r)), 0);
              // A non-empty group id is written by its shared index, first_key[e] + g; an empty
              // one becomes a blank cell.
              if (shared && !extract.group_ids[g].empty())
                book.write_shared_text(at_row, 1, static_cast<std::uint32_t>(first_key[e] + g));
              else
                text_or_blank(book, row, 1, extract.group_ids[g]);
              // Only a plain row with a non-empty group id copies the source row's prepared XML;
              // every other row is written cell by cell.
              if (shared && plain[i] && !extract.group_ids[g].empty()) {
                shared->write_row(book, at_row, 2, r);
                continue;
              }
              for (std::size_t c = 0; c < columns; ++c) {
                const Cell& cell = source.cell(r, c);
                // Missing key cells share the single "nan" text, and non-empty non-key cells reuse
                // the source's index c * rows + r. Everything else is written directly.
                if (shared && !cell && is_key[c])
                  book.write_shared_text(at_row, to_index(c + 2),
                                         static_cast<std::uint32_t>(nan_index));
                else if (shared && !is_key[c] && shared->width(r, c) > 0)
                  book.write_shared_text(at_row, to_index(c + 2),
                                         static_cast<std::uint32_t>(c * source.row_count() + r));
                else
                  text_or_blank(book, row, c + 2,
                                is_key[c] ? many_key_text(cell)
                                          : (cell ? std::string_view(*cell) : std::string_view()));
              }
            }
            begin = extract.group_ends[g];
            ++row;  // the separator: a row without content
          }
        }
      },
      {.compact = true});
}

PendingFile write_value_counts(const fs::path& path, const DataTable& table) {
  return write_book(path,
                    [&](StreamWorkbookWriter& book) {
                      for (std::size_t c = 0; c < table.column_count(); ++c) {
                        // One sheet per source column, named by its 1-based position; column 0
                        // gets width for 50 characters.
                        book.add_sheet(std::to_string(c + 1));
                        book.set_column_width(0, xlsx::width_for_characters(50));
                        // Row 0 holds only the count header, in column 1; the values follow from
                        // row 1 on.
                        book.write_text(0, 1, "Количество");
                        std::size_t row = 1, total = 0;
                        for (const ValueCount& value : count_values(table, c)) {
                          book.write_text(to_index(row), 0, value.value);
                          book.write_number(to_index(row), 1, static_cast<double>(value.count));
                          total += value.count;
                          ++row;
                        }
                        // A final row holds the sum of all counts in the column.
                        book.write_text(to_index(row), 0, "Итого");
                        book.write_number(to_index(row), 1, static_cast<double>(total));
                      }
                    },
                    {.compact = true});
}

}  // namespace zorvik::listproc
