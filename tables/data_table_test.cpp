/*
 * Tests DataTable and CellPattern through their public methods: lookup, filters, value copies,
 * cell rewriting, queries, reshaping, conversions, name/value transposition and pattern search.
 * Most tests start from people(), whose labels begin at 10, so a result that renumbered its rows
 * from zero would fail the label checks. Missing cells, the empty text and a single blank are kept
 * apart throughout, since the table treats each differently.
 */
#include "tables/data_table.h"

#include <gtest/gtest.h>

namespace zorvik {
namespace {

const Cell kMissing = std::nullopt;

// Columns ФИО, Группа; labels 10, 11, … so that tests see labels travel.
DataTable people() {
  DataTable t({"ФИО", "Группа"});
  // Row 2 lacks a group, row 3 lacks a name, and row 4's group is a single blank, which is text,
  // not missing.
  const std::vector<std::pair<Cell, Cell>> rows = {
      {"b", "1"}, {"a", "2"}, {"b", kMissing}, {kMissing, "1"}, {"a", " "}};
  RowLabel label = 10;
  for (const auto& [name, group] : rows) t.add_row(label++, {name, group});
  return t;
}

TEST(DataTable, ColumnsByNameAndPosition) {
  DataTable t = people();
  EXPECT_EQ(t.row_count(), 5u);
  EXPECT_EQ(t.column_count(), 2u);
  EXPECT_EQ(t.column_name(1).text(), "Группа");
  EXPECT_EQ(t.column_index("Группа"), 1u);
  EXPECT_EQ(t.column("ФИО")[1], "a");
  try {
    t.column("Пол");
    FAIL();
  } catch (const ColumnNotFound& e) {
    EXPECT_EQ(e.kind(), "ColumnNotFound");
    EXPECT_EQ(e.column().text(), "Пол");
  }
  EXPECT_THROW(DataTable({"a", "a"}), DuplicateColumn);
  // One cell for two columns is a shape mismatch, kind "BadTable", caught here through the Error
  // base.
  EXPECT_THROW(t.add_row(0, {"only one"}), Error);
}

TEST(DataTable, FiltersKeepLabels) {
  DataTable t = people();
  DataTable b = t.select_equal("ФИО", "b");
  EXPECT_EQ(b.labels(), (std::vector<RowLabel>{10, 12}));
  EXPECT_EQ(t.select_equal("ФИО", "B").row_count(), 0u);
  // No row holds the empty text, and row 12's missing group does not equal it either.
  EXPECT_EQ(t.select_equal("Группа", "").row_count(), 0u);  // missing equals nothing
  EXPECT_EQ(t.select_equal("Группа", " ").labels(), (std::vector<RowLabel>{14}));

  DataTable holes({"x", "y"});
  holes.add_row(0, {"a", kMissing});
  holes.add_row(1, {kMissing, kMissing});
  holes.add_row(2, {kMissing, " "});
  holes.add_row(3, {kMissing, kMissing});
  // Rows 1 and 3 are all missing and go; row 2 stays because " " is text, leaving labels 0 and 2.
  holes.drop_empty_rows();
  EXPECT_EQ(holes.labels(), (std::vector<RowLabel>{0, 2}));
}

TEST(DataTable, TablesAreValues) {
  DataTable t = people();
  DataTable copy = t;
  // Neither the edit nor the fill on the copy may reach t, and the filtered table below is just as
  // independent.
  copy.set_cell(0, "ФИО", "changed");
  copy.fill_missing("-");
  EXPECT_EQ(t.cell(0, 0), "b");
  EXPECT_EQ(t.cell(3, 0), kMissing);
  DataTable filtered = t.select_equal("ФИО", "a");
  filtered.set_cell(0, 0, "z");
  EXPECT_EQ(t.cell(1, 0), "a");
}

TEST(DataTable, FillAndMapCells) {
  DataTable t = people();
  t.fill_missing({"Группа"}, " ");
  EXPECT_EQ(t.cell(2, "Группа"), " ");
  EXPECT_EQ(t.cell(3, "ФИО"), kMissing);

  std::vector<Cell> seen;
  // The callback gets row 3's missing name as missing, not as empty text, so it can write a
  // placeholder for it.
  t.map_column("ФИО", [&](const Cell& c) -> Cell {
    seen.push_back(c);
    return c ? Cell(std::string(*c) + "!") : Cell("Не заполнено");
  });
  EXPECT_EQ(seen[3], kMissing);
  EXPECT_EQ(t.column("ФИО"), (std::vector<Cell>{"b!", "a!", "b!", "Не заполнено", "a!"}));

  DataTable all = people();
  all.map_cells([](const Cell& c) { return c ? Cell("x") : kMissing; });
  EXPECT_EQ(all.row(3), (std::vector<Cell>{kMissing, "x"}));
  all.cells_to_text("ФИО");
  // Missing turns into "nan", the same text cell_text gives.
  EXPECT_EQ(all.cell(3, "ФИО"), "nan");
  EXPECT_EQ(cell_text(kMissing), "nan");
}

TEST(DataTable, UniqueValuesInFirstAppearanceOrder) {
  DataTable t({"v"});
  for (const Cell& c : {Cell("b"), Cell("a"), Cell("b"), kMissing, Cell("a"), kMissing})
    t.add_row(static_cast<RowLabel>(t.row_count()), {c});
  // Missing counts as one value and lands third because it first appears at row 3, after "b" and
  // "a".
  EXPECT_EQ(t.unique("v"), (std::vector<Cell>{"b", "a", kMissing}));
}

TEST(DataTable, SortByCodePointsMissingLastStable) {
  DataTable t({"k", "id"});
  const std::vector<Cell> keys = {"я", kMissing, "Ё", "б", "ё", "А", "Z", "a", "1", "б", "а"};
  for (std::size_t i = 0; i < keys.size(); ++i)
    t.add_row(static_cast<RowLabel>(i), {keys[i], std::to_string(i)});
  t.sort_by("k");
  // Code points order digits, Latin capitals, Latin small letters, then Ё (U+0401) before А
  // (U+0410), а, б, я (U+044F) and ё (U+0451); the two "б" keep rows 3 then 9, and missing comes
  // last.
  EXPECT_EQ(t.column("k"),
            (std::vector<Cell>{"1", "Z", "a", "Ё", "А", "а", "б", "б", "я", "ё", kMissing}));
  EXPECT_EQ(t.labels(), (std::vector<RowLabel>{8, 6, 7, 2, 5, 10, 3, 9, 0, 4, 1}));
}

TEST(DataTable, MarkDuplicatesFirstOccurrenceIncludedMissingEqual) {
  DataTable t({"a", "b"});
  t.add_row(0, {"Иванов", "01.01.2000"});
  t.add_row(1, {"Иванов", "02.02.2001"});
  t.add_row(2, {"Иванов", "01.01.2000"});
  t.add_row(3, {kMissing, "x"});
  t.add_row(4, {kMissing, "x"});
  t.add_row(5, {"", "x"});
  // Rows 3 and 4 match because missing equals missing, while row 5's empty text matches neither.
  EXPECT_EQ(t.duplicated({"a", "b"}), (std::vector<bool>{true, false, true, true, true, false}));
  EXPECT_EQ(t.duplicated({"a"}), (std::vector<bool>{true, true, true, true, true, false}));
}

TEST(DataTable, GroupsAscendingWithoutMissing) {
  DataTable t = people();
  auto groups = t.group_by("Группа");
  ASSERT_EQ(groups.size(), 3u);
  // " " (U+0020) sorts before "1"; row 12, whose group is missing, belongs to no group.
  EXPECT_EQ(groups[0].first, " ");
  EXPECT_EQ(groups[1].first, "1");
  EXPECT_EQ(groups[1].second.labels(), (std::vector<RowLabel>{10, 13}));
  EXPECT_EQ(groups[2].first, "2");
}

TEST(DataTable, InsertAppendAndRenameColumns) {
  DataTable t = people();
  t.insert_column(1, "№", {"1", "2", "3", "4", "5"});
  EXPECT_EQ(t.column_name(1).text(), "№");
  EXPECT_THROW(t.insert_column(0, "№", std::vector<Cell>(5)), DuplicateColumn);
  EXPECT_THROW(t.insert_column(0, "short", std::vector<Cell>(2)), Error);
  t.set_column("ФИО", std::vector<Cell>(5, "x"));
  t.set_column("Новая", std::vector<Cell>(5));
  EXPECT_EQ(t.column_index("ФИО"), 0u);
  // The existing column keeps position 0 and the new one goes after ФИО, №, Группа.
  EXPECT_EQ(t.column_index("Новая"), 3u);

  DataTable a = people(), b = people().select_equal("ФИО", "a");
  a.append(b);
  EXPECT_EQ(a.row_count(), 7u);
  // b holds labels 11 and 14, appended as rows 5 and 6.
  EXPECT_EQ(a.label(5), 11);  // labels may repeat
  EXPECT_EQ(DataTable::concat({people(), b}), a);
  // t now has the extra columns № and Новая, so the shapes differ.
  EXPECT_THROW(a.append(t), Error);

  DataTable numbered({ColumnName::of_value(ColumnName::Kind::Number, "5"), "x"});
  numbered.names_to_text();
  EXPECT_TRUE(numbered.find_column("5"));
  DataTable clash({ColumnName::of_value(ColumnName::Kind::Number, "5"), "5"});
  // The number 5 and the text "5" coincide once both are text.
  EXPECT_THROW(clash.names_to_text(), DuplicateColumn);
}

TEST(DataTable, RecordsAndLists) {
  DataTable t = people();
  auto records = t.to_records();
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[3], (RowRecord{{"ФИО", kMissing}, {"Группа", "1"}}));
  auto lists = t.to_lists();
  EXPECT_EQ(lists[1].first.text(), "Группа");
  EXPECT_EQ(lists[1].second, t.column("Группа"));
}

TEST(DataTable, TransposeNameValueSheet) {
  DataTable sheet({"Наименование параметра", "Значение"});
  sheet.add_row(0, {"Тип_программы", "ПК"});
  sheet.add_row(2, {"Объём", kMissing});
  sheet.add_row(3, {kMissing, "сирота"});
  sheet.add_row(4, {"Тип_программы", "ПП"});
  DataTable one = transpose_name_value(sheet);
  EXPECT_EQ(one.row_count(), 1u);
  // The repeated name keeps its first position but takes its last value, "ПП"; the row with a
  // missing name is skipped.
  EXPECT_EQ(one.columns(), (std::vector<ColumnName>{"Тип_программы", "Объём"}));
  EXPECT_EQ(one.row(0), (std::vector<Cell>{"ПП", kMissing}));
}

TEST(CellPatternTest, RegexSearchInCells) {
  EXPECT_TRUE(contains("Ошибка: Не заполнено", "Ошибка"));
  EXPECT_FALSE(contains(kMissing, ".*"));
  // Search is unanchored, so "b" matches within "abc" even though "^$" does not.
  EXPECT_TRUE(contains("abc", "^$|b"));
  CellPattern cyrillic("^[a-zA-ZЁёа-яА-Я_]+$");
  EXPECT_TRUE(cyrillic.found_in("Дата_рождения"));
  EXPECT_TRUE(cyrillic.found_in("ЁёabcЯ_"));
  EXPECT_FALSE(cyrillic.found_in("Адрес2"));
  // The anchored class rejects the digit in "Адрес2" and the colon, blank and digit in "Unnamed:
  // 3".
  EXPECT_FALSE(cyrillic.found_in("Unnamed: 3"));
  EXPECT_TRUE(CellPattern(R"(\d{3}-\d{3})").found_in(Cell("СНИЛС 123-456-789 01")));
  try {
    CellPattern bad("(unclosed");
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), "BadPattern");
  }
}

}  // namespace
}  // namespace zorvik
