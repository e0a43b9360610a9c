/*
 * Tests the course-data helpers against the rules in their declarations. The cases cover exact
 * date forms for cell reading, column conversion that empties a column on any unreadable cell, and
 * completed-year ages around month and day borders. They also cover the adult/minor split on a
 * copy and whole-name selection by the template pattern. ymd() and single_column() build the
 * inputs, and most tests run a table of cases that reports the failing input with each
 * expectation.
 */
#include "tables/course_data.h"

#include <gtest/gtest.h>

namespace zorvik {
namespace {

using namespace std::chrono;

// Builds a year_month_day from plain numbers without checking it; every date used here is valid.
Date ymd(int y, unsigned m, unsigned d) {
  return Date{year{y}, month{m}, day{d}};
}

DataTable single_column(const ColumnName& name, std::vector<Cell> cells) {
  std::vector<RowLabel> labels(cells.size());
  // Labels are 0 to n - 1, matching row positions.
  for (std::size_t i = 0; i < labels.size(); ++i) labels[i] = static_cast<RowLabel>(i);
  return DataTable({name}, {std::move(cells)}, std::move(labels));
}

TEST(ConvertToDate, ReadsOnlyTheThreeExactForms) {
  struct Case {
    Cell cell;
    std::optional<Date> expected;
  };
  // Blanks, the two-digit year and the one-digit day fail on length or separator positions.
  // 31.02.2024 and 29.02.2023 pass the layout and fail the calendar check.
  const Case cases[] = {
      {"2024-09-01 00:00:00", ymd(2024, 9, 1)},
      {"2024-01-05 13:45:59", ymd(2024, 1, 5)},
      {"14.06.2024", ymd(2024, 6, 14)},
      {"2024-06-14", ymd(2024, 6, 14)},
      {"29.02.2024", ymd(2024, 2, 29)},
      {"Нет статуса", std::nullopt},
      {"2024-01-05 13:45:00.500000", std::nullopt},  // fractional seconds
      {"2024-01-05 24:00:00", std::nullopt},
      {"31.02.2024", std::nullopt},
      {"29.02.2023", std::nullopt},
      {"14.06.2024 ", std::nullopt},
      {" 14.06.2024", std::nullopt},
      {"14.06.24", std::nullopt},
      {"4.06.2024", std::nullopt},
      {"2024-6-14", std::nullopt},
      {"сентябрь", std::nullopt},
      {"", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  // A missing cell prints as <missing> in the failure message.
  for (const auto& c : cases)
    EXPECT_EQ(convert_to_date(c.cell), c.expected) << c.cell.value_or("<missing>");
}

TEST(ConvertToDate, DateColumnBecomesDocumentFormOrEmpty) {
  // Each cell converts on its own: "вчера" and the status text empty only themselves, and the
  // missing cell becomes the empty text.
  DataTable table = single_column(
      "Дата_выдачи", {"2024-12-13 00:00:00", "13.12.2024", std::nullopt, "вчера", "Нет статуса"});
  convert_date_column(table, "Дата_выдачи");
  EXPECT_EQ(table.column("Дата_выдачи"),
            (std::vector<Cell>{"13.12.2024", "13.12.2024", "", "", ""}));
}

TEST(ConvertStringDate, ConvertsWholeColumnsOrEmptiesThem) {
  struct Case {
    const char* what;
    std::vector<Cell> cells;
    std::vector<Cell> expected;
  };
  // In "impossible day empties all", the valid 2024-09-01 is emptied because 31.02.2024 sits in
  // the same column. "12.25.2024" is read day first, giving month 25, so it is unreadable.
  const Case cases[] = {
      {"date cell", {"2024-09-01 00:00:00"}, {"01.09.2024"}},
      {"missing", {std::nullopt}, {""}},
      {"empty text", {""}, {""}},
      {"fractional seconds", {"2024-01-05 13:45:00.500000"}, {"05.01.2024"}},
      {"iso date", {"2024-09-01"}, {"01.09.2024"}},
      {"typed day first", {"13.12.2024"}, {"13.12.2024"}},
      {"blanks around", {" 13.12.2024 "}, {"13.12.2024"}},
      {"mixed readable",
       {"2024-09-01 00:00:00", std::nullopt, "02.10.2024"},
       {"01.09.2024", "", "02.10.2024"}},
      {"one word empties all", {"2024-09-01 00:00:00", "сентябрь"}, {"", ""}},
      {"impossible day empties all", {"2024-09-01", "31.02.2024"}, {"", ""}},
      {"month first is not read", {"12.25.2024"}, {""}},
  };
  for (const auto& c : cases) {
    DataTable table = single_column("Дата_начало", c.cells);
    convert_string_date(table, {0});
    EXPECT_EQ(table.column("Дата_начало"), c.expected) << c.what;
  }
}

TEST(ConvertStringDate, ChangesOnlyTheListedColumnsOfTheGivenTable) {
  // Column 1 holds a convertible date-time but is not listed, so it must come out unchanged.
  DataTable table({"Дата_начало", "Номер", "Дата_конец"},
                  {{"2024-09-01 00:00:00"}, {"2024-09-01 00:00:00"}, {"2024-09-30"}}, {0});
  DataTable& result = convert_string_date(table, {0, 2});
  // The function returns the very table it changed, not a copy.
  EXPECT_EQ(&result, &table);
  EXPECT_EQ(table.row(0), (std::vector<Cell>{"01.09.2024", "2024-09-01 00:00:00", "30.09.2024"}));
  EXPECT_EQ(table.columns(), (std::vector<ColumnName>{"Дата_начало", "Номер", "Дата_конец"}));
}

TEST(CalculateAge, CountsCompletedYears) {
  struct Case {
    Date birth;
    Date on;
    int age;
  };
  // For a 29 February birth: on 2022-02-28, day 28 comes before 29 in the same month, so 18 - 1 =
  // 17; on 2022-03-01 the month is later, giving 18. A birth after the chosen day gives a negative
  // age, e.g. 2024 - 2025 = -1, since December is after January.
  const Case cases[] = {
      {ymd(2006, 9, 1), ymd(2024, 8, 31), 17},  {ymd(2006, 9, 1), ymd(2024, 9, 1), 18},
      {ymd(2006, 9, 1), ymd(2024, 9, 30), 18},   // later day, same month
      {ymd(2006, 9, 30), ymd(2024, 10, 1), 18},  // month compared before day
      {ymd(2004, 2, 29), ymd(2022, 2, 28), 17}, {ymd(2004, 2, 29), ymd(2022, 3, 1), 18},
      {ymd(2004, 2, 29), ymd(2024, 2, 29), 20}, {ymd(2025, 1, 1), ymd(2024, 12, 25), -1},
      {ymd(2030, 6, 1), ymd(2024, 12, 25), -6},
  };
  for (const auto& c : cases)
    EXPECT_EQ(calculate_age(c.birth, c.on), c.age)
        << format_document_date(c.birth) << " on " << format_document_date(c.on);
  EXPECT_EQ(calculate_age(std::nullopt, ymd(2024, 1, 1)), std::nullopt);
}

TEST(CreateAgeBorder, SplitsACopyByAgeOnTheChosenDay) {
  // The labels skip values, so the results show that labels are carried over, not renumbered.
  DataTable students({"ФИО", "Дата_рождения"},
                     {{"Взрослый", "Ровно", "Завтра", "Без даты", "Кривая", "Будущий", "Сырой"},
                      {"01.09.2000", "25.12.2006", "26.12.2006", std::nullopt, "2006-13-01",
                       "01.01.2030", "2008-05-14 00:00:00"}},
                     {0, 1, 3, 4, 5, 6, 9});
  const DataTable original = students;
  // On 2024-12-25, 01.09.2000 gives 24 and 25.12.2006 turns 18 that very day. 26.12.2006 is still
  // 17, while the missing date and month 13 give no age. 01.01.2030 gives -6 and counts as a
  // minor, and the date-time cell gives 16.
  AgeGroups groups = create_age_border(students, ymd(2024, 12, 25));

  EXPECT_EQ(students, original);  // the caller's table gains no column
  const std::vector<ColumnName> columns = {"ФИО", "Дата_рождения", "Текущий_возраст"};
  EXPECT_EQ(groups.adults.columns(), columns);
  EXPECT_EQ(groups.minors.columns(), columns);
  EXPECT_EQ(groups.adults.column("ФИО"), (std::vector<Cell>{"Взрослый", "Ровно"}));
  EXPECT_EQ(groups.adults.column("Текущий_возраст"), (std::vector<Cell>{"24", "18"}));
  EXPECT_EQ(groups.adults.labels(), (std::vector<RowLabel>{0, 1}));
  EXPECT_EQ(groups.minors.column("ФИО"), (std::vector<Cell>{"Завтра", "Будущий", "Сырой"}));
  EXPECT_EQ(groups.minors.column("Текущий_возраст"), (std::vector<Cell>{"17", "-6", "16"}));
  // The minors are input rows 2, 5 and 6, whose labels are 3, 6 and 9.
  EXPECT_EQ(groups.minors.labels(), (std::vector<RowLabel>{3, 6, 9}));
}

TEST(CreateAgeBorder, EdgesOfTheInput) {
  // No rows: two empty tables with the age column.
  AgeGroups empty = create_age_border(DataTable({"Дата_рождения"}), ymd(2024, 1, 1));
  // The name-only constructor gives zero-row columns, so both groups are empty yet still gain the
  // age column.
  EXPECT_EQ(empty.adults.row_count() + empty.minors.row_count(), 0u);
  EXPECT_EQ(empty.minors.columns().back(), ColumnName("Текущий_возраст"));

  // An age column already in the list is recomputed and moved last.
  DataTable students({"Текущий_возраст", "Дата_рождения", "ФИО"},
                     {{"99"}, {"01.06.2010"}, {"Петров"}}, {0});
  // 01.06.2010 on 2024-12-25 gives 14. The stale "99" column is removed and the new one appended
  // after the last input column.
  AgeGroups groups = create_age_border(students, ymd(2024, 12, 25));
  EXPECT_EQ(groups.minors.columns(),
            (std::vector<ColumnName>{"Дата_рождения", "ФИО", "Текущий_возраст"}));
  EXPECT_EQ(groups.minors.row(0), (std::vector<Cell>{"01.06.2010", "Петров", "14"}));

  // A table without the birth column throws ColumnNotFound.
  EXPECT_THROW(create_age_border(DataTable({"ФИО"}), ymd(2024, 1, 1)), ColumnNotFound);
}

TEST(SelectionNameColumn, KeepsWholeNamesOfLettersAndUnderscores) {
  const std::vector<std::string> names = {"Дата_рождения", "ФИО",    "Ёлка_ёж_Latin_Имя",
                                          "Дата рождения", "Адрес2", "Ф.И.О.",
                                          "Unnamed: 3",    "",       "ФИО\n",
                                          "Лист-1",        "_",      "Ǆ"};
  // Ё and ё lie outside the code point range а-я, so the pattern lists them separately, and
  // "Ёлка_ёж_Latin_Имя" matches. "ФИО\n" fails because the whole name must match and the class has
  // no newline. "" fails because + needs one character, and "Ǆ" lies outside every listed range.
  NameSelection selection = selection_name_column(names, kTemplateSafeNamePattern);
  EXPECT_EQ(selection.selected,
            (std::vector<std::string>{"Дата_рождения", "ФИО", "Ёлка_ёж_Latin_Имя", "_"}));
  EXPECT_EQ(selection.others, (std::set<std::string>{"Дата рождения", "Адрес2", "Ф.И.О.",
                                                     "Unnamed: 3", "", "ФИО\n", "Лист-1", "Ǆ"}));

  // Column names: a header that held a value never qualifies, even as letters.
  NameSelection columns = selection_name_column(
      std::vector<ColumnName>{"ФИО", ColumnName::of_value(ColumnName::Kind::Boolean, "True")},
      kTemplateSafeNamePattern);
  EXPECT_EQ(columns.selected, (std::vector<std::string>{"ФИО"}));
  // The value header goes to others in its text form, even though "True" is all letters.
  EXPECT_EQ(columns.others, (std::set<std::string>{"True"}));

  // The unbalanced bracket fails to compile, so std::invalid_argument is thrown.
  EXPECT_THROW(selection_name_column(names, "[unclosed"), std::invalid_argument);
}

}  // namespace
}  // namespace zorvik
