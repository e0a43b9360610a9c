/*
 * Builds the row selections behind the list-processing report sheets: per-column repeats and
 * mixed-alphabet cells, repeated key combinations over several chosen columns, error cells and
 * value counts. Most of them give each distinct cell text a small integer code and then place rows
 * with a counting sort, so texts are compared once per distinct value rather than once per row.
 * Sheet names go through sanitize_sheet_name and then through a SheetNames local to each
 * collector, which makes them unique ignoring letter case. The loops over columns in
 * per_column_extracts, prefix_classes and collect_error_cells call cancel_point once for each
 * column they process.
 */
#include "listproc/extracts.h"

#include <algorithm>
#include <limits>
#include <string>
#include <unordered_map>

#include "base/cancel_point.h"
#include "listproc/cell_rules.h"
#include "listproc/mixing.h"
#include "tables/value_codes.h"
#include "text/unicode.h"

namespace zorvik::listproc {

// --- Sheet names ---

std::string sanitize_sheet_name(std::string_view name, std::size_t length, bool controls) {
  // Characters are matched as decoded code points, so a multi-byte letter is never split, and each
  // refused one becomes a single "_".
  static constexpr std::u32string_view kRefused = U"[]'+()<> :\"?*|\\/";
  static constexpr std::u32string_view kControls = U"\r\b\n\t";
  std::string out;
  // The name is cut before characters are replaced, so the result never has more than `length`
  // characters.
  const std::string_view head = text::first_chars(name, length);
  for (std::size_t pos = 0; pos < head.size();) {
    const char32_t cp = text::decode_utf8(head, pos);
    const bool refused = kRefused.find(cp) != std::u32string_view::npos ||
                         (controls && kControls.find(cp) != std::u32string_view::npos);
    text::append_utf8(out, refused ? U'_' : cp);
  }
  return out;
}

bool SheetNames::taken(std::string_view name) const {
  return std::find(folded_.begin(), folded_.end(), text::to_lower(name)) != folded_.end();
}

void SheetNames::add(std::string_view name) {
  folded_.push_back(text::to_lower(name));
}

// The suffix is appended again for as long as the name stays taken, so with "A" and "A_1" both
// taken, number 1 yields "A_1_1". The returned name is recorded, so later calls see it as taken.
std::string SheetNames::unique(std::string name, std::size_t number) {
  while (taken(name)) name += "_" + std::to_string(number);
  add(name);
  return name;
}

// --- Per-column extracts ---

namespace {

// Sorts positions by their cell in `column`: texts by code point (UTF-8 byte order is
// code point order), missing last; equal values keep their order.
void sort_by_value(const Column& column, std::vector<std::size_t>& rows) {
  // stable_sort keeps rows with equal values in the order the vector held on entry, which is row
  // order here.
  std::stable_sort(rows.begin(), rows.end(), [&](std::size_t a, std::size_t b) {
    const Cell& x = column[a];
    const Cell& y = column[b];
    // If either cell is missing, x sorts first only when x is present and y is missing; two
    // missing cells compare equal and keep their order.
    if (!x || !y) return x.has_value() && !y.has_value();
    return *x < *y;
  });
}

// The taken rows of one column, in sheet order.
template <typename Take>
std::vector<RowExtract> per_column_extracts(const DataTable& table, std::string_view number_column,
                                            Take taken_rows) {
  std::vector<RowExtract> extracts;
  SheetNames names;
  for (std::size_t c = 0; c < table.column_count(); ++c) {
    cancel_point();
    std::vector<std::size_t> rows = taken_rows(table.column_at(c));
    // A column with no taken rows is skipped before the clash check, so a clashing number column
    // throws only once a sheet would actually be built.
    if (rows.empty()) continue;
    if (table.has_column(ColumnName(number_column)))
      throw DuplicateColumn(ColumnName(number_column));
    // The suffix is the column position c, not a count of sheets, so a name at position 1 that
    // clashes becomes "…_1".
    std::string sheet = names.unique(sanitize_sheet_name(table.column_name(c).text(), 20, true), c);
    extracts.push_back({std::move(sheet), std::string(number_column), std::move(rows)});
  }
  return extracts;
}

// The rows whose value repeats, sorted by value. Each distinct value gets a code; the
// distinct values of the taken rows are sorted once and the rows then go by their
// value's rank in a stable counting sort, so rows are never compared as texts.
std::vector<std::size_t> repeated_rows(const Column& column) {
  constexpr std::uint32_t kMissing = 0;  // the code of missing cells; texts are code + 1
  TextCodes codes(column.size());
  std::vector<std::uint32_t> counts = {0};
  std::vector<std::uint32_t> code_of_row(column.size());
  for (std::size_t r = 0; r < column.size(); ++r) {
    std::uint32_t code = kMissing;
    if (const Cell& cell = column[r]) {
      code = codes.code(*cell) + 1;
      // The push relies on a new text receiving the next unused code, which after the +1 shift
      // equals counts.size().
      if (code == counts.size()) counts.push_back(0);
    }
    code_of_row[r] = code;
    ++counts[code];
  }
  const auto value = [&](std::uint32_t code) { return codes.value(code - 1); };
  // Ranks of the repeated values: texts by code point (UTF-8 byte order is code point
  // order), missing last.
  std::vector<std::uint32_t> repeated;
  for (std::uint32_t code = 1; code < counts.size(); ++code)
    if (counts[code] > 1) repeated.push_back(code);
  std::sort(repeated.begin(), repeated.end(),
            [&](std::uint32_t a, std::uint32_t b) { return value(a) < value(b); });
  // Missing is appended after the sort, so missing rows come after every text even when they are
  // the only repeat.
  if (counts[kMissing] > 1) repeated.push_back(kMissing);
  // Where each repeated value's rows start in the sheet.
  constexpr std::size_t kNotTaken = std::numeric_limits<std::size_t>::max();
  // next[code] is where the next row with that code is written; kNotTaken marks codes seen once.
  // For cells Тверь, missing, Омск, missing, Тверь the codes are 1, 0, 2, 0, 1 and the counts are
  // {2, 2, 1}. The order is {1, 0}, with next[1]=0 and next[0]=2, which gives rows {0, 4, 1, 3}.
  std::vector<std::size_t> next(counts.size(), kNotTaken);
  std::size_t total = 0;
  for (std::uint32_t code : repeated) {
    next[code] = total;
    total += counts[code];
  }
  std::vector<std::size_t> rows(total);
  for (std::size_t r = 0; r < column.size(); ++r)
    if (std::size_t& at = next[code_of_row[r]]; at != kNotTaken) rows[at++] = r;
  return rows;
}

// The rows whose cell holds a mixed-alphabet finding, sorted by value like the repeats;
// there are few of them.
std::vector<std::size_t> mixed_rows(const Column& column) {
  std::vector<std::size_t> rows;
  for (std::size_t r = 0; r < column.size(); ++r)
    if (column[r] && column[r]->find(kMixingMarker) != std::string::npos) rows.push_back(r);
  sort_by_value(column, rows);
  return rows;
}

}  // namespace

std::vector<RowExtract> collect_column_duplicates(const DataTable& table) {
  // repeated_rows and mixed_rows are passed as the Take callable, so both reports share the same
  // sheet naming and the same clash check.
  return per_column_extracts(table, kDuplicateNumberColumn, repeated_rows);
}

std::vector<RowExtract> collect_mixing_rows(const DataTable& table) {
  return per_column_extracts(table, kMixingNumberColumn, mixed_rows);
}

// --- Duplicates over several columns ---

std::vector<std::size_t> prepare_entry_str(std::string_view text) {
  std::vector<std::size_t> positions;
  std::string piece;
  const auto finish = [&] {
    if (piece.empty()) return;
    std::size_t number = 0;
    for (char c : piece) {
      // While number <= (SIZE_MAX - 9) / 10, number * 10 + 9 cannot overflow. Past that bound the
      // number saturates at SIZE_MAX and the remaining digits are ignored, giving position
      // SIZE_MAX - 1.
      if (number > (std::numeric_limits<std::size_t>::max() - 9) / 10) {
        number = std::numeric_limits<std::size_t>::max();
        break;
      }
      number = number * 10 + static_cast<std::size_t>(c - '0');
    }
    positions.push_back(number == 0 ? 0 : number - 1);
    piece.clear();
  };
  for (char c : text) {
    // Only commas and full stops end a piece; blanks and semicolons are dropped without ending
    // one, so "4 15 8" reads as 4158.
    if (c == ',' || c == '.')
      finish();
    else if (c >= '0' && c <= '9')
      piece.push_back(c);
  }
  finish();
  return positions;
}

std::string_view many_key_text(const Cell& cell) {
  return cell ? text::trim(*cell) : std::string_view("nan");
}

namespace {

// Codes of a column's cells: equal codes for equal values. `raw` tells apart every value,
// missing included (code 0); otherwise values are compared as key texts.
std::vector<std::uint32_t> cell_codes(const Column& column, bool raw) {
  std::vector<std::uint32_t> codes(column.size());
  TextCodes index(column.size());
  for (std::size_t r = 0; r < column.size(); ++r) {
    const Cell& cell = column[r];
    // In raw mode a missing cell gets 0 and texts start at 1, so the text "nan" and a missing cell
    // differ. In key mode both read "nan" and share a code, and so do texts that are equal after
    // trimming.
    if (raw && !cell) {
      codes[r] = 0;
      continue;
    }
    codes[r] = index.code(raw ? std::string_view(*cell) : many_key_text(cell)) + 1;
  }
  return codes;
}

// Per prefix k = 1 … n of the chosen columns: class numbers of the rows (equal numbers for
// equal combinations) and how many classes there are.
struct PrefixClasses {
  // of_row[k - 1][r] is row r's class for the first k columns; the classes are numbers below
  // count[k - 1] and serve as vector indices.
  std::vector<std::vector<std::uint32_t>> of_row;
  std::vector<std::uint32_t> count;
};

PrefixClasses prefix_classes(const DataTable& table, const std::vector<std::size_t>& positions,
                             bool raw) {
  PrefixClasses classes;
  const std::size_t rows = table.row_count();
  // Every row starts in class 0, so the first column's classes depend on its codes alone.
  std::vector<std::uint32_t> previous(rows, 0);
  for (std::size_t c : positions) {
    cancel_point();
    const std::vector<std::uint32_t> codes = cell_codes(table.column_at(c), raw);
    std::vector<std::uint32_t> current(rows);
    NumberCodes index(rows);
    for (std::size_t r = 0; r < rows; ++r)
      current[r] = index.code((std::uint64_t{previous[r]} << 32) | codes[r]);
    classes.count.push_back(static_cast<std::uint32_t>(index.size()));
    classes.of_row.push_back(current);
    previous = std::move(current);
  }
  return classes;
}

void check_many_columns(const DataTable& table) {
  for (const ColumnName& name : table.columns())
    if (name.text() == kManyNumberColumn || name.text() == kDuplicateIdColumn)
      throw DuplicateColumn(name);
}

}  // namespace

std::vector<ManyColumnExtract> collect_many_column_extracts(
    const DataTable& table, const std::vector<std::size_t>& positions) {
  std::vector<ManyColumnExtract> extracts;
  const std::size_t rows = table.row_count();
  // Raw classes decide which rows repeat: a row is taken only if its key values, as stored, occur
  // again, with missing equal to missing.
  const PrefixClasses raw = prefix_classes(table, positions, true);
  // Rows are taken by their values as they stand and grouped by their key texts; unless a
  // key cell needs trimming or reads "nan", the two give the same classes.
  bool keys_as_they_stand = true;
  // If every key cell is missing, or is not "nan" and is unchanged by trimming, raw classes and
  // key-text classes coincide, and the second pass over the columns is skipped.
  for (std::size_t c : positions)
    for (const Cell& cell : table.column_at(c))
      keys_as_they_stand =
          keys_as_they_stand && (!cell || (*cell != many_key_text(std::nullopt) &&
                                           many_key_text(cell).size() == cell->size()));
  const PrefixClasses texts = keys_as_they_stand ? raw : prefix_classes(table, positions, false);
  constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
  // Because k runs from n down to 1, the sheets come out as "n" … "1"; with no positions the loop
  // does not run.
  for (std::size_t k = positions.size(); k >= 1; --k) {
    const std::vector<std::uint32_t>& raw_class = raw.of_row[k - 1];
    const std::vector<std::uint32_t>& text_class = texts.of_row[k - 1];
    std::vector<std::uint32_t> counts(raw.count[k - 1], 0);
    for (std::uint32_t c : raw_class) ++counts[c];

    // Groups by the text key, in order of their first row.
    ManyColumnExtract extract;
    extract.keys.assign(positions.begin(), positions.begin() + static_cast<std::ptrdiff_t>(k));
    // Maps a key-text class to its group, so rows stored as " a" and as "a", each repeated, land
    // in one group.
    std::vector<std::uint32_t> group_of_text(texts.count[k - 1], kNone);
    // Groups are keyed by the joined ID string, so text classes whose joined IDs are equal share
    // one group.
    std::unordered_map<std::string, std::uint32_t> group_of_id;
    std::vector<std::uint32_t> group_of_row(rows, kNone);
    std::vector<std::size_t> group_sizes;
    std::string id;
    for (std::size_t r = 0; r < rows; ++r) {
      // A row whose raw combination occurs only once is not taken, even when another row matches
      // it as key text.
      if (counts[raw_class[r]] < 2) continue;
      std::uint32_t& group = group_of_text[text_class[r]];
      // The ID is built only at a text class's first taken row, so groups are numbered in order of
      // their first row.
      if (group == kNone) {
        id.clear();
        for (std::size_t i = 0; i < k; ++i) {
          if (i > 0) id.push_back('_');
          id += many_key_text(table.cell(r, positions[i]));
        }
        auto [it, added] =
            group_of_id.emplace(id, static_cast<std::uint32_t>(extract.group_ids.size()));
        if (added) {
          extract.group_ids.push_back(id);
          group_sizes.push_back(0);
        }
        group = it->second;
      }
      group_of_row[r] = group;
      ++group_sizes[group];
    }
    // A k with no groups gets no sheet and never reaches the clash check.
    if (extract.group_ids.empty()) continue;
    check_many_columns(table);

    // next[g] starts at the total size of the groups before g, and rows are filled in order. For
    // people() on {0, 1} at k = 2 only rows 1 and 3 are taken, which gives rows {1, 3} and
    // group_ends {2}.
    std::vector<std::size_t> next(group_sizes.size());
    std::size_t total = 0;
    for (std::size_t g = 0; g < group_sizes.size(); ++g) {
      next[g] = total;
      total += group_sizes[g];
      extract.group_ends.push_back(total);
    }
    extract.rows.resize(total);
    for (std::size_t r = 0; r < rows; ++r)
      if (group_of_row[r] != kNone) extract.rows[next[group_of_row[r]]++] = r;
    extract.sheet = std::to_string(k);
    extracts.push_back(std::move(extract));
  }
  return extracts;
}

std::vector<SheetTable> collect_many_column_duplicates(const DataTable& table,
                                                       const std::vector<std::size_t>& positions) {
  std::vector<SheetTable> sheets;
  for (const ManyColumnExtract& extract : collect_many_column_extracts(table, positions)) {
    std::vector<ColumnName> columns = {ColumnName(kManyNumberColumn),
                                       ColumnName(kDuplicateIdColumn)};
    for (const ColumnName& name : table.columns()) columns.push_back(name);
    DataTable sheet(std::move(columns));
    std::vector<bool> is_key(table.column_count(), false);
    for (std::size_t c : extract.keys) is_key[c] = true;
    // Row labels run on across group rows and separator rows alike.
    RowLabel label = 0;
    std::size_t begin = 0;
    for (std::size_t g = 0; g < extract.group_ids.size(); ++g) {
      for (std::size_t i = begin; i < extract.group_ends[g]; ++i) {
        const std::size_t r = extract.rows[i];
        std::vector<Cell> cells;
        cells.reserve(table.column_count() + 2);
        cells.emplace_back(std::to_string(source_row_number(r)));
        cells.emplace_back(extract.group_ids[g]);
        for (std::size_t c = 0; c < table.column_count(); ++c)
          cells.push_back(is_key[c] ? Cell(std::string(many_key_text(table.cell(r, c))))
                                    : table.cell(r, c));
        sheet.add_row(label++, std::move(cells));
      }
      begin = extract.group_ends[g];
      // The separator is all empty texts; in the numeric first column an empty text writes an
      // empty cell.
      sheet.add_row(label++, std::vector<Cell>(table.column_count() + 2, std::string()));
    }
    std::vector<bool> numeric(table.column_count() + 2, false);
    numeric[0] = true;
    sheets.push_back({extract.sheet, std::move(sheet), std::move(numeric)});
  }
  return sheets;
}

// --- Error cells ---

std::vector<SheetTable> collect_error_cells(const DataTable& table) {
  std::vector<SheetTable> sheets;
  SheetNames names;
  std::size_t number = 0;
  for (std::size_t c = 0; c < table.column_count(); ++c) {
    const std::string& name = table.column_name(c).text();
    if (name.find("Unnamed") != std::string::npos) continue;
    // column_number counts only the columns that are not skipped, so with one "Unnamed" column
    // between two equal names, the second name gets "_1".
    const std::size_t column_number = number++;
    cancel_point();
    const Column& cells = table.column_at(c);
    DataTable sheet;
    bool found = false;
    for (std::size_t r = 0; r < cells.size(); ++r) {
      if (!is_error_cell(cells[r])) continue;
      // The table is created at the first error only, so a column without errors takes no name
      // from `names`.
      if (!found) {
        sheet = DataTable({ColumnName(kErrorRowColumn), ColumnName(name)});
        found = true;
      }
      // The label is the row's position in the source table; position 1 gives the number "3".
      sheet.add_row(static_cast<RowLabel>(r), {std::to_string(source_row_number(r)), cells[r]});
    }
    if (!found) continue;
    // Error sheet names are cut to 27 characters and keep control characters, unlike the
    // per-column extracts.
    std::string sheet_name = names.unique(sanitize_sheet_name(name, 27, false), column_number);
    sheets.push_back({std::move(sheet_name), std::move(sheet), {true, false}});
  }
  return sheets;
}

// --- Value counts ---

std::vector<ValueCount> count_values(const DataTable& table, std::size_t column) {
  std::vector<ValueCount> values;
  TextCodes codes(table.row_count());
  for (const Cell& cell : table.column_at(column)) {
    if (!cell) continue;
    const std::uint32_t code = codes.code(*cell);
    // Relies on a new text receiving the next unused code, equal to values.size(); the value views
    // the table's own cell text.
    if (code == values.size()) values.push_back({*cell, 0});
    ++values[code].count;
  }
  // Sorting by descending count with stable_sort keeps values with equal counts in order of first
  // appearance.
  std::stable_sort(values.begin(), values.end(),
                   [](const ValueCount& a, const ValueCount& b) { return a.count > b.count; });
  return values;
}

}  // namespace zorvik::listproc
