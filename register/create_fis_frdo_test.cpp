/*
 * Tests the register export on copies of the sample templates in a temporary workspace. Each
 * output workbook is read back through the xlsx reader and the raw zip entries. The fixture and
 * the Workspace create fresh template and result folders and run create_fis_frdo with a fixed
 * document kind and stamp. The tests compare typed cells by A1 reference, column widths from the
 * sheet XML, and zip entries against the template. Other tests cover value conversions, sex
 * normalisation, the reported failure cases, a rethrown file-system error, and opening the
 * register in soffice when it is installed.
 */
#include "register/create_fis_frdo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include <pugixml.hpp>

#include "base/fs.h"
#include "office/xlsx/xlsx_reader.h"
#include "office/zip/zip_archive.h"
#include "register/time_stamp.h"
#include "tables/read_sheet.h"
#include "text/unicode.h"

namespace zorvik {
namespace {

// ZORVIK_SAMPLES_DIR is a build-time macro naming the samples folder; the two register templates
// are copied from here.
const fs::path kSampleTemplates =
    path_from_utf8(ZORVIK_SAMPLES_DIR) / path_from_utf8("course/templates/ФИС-ФРДО");

// Row labels are the positions 0 … n-1. Each row must match the column list in length.
DataTable make_table(std::vector<ColumnName> columns, std::vector<std::vector<Cell>> rows) {
  DataTable table(std::move(columns));
  for (std::size_t i = 0; i < rows.size(); ++i)
    table.add_row(static_cast<RowLabel>(i), std::move(rows[i]));
  return table;
}

// Two students as the course pipeline hands them over: dates in document form, СНИЛС
// grouped, a missing number, the diploma columns filled for the first only.
DataTable students_table(bool with_diploma = true) {
  // These are the columns the register reads, plus ФИО, which it does not map.
  std::vector<ColumnName> columns = {
      "ФИО",      "Номер_удостоверения", "Дата_выдачи", "Рег_номер", "Фамилия", "Имя",
      "Отчество", "Дата_рождения",       "Пол",         "СНИЛС"};
  // The second student has a missing certificate number and Отчество, an empty birth date and an
  // uppercase "Ж", which exercise the clear-cell and case-folding paths.
  std::vector<std::vector<Cell>> rows = {
      {"Иванов Иван Иванович", "000123", "13.12.2024", "45", "Иванов", "Иван", "Иванович",
       "01.09.2000", "мужской", "123-456-789 01"},
      {"Соколова-Мезенцева Анна", std::nullopt, "13.12.2024", "46", "Соколова-Мезенцева", "Анна",
       std::nullopt, "", "Ж", "Не заполнено"},
  };
  // The second student's diploma cells are all missing, so its O–R cells stay empty while the
  // columns still exist.
  if (with_diploma) {
    for (auto name : kDiplomaColumns) columns.emplace_back(name);
    rows[0].insert(rows[0].end(), {"Высшее", "Иванов", "ВСА", "0012345"});
    rows[1].insert(rows[1].end(), {std::nullopt, std::nullopt, std::nullopt, std::nullopt});
  }
  return make_table(columns, rows);
}

// There is one course row; start and volume are parameters so the value tests can vary them.
DataTable description_table(Cell start = "01.09.2024", Cell volume = "72") {
  return make_table(
      {"Наименование_программы", "Тип_программы", "Вид_документа",
       "Квалификация_профессия_специальность", "Разряд_класс", "Дата_начало", "Дата_конец",
       "Объём"},
      {{"Охрана труда", "Повышение квалификации", "Удостоверение о повышении квалификации",
        "Специалист", "3 разряд", start, "30.09.2025", volume}});
}

// Compares both the reader's value type and the text, so "2024" as text differs from 2024 as a
// number.
struct Typed {
  xlsx::ValueType type;
  std::string text;
  bool operator==(const Typed&) const = default;
};
// Cells of sheet "Шаблон" by reference, with the reader's value types.
std::map<std::string, Typed> read_register(const fs::path& path) {
  struct Sink : xlsx::CellSink {
    std::map<std::string, Typed> cells;
    void cell(std::uint32_t row, std::uint32_t column, xlsx::ValueType type,
              std::string_view text) override {
      // The reader gives zero-based coordinates, and column_letters takes a 1-based column: row 1,
      // column 0 becomes "A2".
      cells[xlsx::column_letters(column + 1) + std::to_string(row + 1)] = {type, std::string(text)};
    }
  } sink;
  xlsx::WorkbookReader reader(path);
  reader.read_cells(reader.sheet_index("Шаблон"), sink);
  return sink.cells;
}

// Reads xl/worksheets/sheet1.xml directly, which assumes that sheet "Шаблон" is the first
// worksheet part. Each <col> range from min to max is expanded, so every column number maps to its
// width string as stored.
std::map<std::uint32_t, std::string> column_widths(const fs::path& path) {
  ZipReader zip(path);
  pugi::xml_document doc;
  doc.load_string(zip.read("xl/worksheets/sheet1.xml").c_str());
  std::map<std::uint32_t, std::string> widths;
  for (pugi::xml_node col : doc.document_element().child("cols").children("col"))
    for (std::uint32_t c = col.attribute("min").as_uint(); c <= col.attribute("max").as_uint(); ++c)
      widths[c] = col.attribute("width").value();
  return widths;
}

// A template folder holding the two sample register templates, and a result folder.
struct Workspace {
  // Every Workspace has its own temporary directory, so cases never share files. Both templates
  // are copied into the sub-folder where create_fis_frdo looks for them.
  Workspace() {
    templates = dir.path() / path_from_utf8("Шаблоны");
    results = dir.path() / path_from_utf8("Итог");
    zorvik::create_directories(templates / path_from_utf8("ФИС-ФРДО"));
    zorvik::create_directories(results);
    for (const char* name : {"Шаблон ФИС-ФРДО ДПО.xlsx", "Шаблон ФИС-ФРДО ПО.xlsx"})
      fs::copy_file(kSampleTemplates / path_from_utf8(name),
                    templates / path_from_utf8("ФИС-ФРДО") / path_from_utf8(name));
  }

