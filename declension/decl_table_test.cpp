#include "declension/decl_table.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <map>

#include "base/fs.h"
#include "office/zip/zip_archive.h"
#include "tables/read_sheet.h"

namespace zorvik::declension {
namespace {

std::vector<std::string> names_of(const DataTable& table) {
  std::vector<std::string> names;
  for (const auto& name : table.columns()) names.push_back(name.text());
  return names;
}

std::vector<std::string> student_names() {
  return std::vector<std::string>(kStudentColumns.begin(), kStudentColumns.end());
}

DataTable table_of(std::vector<std::string> names, std::vector<std::vector<Cell>> rows) {
  std::vector<ColumnName> columns(names.begin(), names.end());
  DataTable table(columns);
  for (std::size_t r = 0; r < rows.size(); ++r)
    table.add_row(static_cast<RowLabel>(r), std::move(rows[r]));
  return table;
}

std::string text_at(const DataTable& table, std::size_t row, std::string_view column) {
  const Cell& cell = table.cell(row, ColumnName(column));
  return cell ? std::string(*cell) : "<missing>";
}

std::map<int, double> column_widths(const fs::path& path) {
  ZipReader zip(path);
  pugi::xml_document doc;
  doc.load_string(zip.read("xl/worksheets/sheet1.xml").c_str());
  std::map<int, double> widths;
  for (auto col : doc.child("worksheet").child("cols").children("col"))
    for (int c = col.attribute("min").as_int(); c <= col.attribute("max").as_int(); ++c)
      widths[c] = col.attribute("width").as_double();
  return widths;
}

class DeclTableTest : public ::testing::Test {
 protected:
  TempDir dir_{"zorvik-decl-test"};
  RecordingReporter reporter_;
  fs::path check_path() const { return dir_.path() / path_from_utf8(kStudentsCheckWorkbook); }
};

TEST(StudentColumns, FormsOfOneName) {
  const auto row = student_columns_of("Петрова Анна-Мария Ивановна");
  std::map<std::string_view, std::string> by_name;
  for (std::size_t i = 0; i < kStudentColumnCount; ++i) by_name[kStudentColumns[i]] = row[i];
  EXPECT_EQ(by_name["Родительный_падеж"], "Петровой Анны-Марии Ивановны");
  EXPECT_EQ(by_name["Творительный_падеж"], "Петровой Анной-Марией Ивановной");
  // Nominative group: ФИ, ИФ, ФИ_пробел, ИФ_пробел.
  EXPECT_EQ(row[5], "Петрова А-М.И.");
  EXPECT_EQ(row[6], "А-М.И. Петрова");
  EXPECT_EQ(row[7], "Петрова А-М. И.");
  EXPECT_EQ(row[8], "А-М. И. Петрова");
  // Case groups: ФИ, ФИ_пробел, ИФ, ИФ_пробел.
  EXPECT_EQ(by_name["ФИ_дат_падеж"], "Петровой А-М.И.");
  EXPECT_EQ(by_name["ФИ_дат_падеж_пробел"], "Петровой А-М. И.");
  EXPECT_EQ(by_name["ИФ_дат_падеж"], "А-М.И. Петровой");
  EXPECT_EQ(by_name["ИФ_пред_падеж_пробел"], "А-М. И. Петровой");
  EXPECT_EQ(by_name["Фамилия_вин"], "Петрову");
  EXPECT_EQ(by_name["Имя_вин"], "Анну-Марию");
  EXPECT_EQ(by_name["Отчество_пред"], "Ивановне");
  EXPECT_EQ(kNamedColumnSuffixes.back(), "ИФ_пред_падеж_пробел");
  EXPECT_EQ(kStudentColumns[kNamedColumnCount], "Фамилия_род");
}

TEST_F(DeclTableTest, FioColumnInTheMiddle) {
  std::vector<std::string> names = {"№", "Пол", "ФИО", "Дата", "К5", "К6", "К7", "К8", "К9", "К10"};
  DataTable table =
      table_of(names, {{"1", "м", "  иванов   иван\u00A0иванович ", "d", {}, {}, {}, {}, {}, {}},
                       {"2", "ж", {}, "d", {}, {}, {}, {}, {}, {}}});
  ASSERT_TRUE(declension_fio_by_case(table, dir_.path(), reporter_));
  EXPECT_TRUE(reporter_.messages.empty());

  std::vector<std::string> expected = {"№", "Пол", "ФИО"};
  for (const auto& name : student_names()) expected.push_back(name);
  expected.insert(expected.end(),
                  {"Дата", "К5", "К6", "К7", "К8", "К9", "К10", "Фамилия", "Имя", "Отчество"});
  EXPECT_EQ(names_of(table), expected);

  EXPECT_EQ(text_at(table, 0, "ФИО"), "иванов иван иванович");
  EXPECT_EQ(text_at(table, 0, "Фамилия"), "иванов");  // split as typed, not capitalised
  EXPECT_EQ(text_at(table, 0, "Дательный_падеж"), "Иванову Ивану Ивановичу");
  EXPECT_EQ(text_at(table, 0, "ФИ"), "иванов И.И.");
  EXPECT_EQ(text_at(table, 0, "ИФ_род_падеж_пробел"), "И. И. Иванова");

  // A missing ФИО cell: every failure text in its place, nothing missing.
  EXPECT_EQ(text_at(table, 1, "ФИО"), "");
  for (std::size_t i = 0; i < kStudentColumnCount; ++i) {
    const std::string got = text_at(table, 1, kStudentColumns[i]);
    if (i < 5 || (i >= 9 && i < kNamedColumnCount))
      EXPECT_EQ(got, kWrongWordCount) << kStudentColumns[i];
    else if (i < 9)
      EXPECT_EQ(got, "") << kStudentColumns[i];
    else
      EXPECT_EQ(got, kWrongWordCountInDeclined) << kStudentColumns[i];
  }
  for (const char* part : {"Фамилия", "Имя", "Отчество"})
    EXPECT_EQ(text_at(table, 1, part), kWrongWordCountForSplit);

  // The check workbook: "ФИО" and the 44 columns, as text, widths by the rule.
  EXPECT_EQ(list_sheet_names(check_path()), std::vector<std::string>{"Sheet"});
  const DataTable check = read_sheet(check_path());
  std::vector<std::string> check_names = {"ФИО"};
  for (const auto& name : student_names()) check_names.push_back(name);
  EXPECT_EQ(names_of(check), check_names);
  ASSERT_EQ(check.row_count(), 2u);
  EXPECT_EQ(text_at(check, 0, "Винительный_падеж"), "Иванова Ивана Ивановича");
  EXPECT_EQ(text_at(check, 1, "Родительный_падеж"), kWrongWordCount);
  const auto widths = column_widths(check_path());
  EXPECT_EQ(widths.at(1), 22);  // "иванов иван иванович": 20 characters
  EXPECT_EQ(widths.at(2), 82);  // the 80-character failure text
  EXPECT_EQ(widths.at(7), 13);  // "иванов И.И."
}

TEST_F(DeclTableTest, FioWithSomeNamePartColumns) {
  DataTable table = table_of({"Фамилия", "ФИО", "Пол"}, {{"старое", "Иванова Анна", "ж"}});
  ASSERT_TRUE(declension_fio_by_case(table, dir_.path(), reporter_));
  std::vector<std::string> expected = {"Фамилия", "ФИО"};
  for (const auto& name : student_names()) expected.push_back(name);
  expected.insert(expected.end(), {"Пол", "Имя", "Отчество"});
  EXPECT_EQ(names_of(table), expected);
  // A two-word name is declined; its initials repeat it; split and middle parts fail/empty.
  EXPECT_EQ(text_at(table, 0, "Родительный_падеж"), "Ивановой Анны");
  EXPECT_EQ(text_at(table, 0, "ФИ"), "Иванова Анна");
  EXPECT_EQ(text_at(table, 0, "ИФ_дат_падеж"), "Ивановой Анне");
  EXPECT_EQ(text_at(table, 0, "Имя_род"), "Анны");
  EXPECT_EQ(text_at(table, 0, "Отчество_род"), "");
  EXPECT_EQ(text_at(table, 0, "Фамилия"), kWrongWordCountForSplit);
}

TEST_F(DeclTableTest, ThreeNamePartColumns) {
  DataTable table = table_of(
      {"Отчество", "Имя", "Фамилия", "Пол"},
      {{" Петровна ", "Анна", "Иванова", "ж"}, {"Иванович", {}, "Петров", "м"}, {{}, {}, {}, {}}});
  ASSERT_TRUE(declension_fio_by_case(table, dir_.path(), reporter_));
  std::vector<std::string> expected = {"Отчество", "Имя", "Фамилия", "Пол", "ФИО"};
  for (const auto& name : student_names()) expected.push_back(name);
  EXPECT_EQ(names_of(table), expected);
  EXPECT_EQ(text_at(table, 0, "ФИО"), "Иванова Анна Петровна");
  EXPECT_EQ(text_at(table, 0, "Отчество"), "Петровна");
  // An empty first name: two spaces inside, declined as a two-word name.
  EXPECT_EQ(text_at(table, 1, "ФИО"), "Петров  Иванович");
  EXPECT_EQ(text_at(table, 1, "Имя"), "");
  EXPECT_EQ(text_at(table, 1, "Родительный_падеж"), "Петрова Ивановича");
  EXPECT_EQ(text_at(table, 1, "ФИ"), "Петров  Иванович");
  EXPECT_EQ(text_at(table, 2, "ФИО"), "");
  EXPECT_EQ(text_at(table, 2, "Предложный_падеж"), kWrongWordCount);
}

TEST_F(DeclTableTest, EmptyTableGetsHeaderOnlyWorkbook) {
  DataTable table = table_of({"ФИО"}, {});
  ASSERT_TRUE(declension_fio_by_case(table, dir_.path(), reporter_));
  EXPECT_EQ(table.column_count(), 1 + kStudentColumnCount + 3);
  const DataTable check = read_sheet(check_path());
  EXPECT_EQ(check.column_count(), 1 + kStudentColumnCount);
  EXPECT_EQ(check.row_count(), 0u);
}

TEST_F(DeclTableTest, RecognisedFailuresShowOneMessage) {
  struct Case {
    std::vector<std::string> columns;
    std::string_view message;
  };
  const Case cases[] = {
      {{"ФИО", "Фамилия", "Имя", "Отчество"}, kFioTogetherMessage},
      {{"Фамилия", "Имя"}, kNotFioPartMessage},
      {{"Пол"}, kNotFioPartMessage},
  };
  for (const auto& c : cases) {
    RecordingReporter reporter;
    DataTable table = table_of(c.columns, {});
    EXPECT_FALSE(declension_fio_by_case(table, dir_.path(), reporter));
    ASSERT_EQ(reporter.messages.size(), 1u);
    EXPECT_EQ(reporter.messages[0], (ReportedMessage{MessageKind::Error, std::string(kMessageTitle),
                                                     std::string(c.message)}));
    EXPECT_FALSE(fs::exists(check_path()));
  }

  DataTable table = table_of({"ФИО"}, {{"Иванов Иван Иванович"}});
  EXPECT_FALSE(
      declension_fio_by_case(table, dir_.path() / path_from_utf8("нет такой папки"), reporter_));
  ASSERT_EQ(reporter_.messages.size(), 1u);
  EXPECT_EQ(reporter_.messages[0].text, kPathNotFoundMessage);
}

TEST_F(DeclTableTest, ClashingColumnsAreNamedAfterTheWorkbookIsWritten) {
  DataTable table =
      table_of({"ФИО", "ФИ", "Имя_род", "Пол"}, {{"Иванов Иван Иванович", "x", "y", "м"}});
  EXPECT_FALSE(declension_fio_by_case(table, dir_.path(), reporter_));
  ASSERT_EQ(reporter_.messages.size(), 1u);
  const std::string& text = reporter_.messages[0].text;
  EXPECT_NE(text.find("{'ФИ', 'Имя_род'}"), std::string::npos) << text;
  EXPECT_TRUE(fs::exists(check_path()));
  EXPECT_FALSE(table.has_column("Родительный_падеж"));
}

TEST_F(DeclTableTest, CheckWorkbookOpenElsewherePassesToTheCaller) {
  write_file_atomically(dir_.path() / path_from_utf8(std::string(".~lock.") +
                                                     std::string(kStudentsCheckWorkbook) + "#"),
                        "lock");
  DataTable table = table_of({"ФИО"}, {{"Иванов Иван Иванович"}});
  EXPECT_THROW((void)declension_fio_by_case(table, dir_.path(), reporter_), FileSystemError);
  EXPECT_TRUE(reporter_.messages.empty());
}

TEST(NamedColumns, TwentyNineColumnsPerColumnOverwrittenInPlace) {
  DataTable table =
      table_of({"Руководитель", "Куратор", "Курс"}, {{" Петров Пётр Петрович ", {}, "Сварщик"}});
  declension_lst_fio_columns_by_case(table, {"Руководитель", "Куратор"});
  std::vector<std::string> expected = {"Руководитель", "Куратор", "Курс"};
  for (const char* column : {"Руководитель", "Куратор"})
    for (std::string_view suffix : kNamedColumnSuffixes)
      expected.push_back(std::string(column) + "_" + std::string(suffix));
  EXPECT_EQ(names_of(table), expected);

  EXPECT_EQ(text_at(table, 0, "Руководитель"), "Петров Пётр Петрович");
  EXPECT_EQ(text_at(table, 0, "Руководитель_Дательный_падеж"), "Петрову Петру Петровичу");
  EXPECT_EQ(text_at(table, 0, "Руководитель_ИФ_пробел"), "П. П. Петров");
  EXPECT_EQ(text_at(table, 0, "Руководитель_ФИ_твор_падеж"), "Петровым П.П.");
  // An empty column: the word-count text in the case columns, empty nominative initials.
  EXPECT_EQ(text_at(table, 0, "Куратор"), "");
  EXPECT_EQ(text_at(table, 0, "Куратор_Родительный_падеж"), kWrongWordCount);
  EXPECT_EQ(text_at(table, 0, "Куратор_ФИ_род_падеж"), kWrongWordCount);
  EXPECT_EQ(text_at(table, 0, "Куратор_ИФ"), "");

  table.set_cell(0, ColumnName("Руководитель"), "Иванова Анна Ивановна");
  declension_lst_fio_columns_by_case(table, {"Руководитель"});
  EXPECT_EQ(names_of(table), expected);
  EXPECT_EQ(text_at(table, 0, "Руководитель_Дательный_падеж"), "Ивановой Анне Ивановне");

  EXPECT_THROW(declension_lst_fio_columns_by_case(table, {"Секретарь"}), ColumnNotFound);
}

}  // namespace
}  // namespace zorvik::declension