  fs::path template_path(std::string_view kind) const {
    return templates / path_from_utf8("ФИС-ФРДО") / path_from_utf8(register_template_name(kind));
  }

  // The document kind is fixed, so it always appears as the first constant in column A.
  std::optional<fs::path> run(DataTable& students, std::string_view kind,
                              const DataTable& description = description_table(),
                              std::string_view stamp = "09_05_03") {
    return create_fis_frdo(students, description, templates, results, kind,
                           "Удостоверение о повышении квалификации", reporter, stamp);
  }

  // `dir` is declared first, so it exists before the constructor body builds paths under it.
  TempDir dir;
  fs::path templates, results;
  RecordingReporter reporter;
};

// The cells of one sheet row ("2" for row 2).
std::map<std::string, Typed> row_of(const std::map<std::string, Typed>& cells,
                                    std::string_view row) {
  std::map<std::string, Typed> result;
  for (const auto& [ref, value] : cells) {
    // The reference is split at its first digit, and the row part must match exactly, so "AA2"
    // counts for row "2" and "A12" does not.
    const std::size_t digits = ref.find_first_of("0123456789");
    if (ref.substr(digits) == row) result[ref] = value;
  }
  return result;
}

class RegisterTest : public ::testing::Test {
 protected:
  fs::path template_path(std::string_view kind) { return w_.template_path(kind); }
  std::optional<fs::path> run(DataTable& students, std::string_view kind,
                              const DataTable& description = description_table(),
                              std::string_view stamp = "09_05_03") {
    return w_.run(students, kind, description, stamp);
  }

  Workspace w_;
  // These references are declared after w_ and so bind to members that are already constructed.
  const fs::path& templates_ = w_.templates;
  const fs::path& results_ = w_.results;
  RecordingReporter& reporter_ = w_.reporter;
};

TEST_F(RegisterTest, DpoRegisterHoldsOneRowPerStudentAndKeepsTheRestOfTheTemplate) {
  DataTable students = students_table();
  const auto path = run(students, "ДПО");
  ASSERT_TRUE(path);
  EXPECT_TRUE(reporter_.messages.empty());
  EXPECT_EQ(*path,
            results_ / path_from_utf8("ФИС-ФРДО") / path_from_utf8("ФИС-ФРДО ДПО 09_05_03.xlsx"));

  using T = xlsx::ValueType;
  const auto cells = read_register(*path);
  // There are no L or M cells, because those columns belong to ПО only. AB and AC are unused by
  // the ДПО mapping.
  const std::map<std::string, Typed> first_row = {
      {"A2", {T::Text, "Удостоверение о повышении квалификации"}},
      {"B2", {T::Text, "Оригинал"}},
      {"C2", {T::Text, "Нет"}},
      {"D2", {T::Text, "Нет"}},
      {"E2", {T::Text, "Нет"}},
      {"F2", {T::Text, "нет"}},
      {"G2", {T::Text, "000123"}},
      {"H2", {T::Text, "13.12.2024"}},
      {"I2", {T::Text, "45"}},
      {"J2", {T::Text, "Повышение квалификации"}},
      {"K2", {T::Text, "Охрана труда"}},
      {"N2", {T::Text, "Специалист"}},
      {"O2", {T::Text, "Высшее"}},
      {"P2", {T::Text, "Иванов"}},
      {"Q2", {T::Text, "ВСА"}},
      {"R2", {T::Text, "0012345"}},
      {"S2", {T::Number, "2024"}},
      {"T2", {T::Number, "2025"}},
      {"U2", {T::Number, "72"}},
      {"V2", {T::Text, "Иванов"}},
      {"W2", {T::Text, "Иван"}},
      {"X2", {T::Text, "Иванович"}},
      {"Y2", {T::Text, "01.09.2000"}},
      {"Z2", {T::Text, "Муж"}},
      {"AA2", {T::Text, "123-456-789 01"}},
      {"AD2", {T::Text, "в образовательной организации"}},
  };
  EXPECT_EQ(row_of(cells, "2"), first_row);
  auto row3 = row_of(cells, "3");
  // The second student: missing cells stay empty (G, X, diploma columns), "" too (Y).
  EXPECT_FALSE(row3.count("G3") || row3.count("X3") || row3.count("O3") || row3.count("Y3"));
  EXPECT_EQ(row3["Z3"], (Typed{T::Text, "Жен"}));
  EXPECT_EQ(row3["S3"], (Typed{T::Number, "2024"}));
  EXPECT_FALSE(cells.count("A4"));

  // The header row and every other entry are as in the template.
  const auto header = read_register(template_path("ДПО"));
  // Every template cell, the header row included, must still hold the same type and text after
  // patching.
  for (const auto& [ref, value] : header) EXPECT_EQ(cells.at(ref), value) << ref;
  ZipReader source(template_path("ДПО")), target(*path);
  // The names, in the same order, must match, and every entry except sheet1.xml must be
  // byte-for-byte the template's.
  ASSERT_EQ(target.names(), source.names());
  for (const auto& name : source.names())
    if (name != "xl/worksheets/sheet1.xml") {
      EXPECT_EQ(target.read(name), source.read(name)) << name;
    }

  // Widths: fitted to the longest text, then the fixed ones.
  const auto widths = column_widths(*path);
  const std::string surname_header = header.at("V1").text;
  // The fitted width is the longest text in the column, counted in characters, plus 2. Here that
  // is the longer of the header and "Соколова-Мезенцева".
  EXPECT_EQ(widths.at(22),
            std::to_string(std::max<std::size_t>(text::length(surname_header),
                                                 text::length("Соколова-Мезенцева")) +
                           2));
  EXPECT_EQ(widths.at(1),
            std::to_string(text::length("Удостоверение о повышении квалификации") + 2));
  for (auto [column, width] : std::map<std::uint32_t, std::string>{
           {10, "50"}, {19, "20"}, {20, "20"}, {21, "20"}, {30, "30"}, {31, "20"}})
    EXPECT_EQ(widths.at(column), width) << column;

  // The caller's table now shows the normalised sex.
  EXPECT_EQ(students.column("Пол"), (std::vector<Cell>{"Муж", "Жен"}));
}

TEST_F(RegisterTest, PoRegisterUsesItsOwnColumnsAndNoDiploma) {
  DataTable students = students_table();
  const auto path = run(students, "ПО");
  ASSERT_TRUE(path);
  EXPECT_EQ(path->filename(), path_from_utf8("ФИС-ФРДО ПО 09_05_03.xlsx"));
  using T = xlsx::ValueType;
  const auto cells = read_register(*path);
  const auto header = read_register(template_path("ПО"));
  const std::map<std::string, Typed> expected = {
      {"J2", {T::Text, "Повышение квалификации"}},
      {"K2", {T::Text, "Охрана труда"}},
      {"L2", {T::Text, "Специалист"}},
      {"M2", {T::Text, "3 разряд"}},
      {"N2", {T::Number, "2024"}},
      {"O2", {T::Number, "2025"}},
      {"P2", {T::Number, "72"}},
      {"Q2", {T::Text, "Иванов"}},
      {"T2", {T::Text, "01.09.2000"}},
      {"U2", {T::Text, "Муж"}},
      {"V2", {T::Text, "123-456-789 01"}},
      {"Z2", {T::Text, "в образовательной организации"}},
  };
  // A missing cell is compared as an empty Typed, so the failure names the reference instead of
  // throwing from at().
  for (const auto& [ref, value] : expected)
    EXPECT_EQ(cells.count(ref) ? cells.at(ref) : Typed{}, value) << ref;
  // W–Y and AA are the ДПО name columns beyond ПО's V, and AD–AE lie beyond ПО's constant in Z.
  for (const char* ref : {"W2", "X2", "Y2", "AA2", "AD2", "AE2"})
    EXPECT_FALSE(cells.count(ref)) << ref;
  const auto widths = column_widths(*path);
  for (auto [column, width] : std::map<std::uint32_t, std::string>{{10, "50"},
                                                                   {11, "50"},
                                                                   {12, "70"},
                                                                   {13, "20"},
                                                                   {19, "20"},
                                                                   {20, "20"},
                                                                   {21, "20"},
                                                                   {23, "20"},
                                                                   {26, "30"},
                                                                   {30, "30"},
                                                                   {31, "20"}})
    EXPECT_EQ(widths.at(column), width) << column;
}

TEST_F(RegisterTest, DiplomaColumnsOnlyWhenAllFourArePresent) {
  DataTable students = students_table();
  // Removing one of the four diploma columns drops all four, while the name columns keep their ДПО
  // positions from V.
  students.remove_column("Номер_диплома");
  const auto path = run(students, "ДПО");
  ASSERT_TRUE(path);
  const auto cells = read_register(*path);
  for (const char* ref : {"O2", "P2", "Q2", "R2"}) EXPECT_FALSE(cells.count(ref)) << ref;
  EXPECT_EQ(cells.at("V2").text, "Иванов");
}

TEST_F(RegisterTest, NoStudentsGivesTheTemplateWithWidthsOnly) {
  // With no rows, the cells must equal the template's; only the widths are written.
  DataTable students = make_table(students_table(false).columns(), {});
  const auto path = run(students, "ДПО");
  ASSERT_TRUE(path);
  EXPECT_EQ(read_register(*path), read_register(template_path("ДПО")));
  EXPECT_EQ(column_widths(*path).at(10), "50");
}

TEST_F(RegisterTest, TimeStampNamesTheFileAndTheSameSecondReplacesIt) {
  DataTable students = students_table();
  // The third run reuses the first run's stamp. The folder must then hold two files, and S2 must
  // show the third run's year, 2026.
  ASSERT_TRUE(run(students, "ДПО", description_table(), "09_05_03"));
  ASSERT_TRUE(run(students, "ДПО", description_table("2023-01-01"), "09_05_04"));
  ASSERT_TRUE(run(students, "ДПО", description_table("01.09.2026"), "09_05_03"));
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(results_ / path_from_utf8("ФИС-ФРДО")))
    names.insert(path_to_utf8(entry.path().filename()));
  EXPECT_EQ(names,
            (std::set<std::string>{"ФИС-ФРДО ДПО 09_05_03.xlsx", "ФИС-ФРДО ДПО 09_05_04.xlsx"}));
  EXPECT_EQ(read_register(results_ / path_from_utf8("ФИС-ФРДО") /
                          path_from_utf8("ФИС-ФРДО ДПО 09_05_03.xlsx"))
                .at("S2")
                .text,
            "2026");

  // Each field is printed as two digits with leading zeros, so the stamp is always eight
  // characters.
  std::tm time{};
  time.tm_hour = 9, time.tm_min = 5, time.tm_sec = 3;
  EXPECT_EQ(format_time_stamp(time), "09_05_03");
  time.tm_hour = 23;
  EXPECT_EQ(format_time_stamp(time), "23_05_03");
  EXPECT_EQ(local_time_stamp().size(), 8u);
}

TEST(RegisterValues, YearsVolumeAndSex) {
  struct Course {
    Cell start, volume;
    std::string s, u;  // what S2 and U2 hold
  };
  const std::string year_message(kYearMessage), volume_message(kVolumeMessage);
  // Traced through course_value: "" has no digits and "сентябрь 24 года" only two, so both give
  // the year message. "начало 12345" stops at the fourth digit, giving 1234. "0072" loses its
  // zeros, giving 72. "-72" and "72 ч." contain non-digits, giving the volume message.
  const Course courses[] = {
      {"01.09.2024", "72", "2024", "72"},
      {"", "72 ч.", year_message, volume_message},
      {std::nullopt, std::nullopt, year_message, volume_message},
      {"сентябрь 24 года", "", year_message, volume_message},
      {"начало 12345", "0072", "1234", "72"},
      {"2024-09-01", "-72", "2024", volume_message},
  };
  DataTable students = students_table(false);
  for (const auto& c : courses) {
    const auto patch = write_data_fis_frdo(students, description_table(c.start, c.volume),
                                           register_mapping("ДПО", false, "Справка об обучении"));
    // Patch rows are keyed by sheet row. In the ДПО mapping, columns 19 and 21 are Дата_начало and
    // Объём.
    const auto& row = patch.rows().at(2);
    EXPECT_EQ(row.at(19).value, c.s) << c.start.value_or("<missing>");
    EXPECT_EQ(row.at(21).value, c.u) << c.volume.value_or("<missing>");
    EXPECT_EQ(row.at(19).kind == xlsx::PatchValue::Kind::Number, c.s != year_message);
    EXPECT_EQ(row.at(21).kind == xlsx::PatchValue::Kind::Number, c.u != volume_message);
    EXPECT_EQ(patch.rows().at(3).at(19), row.at(19));  // the course value in every row
    EXPECT_FALSE(patch.rows().count(4));
  }

  const std::string tail = ". Допустимы только варианты начинающиеся на М(м) или Ж(ж)";
  // A Latin M and a leading space fail on the first code point. A missing cell prints as nan, and
  // an empty one leaves nothing between "- " and the tail.
  const std::pair<Cell, std::string> sexes[] = {
      {"м", "Муж"},
      {"Мужской", "Муж"},
      {"МУЖ", "Муж"},
      {"ж.", "Жен"},
      {"Женский", "Жен"},
      {"M", "Неправильное обозначение пола - M" + tail},  // Latin M
      {" м", "Неправильное обозначение пола -  м" + tail},
      {std::nullopt, "Неправильное обозначение пола - nan" + tail},
      {"", "Неправильное обозначение пола - " + tail},
  };
  for (const auto& [cell, expected] : sexes)
    EXPECT_EQ(replace_sex(cell), expected) << cell.value_or("<missing>");
}

TEST(Register, ProblemsSkipTheRegisterWithAMessage) {
  struct Case {
    const char* what;
    std::function<void(Workspace&, DataTable&)> prepare;
    MessageKind kind;
    std::string needle;  // in the message
  };
  // Each case damages a fresh workspace in one way and expects exactly one message whose text
  // contains the needle.
  const Case cases[] = {
      {"no template", [](Workspace& w, DataTable&) { fs::remove(w.template_path("ДПО")); },
       MessageKind::Error,
       "/ФИС-ФРДО не найден файл шаблона ФИС-ФРДО.\nФайлы должны иметь "
       "название - Шаблон ФИС-ФРДО ДПО и Шаблон ФИС-ФРДО ПО"},
      {"no Дата_выдачи", [](Workspace&, DataTable& s) { s.remove_column("Дата_выдачи"); },
       MessageKind::Warning, "{'Дата_выдачи'}"},
      {"no sheet Шаблон",
       [](Workspace& w, DataTable&) {
         // Another sample workbook, which has no sheet "Шаблон", replaces the ДПО template.
         fs::copy_file(kSampleTemplates / path_from_utf8("../../../merge/Список.xlsx"),
                       w.template_path("ДПО"), fs::copy_options::overwrite_existing);
       },
       MessageKind::Warning, "нет листа Шаблон"},
      {"template not a workbook",
       [](Workspace& w, DataTable&) { write_file_atomically(w.template_path("ДПО"), "текст"); },
       MessageKind::Warning, "не удалось прочитать"},
      {"result folder is a file",
       [](Workspace& w, DataTable&) {
         // With a file where the results folder should be, creating the register folder fails; a
         // warning is expected, not an exception.
         fs::remove_all(w.results);
         write_file_atomically(w.results, "файл");
       },
       MessageKind::Warning, "не удалось создать файл"},
      {"name too long", [](Workspace& w, DataTable&) { w.results /= std::string(300, 'x'); },
       MessageKind::Warning, "не удалось создать файл"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Workspace w;
    DataTable students = students_table();
    c.prepare(w, students);
    EXPECT_FALSE(w.run(students, "ДПО"));
    ASSERT_EQ(w.reporter.messages.size(), 1u);
    const ReportedMessage& message = w.reporter.messages[0];
    EXPECT_EQ(message.kind, c.kind);
    EXPECT_EQ(message.title, "Создание документов ДПО,ПО");
    EXPECT_NE(message.text.find(c.needle), std::string::npos) << message.text;
    if (c.kind == MessageKind::Error) {
      // For the missing template, the whole message is checked: "В папке ", the template folder,
      // then the needle.
      EXPECT_EQ(message.text, "В папке " + path_to_utf8(w.templates) + c.needle);
    }
    // The error_code overloads keep these checks from throwing when the results path is a file or
    // does not exist.
    std::error_code ec;
    EXPECT_FALSE(fs::exists(w.results / path_from_utf8("ФИС-ФРДО"), ec) &&
                 !fs::is_empty(w.results / path_from_utf8("ФИС-ФРДО"), ec));
    // The sex column is normalised before any check, so this holds in every case.
    EXPECT_EQ(students.column("Пол")[0], "Муж");  // normalised whatever happened next
  }
}

TEST_F(RegisterTest, AFileHeldOpenPassesToTheCaller) {
  zorvik::create_directories(results_ / path_from_utf8("ФИС-ФРДО"));
  // The test expects a lock file next to the target to make writing fail with AccessRefused, which
  // is not among the warned cases and so reaches the caller.
  write_file_atomically(
      results_ / path_from_utf8("ФИС-ФРДО") / path_from_utf8(".~lock.ФИС-ФРДО ДПО 09_05_03.xlsx#"),
      "lock");
  DataTable students = students_table();
  try {
    run(students, "ДПО");
    ADD_FAILURE() << "no error";
  } catch (const FileSystemError& error) {
    EXPECT_EQ(error.failure(), FsFailure::AccessRefused);
  }
}

TEST_F(RegisterTest, SpreadsheetProgramOpensTheRegister) {
  // The test is skipped when soffice is not on the PATH. A profile inside the temporary directory
  // keeps the conversion away from any user profile.
  if (std::system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "no soffice";
  DataTable students = students_table();
  const auto path = run(students, "ДПО");
  ASSERT_TRUE(path);
  const fs::path& dir = w_.dir.path();
  fs::copy_file(*path, dir / "register.xlsx");
  const std::string command =
      "cd '" + dir.string() + "' && soffice -env:UserInstallation=file://" +
      (dir / "profile").string() +
      " --headless --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76' register.xlsx "
      ">/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string csv = read_file(dir / "register.csv");
  std::istringstream lines(csv);
  std::string header, first, second;
  std::getline(lines, header);
  std::getline(lines, first);
  std::getline(lines, second);
  // rfind with position 0 tests for a prefix. The empty fields are the ПО-only columns L and M and
  // the unused AB and AC.
  EXPECT_EQ(first.rfind("Удостоверение о повышении квалификации,Оригинал,Нет,Нет,Нет,нет,000123,"
                        "13.12.2024,45,Повышение квалификации,Охрана труда,,,Специалист,"
                        "Высшее,Иванов,ВСА,0012345,2024,2025,72,Иванов,Иван,Иванович,01.09.2000,"
                        "Муж,123-456-789 01,,,в образовательной организации",
                        0),
            0u)
      << first;
  // The second student's missing Отчество and empty birth date show as empty fields between Анна
  // and Жен.
  EXPECT_NE(second.find("Соколова-Мезенцева,Анна,,,Жен"), std::string::npos) << second;
}

}  // namespace
}  // namespace zorvik
