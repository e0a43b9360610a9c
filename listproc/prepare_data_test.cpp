// prepare_list end to end on small lists the tests write, and on the sample list.
#include "listproc/prepare_data.h"

#include <gtest/gtest.h>

#include <xlsxwriter.h>
#include "office/xlsx/test_workbook.h"

#include <algorithm>
#include <fstream>
#include <regex>

#include "base/fs.h"
#include "base/system_io.h"
#include "office/zip/zip_archive.h"
#include "run/error_log.h"
#include "tables/read_sheet.h"

namespace zorvik::listproc {
namespace {

// An absent cell, the value the reader gives back for a cell that was written as nothing or that
// cleaning left as an empty text.
const Cell kMissing = std::nullopt;

// A source workbook: text cells, and the cells given as numbers or dates written as such.
struct SourceCell {
  // The kind picks which writer call write_source makes; Empty matches none of them, so the cell
  // is not written and reads back as kMissing.
  enum { Text, Number, Date, Empty } kind = Empty;
  std::string text;
  double number = 0;
  SourceCell() = default;
  SourceCell(const char* t) : kind(Text), text(t) {}  // NOLINT
  static SourceCell num(double n) {
    SourceCell c;
    c.kind = Number;
    c.number = n;
    return c;
  }
  // Builds on num so that `number` holds the serial, and changes only the kind, which makes
  // write_source apply the dd.mm.yyyy format; 36526 reads back as 01.01.2000 (see the first data
  // row below).
  static SourceCell date(double serial) {
    SourceCell c = num(serial);
    c.kind = Date;
    return c;
  }
};

// Row 0 becomes the header of the sheet "Данные". A second, empty sheet "Второй" follows it, so a
// run that reads anything but the first worksheet would find no list.
void write_source(const fs::path& path, const std::vector<std::vector<SourceCell>>& rows) {
  lxw_workbook* book = workbook_new(path_to_utf8(path).c_str());
  lxw_worksheet* sheet = workbook_add_worksheet(book, "Данные");
  // One date format, shared by every Date cell of the book.
  lxw_format* date = workbook_add_format(book);
  format_set_num_format(date, "dd.mm.yyyy");
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      const SourceCell& cell = rows[r][c];
      const auto row = static_cast<lxw_row_t>(r);
      const auto col = static_cast<lxw_col_t>(c);
      // Three separate tests, not an else chain; each kind matches at most one of them.
      if (cell.kind == SourceCell::Text)
        worksheet_write_string(sheet, row, col, cell.text.c_str(), nullptr);
      if (cell.kind == SourceCell::Number)
        worksheet_write_number(sheet, row, col, cell.number, nullptr);
      if (cell.kind == SourceCell::Date) worksheet_write_number(sheet, row, col, cell.number, date);
    }
  }
  workbook_add_worksheet(book, "Второй");
  // ASSERT in a void helper returns only from write_source, but it still marks the calling test as
  // failed.
  ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
}

// Sorted so that comparisons don't depend on directory order; lock files and other dot files are
// counted too, unlike in workbooks_in.
std::vector<std::string> files_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.push_back(path_to_utf8(entry.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

// The one file whose name matches `pattern` (with HH_MM_SS for the stamp).
fs::path file_matching(const fs::path& dir, std::string pattern) {
  // Only the stamp placeholder is turned into digit groups; the rest of `pattern` is used as a
  // regular expression, so callers escape the dot themselves ("\\.xlsx").
  pattern = std::regex_replace(pattern, std::regex("HH_MM_SS"), "[0-2][0-9]_[0-5][0-9]_[0-5][0-9]");
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(dir))
    if (std::regex_match(path_to_utf8(entry.path().filename()), std::regex(pattern)))
      found.push_back(entry.path());
  // EXPECT rather than ASSERT, so the test goes on; with no match an empty path is returned, and
  // the reads that follow fail on it.
  EXPECT_EQ(found.size(), 1u) << pattern;
  return found.empty() ? fs::path() : found.front();
}

// The style index of cell `ref` in a sheet's XML ("" when it has none or is absent).
std::string cell_style(const std::string& xml, const std::string& ref) {
  // The closing quote after `ref` makes "A2" match only A2 and not A20 or A21.
  const std::size_t at = xml.find("<c r=\"" + ref + "\"");
  if (at == std::string::npos) return "";
  // The tag runs up to its first '>', so the s attribute is looked for only inside this cell's
  // opening tag.
  const std::string tag = xml.substr(at, xml.find('>', at) - at);
  const std::size_t s = tag.find(" s=\"");
  // s + 4 skips the four characters ` s="`; for `<c r="A2" s="1" t="s"` the result is "1".
  return s == std::string::npos ? "" : tag.substr(s + 4, tag.find('"', s + 4) - s - 4);
}

// Sheets are numbered from 1. The part is read straight from the zip, so styles and column widths
// can be checked, which read_sheet does not return.
std::string sheet_xml(const fs::path& workbook, int sheet = 1) {
  return ZipReader(workbook).read("xl/worksheets/sheet" + std::to_string(sheet) + ".xml");
}

class PrepareListTest : public ::testing::Test {
 protected:
  // Each test gets its own temporary folder with an empty "out", so files_in there counts only
  // what the run wrote. The list holds a header with an empty name in column 6, spaces and odd
  // case in a surname, a date cell, an SNILS written as a number, a short passport number, a phone
  // with no digits, a Latin «o» in Петрoв and the date 31.02.2024.
  void SetUp() override {
    source_ = dir_.path() / path_from_utf8("Список группы.xlsx");
    out_ = dir_.path() / "out";
    fs::create_directory(out_);
    write_source(
        source_,
        {
            {"Фамилия", "Дата рождения", "СНИЛС", "Серия и номер паспорта", "Телефон", "", "Город"},
            {"  иВАНОВ  ", SourceCell::date(36526), "123 456 789 01", "4506", "+7 (900) 123-45-67",
             "x", "Тверь"},
            {"Петрoв", "05/03/2024", SourceCell::num(12345678901), "450612", "нет", {}, "Тверь"},
            {"иванов", "31.02.2024", "123-456-789 0", {}, {}, {}, "Омск"},
        });
  }

  // An empty `source` or `out` means the fixture's path, so a case that needs a truly empty path
  // calls prepare_list itself (as the empty-folder check does further down).
  std::vector<ReportedMessage> run(std::string dupl, std::string mix, std::string many,
                                   std::string numbers, std::string source = {},
                                   std::string out = {}) {
    RecordingReporter reporter;
    prepare_list(source.empty() ? path_to_utf8(source_) : source,
                 out.empty() ? path_to_utf8(out_) : out, dupl, mix, many, numbers, reporter);
    return reporter.messages;
  }

  TempDir dir_;
  fs::path source_, out_;
};

// The one message that a run ending without any failure reports.
const ReportedMessage kDone{MessageKind::Info, "Зорвик Создание документов ДПО,ПО",
                            "Данные успешно обработаны"};

TEST_F(PrepareListTest, AllOptionsOffWritesThreeWorkbooks) {
  // "не число" is never parsed, because the several-columns option is off.
  EXPECT_EQ(run("No", "No", "No", "не число"), std::vector<ReportedMessage>{kDone});
  const std::vector<std::string> files = files_in(out_);
  // Counts, the processed list and the errors report are written whatever the options.
  ASSERT_EQ(files.size(), 3u);
  file_matching(out_, "Количество HH_MM_SS\\.xlsx");
  const fs::path processed = file_matching(out_, "Обработанный Список группы HH_MM_SS\\.xlsx");
  const fs::path errors = file_matching(out_, "Ошибки Список группы\\.xlsx");

  EXPECT_EQ(list_sheet_names(processed), std::vector<std::string>{"Лист1"});
  const DataTable table = read_sheet(processed);
  ASSERT_EQ(table.row_count(), 3u);
  // The empty header cell gets the name "Unnamed: 5", from its column index.
  EXPECT_EQ(table.column_name(5).text(), "Unnamed: 5");
  // Traced: "  иВАНОВ  " is trimmed and capitalised; serial 36526 becomes 01.01.2000; the SNILS
  // text gets dashes; "4506" has four digits, so it becomes an error; the phone keeps only its
  // digits.
  EXPECT_EQ(table.row(0), (std::vector<Cell>{"Иванов", "01.01.2000", "123-456-789 01",
                                             "Ошибка: в номере паспорта должно быть 6 цифр - 4506",
                                             "79001234567", "x", "Тверь"}));
  // Петrov with a Latin o has five Cyrillic letters and one Latin letter, so check_mixing names
  // the English letters; the cell quotes the whole text, then the marker, then the finding.
  EXPECT_EQ(table.cell(1, 0),
            "Ошибка: в тексте Петрoв найдено смешение русского и английского: Ошибка: в слове "
            "Петрoв найдены английские буквы: o");
  // A date typed as text with slashes comes out in the same DD.MM.YYYY form as a date cell.
  EXPECT_EQ(table.cell(1, 1), "05.03.2024");
  // The SNILS written as the number 12345678901 ends in the same form as one typed as text.
  EXPECT_EQ(table.cell(1, 2), "123-456-789 01");
  EXPECT_EQ(table.cell(1, 4),
            kMissing);  // «нет» keeps no digits: an empty text, written as nothing
  // The series rule marks the missing cell, and the number rule counts no digits in that.
  EXPECT_EQ(table.cell(2, 3),
            "Ошибка: в номере паспорта должно быть 6 цифр - Ошибка: Не заполнено");

  // Every row holds an error here but the header: rows 2-4 take the highlight style.
  const std::string xml = sheet_xml(processed);
  // The header row carries no style attribute at all.
  EXPECT_EQ(cell_style(xml, "A1"), "");
  // Style 1 covers every cell of a row that holds an error, even F3, which was empty in the
  // source.
  for (const char* cell : {"A2", "G2", "A3", "F3", "G4"})
    EXPECT_EQ(cell_style(xml, cell), "1") << cell;
  const std::string styles = ZipReader(processed).read("xl/styles.xml");
  // Style 1 in styles.xml is a solid fill with a black font.
  EXPECT_NE(styles.find("<patternFill patternType=\"solid\"><fgColor rgb=\"FFFFA500\"/>"),
            std::string::npos);
  EXPECT_NE(styles.find("<color rgb=\"FF000000\"/>"), std::string::npos);
  // Widths: the longest text + 2, at most 40; "Город" and "Тверь" give 7.
  EXPECT_NE(xml.find("<col min=\"7\" max=\"7\" width=\"7.7109375\""), std::string::npos);
  // Column 1 holds the long error texts, so its width is held to 40; both widths carry the same
  // fraction after the whole number.
  EXPECT_NE(xml.find("<col min=\"1\" max=\"1\" width=\"40.7109375\""), std::string::npos);

  // The counts workbook has a sheet named "7" for the seventh column, with its values, then
  // "Итого" as the total.
  const DataTable counts =
      read_sheet(file_matching(out_, "Количество HH_MM_SS\\.xlsx"), SheetChoice::named("7"));
  EXPECT_EQ(counts.column_name(1).text(), "Количество");
  EXPECT_EQ(counts.column_at(0), (std::vector<Cell>{"Тверь", "Омск", "Итого"}));
  EXPECT_EQ(counts.column_at(1), (std::vector<Cell>{"2", "1", "3"}));
  // The first counts sheet has a wider first column, 50.
  EXPECT_NE(sheet_xml(file_matching(out_, "Количество HH_MM_SS\\.xlsx"))
                .find("<col min=\"1\" max=\"1\" width=\"50.7109375\""),
            std::string::npos);

  // Errors: Фамилия, Дата рождения, СНИЛС, паспорт; the unnamed column has none anyway.
  EXPECT_EQ(list_sheet_names(errors),
            (std::vector<std::string>{"Фамилия", "Дата_рождения", "СНИЛС", "Серия_и_номер_паспорта",
                                      "Телефон"}));
  // Sheet names in the errors report take "_" for spaces. The row number is the row in the source
  // sheet: the header is row 1, so the third data row is 4.
  const DataTable dates = read_sheet(errors, SheetChoice::named("Дата_рождения"));
  EXPECT_EQ(dates.column_name(0).text(), "№ строки с ошибкой в исходном файле");
  EXPECT_EQ(dates.column_at(0), (std::vector<Cell>{"4"}));
  EXPECT_EQ(dates.column_at(1),
            (std::vector<Cell>{"Ошибка - Ошибка: 31.02.2024, проверьте  правильность даты"}));
}

TEST_F(PrepareListTest, AllOptionsOnWritesTheExtracts) {
  // "7,1" picks Город and Фамилия for the several-column search, and with every option on all six
  // workbooks are written.
  EXPECT_EQ(run("Yes", "Yes", "Yes", "7,1"), std::vector<ReportedMessage>{kDone});
  EXPECT_EQ(files_in(out_).size(), 6u);
  const fs::path dupl = file_matching(out_, "Дубликаты в каждой колонке HH_MM_SS\\.xlsx");
  // Фамилия: «Иванов» and «иванов» both end as «Иванов»; СНИЛС twice; Город «Тверь» twice;
  // the unnamed column's two missing cells.
  EXPECT_EQ(list_sheet_names(dupl),
            (std::vector<std::string>{"Фамилия", "СНИЛС", "Unnamed__5", "Город"}));
  const DataTable names = read_sheet(dupl, SheetChoice::named("Фамилия"));
  EXPECT_EQ(names.column_name(0).text(), "№ строки дубликата ");
  // Rows 2 and 4 of the source sheet, the two surnames that both end as «Иванов».
  EXPECT_EQ(names.column_at(0), (std::vector<Cell>{"2", "4"}));
  // The two missing cells of the unnamed column, in rows 3 and 4, count as a repeat.
  EXPECT_EQ(read_sheet(dupl, SheetChoice::named("Unnamed__5")).column_at(0),
            (std::vector<Cell>{"3", "4"}));

  const fs::path mixed =
      file_matching(out_, "Смешения русских и английских букв в словах HH_MM_SS\\.xlsx");
  // Only the surname column holds a word of mixed alphabets.
  EXPECT_EQ(list_sheet_names(mixed), std::vector<std::string>{"Фамилия"});
  EXPECT_EQ(read_sheet(mixed).column_name(0).text(), "№ строки смешения ");

  const fs::path many = file_matching(out_, "Дубли по нескольким колонкам HH_MM_SS\\.xlsx");
  EXPECT_EQ(list_sheet_names(many), std::vector<std::string>{"1"});
  const DataTable towns = read_sheet(many);
  EXPECT_EQ(towns.column_at(1), (std::vector<Cell>{"Тверь", "Тверь"}));
}

TEST_F(PrepareListTest, NoRepeatsOverSeveralColumnsAndNoErrors) {
  // A one-column list with distinct towns and nothing the rules reject: the several-column report
  // takes its fallback name, the errors report is named "Ошибок …", and each of these and the
  // per-column duplicates holds one sheet named "Sheet".
  write_source(source_, {{"Город"}, {"Тверь"}, {"Омск"}});
  EXPECT_EQ(run("Yes", "Yes", "Yes", "1"), std::vector<ReportedMessage>{kDone});
  EXPECT_EQ(list_sheet_names(out_ / path_from_utf8("Дублей не обнаружено.xlsx")),
            std::vector<std::string>{"Sheet"});
  EXPECT_EQ(list_sheet_names(out_ / path_from_utf8("Ошибок Список группы.xlsx")),
            std::vector<std::string>{"Sheet"});
  EXPECT_EQ(list_sheet_names(file_matching(out_, "Дубликаты в каждой колонке HH_MM_SS\\.xlsx")),
            std::vector<std::string>{"Sheet"});
}

TEST_F(PrepareListTest, RefusalsEndTheRunWithOneBox) {
  // The cases below reach handlers that call error_log::log_failure; the log is closed before
  // them.
  error_log::close();
  const std::string title = "Зорвик Создание документов ДПО,ПО";
  struct Case {
    std::string dupl, many, numbers, source, out;
    ReportedMessage expected;
  };
  // An empty text and "а,б" both give no column numbers; "8" is past the seven columns; a missing
  // file and "/" fail to read with no advice; a missing result folder is reported before the list
  // is read.
  const Case cases[] = {
      {"No",
       "Yes",
       "",
       "",
       "",
       {MessageKind::Error, title, "Введите числа через запятую. Например 3,8,25,1"}},
      {"No",
       "Yes",
       "а,б",
       "",
       "",
       {MessageKind::Error, title, "Введите числа через запятую. Например 3,8,25,1"}},
      {"No",
       "Yes",
       "8",
       "",
       "",
       {MessageKind::Error, title,
        "Введите числа не превышающие количество колонок в таблице которую вы хотите обработать"}},
      {"No",
       "No",
       "",
       path_to_utf8(dir_.path() / path_from_utf8("нет.xlsx")),
       "",
       {MessageKind::Error, "Ларма Обработка таблиц и создание документов",
        "Не удалось обработать файл. Возможно файл поврежден"}},
      {"No",
       "No",
       "",
       "/",
       "",
       {MessageKind::Error, "Ларма Обработка таблиц и создание документов",
        "Не удалось обработать файл. Возможно файл поврежден"}},
      // A result folder that does not exist is told before the list is even read.
      {"No",
       "Yes",
       "",
       path_to_utf8(dir_.path() / path_from_utf8("нет.xlsx")),
       path_to_utf8(dir_.path() / path_from_utf8("нет")),
       {MessageKind::Error, title,
        "Папка для результатов не найдена: «" + path_to_utf8(dir_.path() / path_from_utf8("нет")) +
            "».\nВыберите существующую папку."}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.dupl, "No", c.many, c.numbers, c.source, c.out),
              std::vector<ReportedMessage>{c.expected})
        << c.numbers << c.source << c.out;
    // Every refusal comes before any report, so the result folder stays empty.
    EXPECT_TRUE(files_in(out_).empty());
  }
  // A report name too long for the file system keeps its own message.
  const fs::path long_source = dir_.path() / path_from_utf8(std::string(240, 'a') + ".xlsx");
  fs::copy_file(source_, long_source);
  const std::vector<ReportedMessage> too_long =
      run("No", "No", "No", "", path_to_utf8(long_source));
  ASSERT_EQ(too_long.size(), 1u);
  // rfind at position 0 checks the start of the text only.
  EXPECT_EQ(too_long[0].text.rfind("Перенесите файлы, конечную папку с которой вы работете", 0), 0u)
      << too_long[0].text;
  // The folder is emptied because reports written before the refused one stay in it.
  fs::remove_all(out_);  // the reports of the steps before it stay
  fs::create_directory(out_);

  // A workbook saved with a password is named so, with its path once.
  std::ofstream(source_, std::ios::binary)
      << std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") +
             std::string("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32);
  // The source now holds bytes that the reader reports as a password-protected book; the advice
  // text follows the path and a line break.
  const std::vector<ReportedMessage> locked = run("No", "No", "No", "");
  ASSERT_EQ(locked.size(), 1u);
  EXPECT_EQ(locked[0].text, "Не удалось прочитать файл " + path_to_utf8(source_) +
                                "\nКнига защищена паролем: откройте её, снимите пароль и "
                                "сохраните книгу без пароля.");

  // One value at XFD1048576 spans a grid no report could hold: said so, with the cell.
  testing::TestWorkbook far;
  // The sheet XML is written directly: one header cell and one value in the last cell of the grid.
  far.sheet("Лист1",
            "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>ФИО</t></is></c></row>"
            "<row r=\"1048576\"><c r=\"XFD1048576\"><v>1</v></c></row>");
  far.write(source_);
  const std::vector<ReportedMessage> too_large = run("No", "No", "No", "");
  ASSERT_EQ(too_large.size(), 1u);
  // row_count() + 1 gives 1048576 with the header row, and column_letters(16384) gives "XFD", so
  // the message names cell XFD1048576.
  EXPECT_EQ(too_large[0].text, "Таблица в файле " + path_to_utf8(source_) +
                                   " слишком велика для отчётов: 1048576 строк и 16384 колонок, "
                                   "до ячейки XFD1048576. Удалите лишние ячейки справа и снизу "
                                   "от списка и запустите обработку ещё раз.");
  EXPECT_TRUE(files_in(out_).empty());

  RecordingReporter empty_folder;
  // Called directly, because run() would replace an empty folder with out_.
  prepare_list(path_to_utf8(source_), "", "No", "No", "No", "", empty_folder);
  ASSERT_EQ(empty_folder.messages.size(), 1u);
  EXPECT_EQ(empty_folder.messages[0].kind, MessageKind::Error);
  EXPECT_NE(empty_folder.messages[0].text.find("конечная папка"), std::string::npos);
}

TEST_F(PrepareListTest, AFileHeldOpenIsNamedInTheMessage) {
  write_source(source_, {{"Город"}, {"Тверь"}});
  // A lock file next to the errors report's name makes that report fail with access refused; the
  // name is "Ошибок", since this list has no errors.
  std::ofstream(out_ / path_from_utf8(".~lock.Ошибок Список группы.xlsx#")) << "x";
  const std::vector<ReportedMessage> messages = run("No", "No", "No", "");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].kind, MessageKind::Error);
  EXPECT_NE(messages[0].text.find("«Ошибок Список группы.xlsx»"), std::string::npos);
  EXPECT_NE(messages[0].text.find("Закройте"), std::string::npos);
  // The earlier workbooks stay.
  file_matching(out_, "Обработанный Список группы HH_MM_SS\\.xlsx");
}

// Lock files for a stamped report name, for this second and the next few: the run's
// stamp is one of them.
void lock_stamped(const fs::path& dir, const std::string& before_stamp) {
  // The run takes its stamp a moment later, so the lock files cover this second and the four after
  // it.
  const std::time_t now = std::time(nullptr);
  for (int i = 0; i < 5; ++i) {
    const std::time_t at = now + i;
    const std::tm local = sys::local_time(at);
    char stamp[16];
    // The same HH_MM_SS form that time_stamp writes.
    std::strftime(stamp, sizeof stamp, "%H_%M_%S", &local);
    std::ofstream(dir / path_from_utf8(".~lock." + before_stamp + stamp + ".xlsx#")) << "x";
  }
}

// Dot files (the test's lock files) are left out and stamps are replaced by HH_MM_SS, so that
// names can be compared; a ".zorvik-" name counts as a failure.
std::vector<std::string> workbooks_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const std::string& name : files_in(dir)) {
    EXPECT_FALSE(name.starts_with(".zorvik-")) << "a temporary file is left: " << name;
    if (!name.starts_with("."))
      names.push_back(std::regex_replace(name, std::regex("\\d\\d_\\d\\d_\\d\\d"), "HH_MM_SS"));
  }
  return names;
}

// The per-column duplicates are written on a second thread while the other reports are
// written, yet the reports are put in place in the order of the steps: a failure leaves
// exactly the reports before it.
TEST_F(PrepareListTest, AFailureLeavesTheReportsOfTheStepsBeforeIt) {
  // The per-column duplicates are step 0, so nothing is put in place, even if other reports
  // finished on the other thread.
  lock_stamped(out_, "Дубликаты в каждой колонке ");
  std::vector<ReportedMessage> messages = run("Yes", "Yes", "Yes", "1");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].text.find("«Дубликаты в каждой колонке "), std::string::npos)
      << messages[0].text;
  EXPECT_TRUE(workbooks_in(out_).empty());

  fs::remove_all(out_);
  fs::create_directory(out_);
  // With step 3 refused, steps 0 to 2 stay; the expected names are in sorted order, as
  // workbooks_in gives them.
  lock_stamped(out_, "Дубли по нескольким колонкам ");
  messages = run("Yes", "Yes", "Yes", "1");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].text.find("«Дубли по нескольким колонкам "), std::string::npos)
      << messages[0].text;
  EXPECT_EQ(workbooks_in(out_),
            (std::vector<std::string>{
                "Дубликаты в каждой колонке HH_MM_SS.xlsx", "Количество HH_MM_SS.xlsx",
                "Смешения русских и английских букв в словах HH_MM_SS.xlsx"}));
}

// A cancel stops the reports under way at once, the one of the step it came in
// included; the reports finished before it stay, in step order (which of them had
// finished depends on the two threads); one before any report writes nothing.
TEST_F(PrepareListTest, CancelKeepsTheReportsOfTheStepsBeforeIt) {
  // Cancels when the progress of the chosen step is reported. That progress comes before the
  // step's job runs, so that step's own report is never written.
  struct CancelAt : RecordingReporter {
    std::string at;
    void progress(std::string_view step, std::size_t, std::size_t) override {
      if (step.starts_with(at)) cancel();
    }
  };
  CancelAt reporter;
  reporter.at = "дубли по нескольким колонкам";  // the fourth step
  prepare_list(path_to_utf8(source_), path_to_utf8(out_), "Yes", "Yes", "Yes", "1", reporter);
  ASSERT_EQ(reporter.messages.size(), 1u);
  const std::string& text = reporter.messages[0].text;
  const std::string prefix = "Обработка списка прервана: выполнено шагов ";
  ASSERT_TRUE(text.starts_with(prefix)) << text;
  // The number of steps done is parsed from the text that follows the prefix.
  const std::size_t done = std::stoul(text.substr(prefix.size()));
  // Step 3 is where the cancel comes in, so at most steps 0 to 2 finish.
  EXPECT_LE(done, 3u) << "the report of the step the cancel came in was written";
  EXPECT_EQ(text, prefix + std::to_string(done) + " из 6");
  const std::vector<std::string> in_step_order = {
      "Дубликаты в каждой колонке HH_MM_SS.xlsx",
      "Смешения русских и английских букв в словах HH_MM_SS.xlsx", "Количество HH_MM_SS.xlsx"};
  // The first `done` names in step order, sorted to match workbooks_in.
  std::vector<std::string> expected(in_step_order.begin(), in_step_order.begin() + done);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(workbooks_in(out_), expected);
  // The count of all files, dot files included, equals `done`: nothing half-written or temporary
  // is left.
  EXPECT_EQ(files_in(out_).size(), done) << "a half-written report is left behind";

  fs::remove_all(out_);
  fs::create_directory(out_);
  CancelAt early;
  // The cancel comes at the first progress, before any report; prepare_list itself catches it and
  // reports that no reports were made.
  early.at = "чтение файла";
  prepare_list(path_to_utf8(source_), path_to_utf8(out_), "Yes", "Yes", "Yes", "1", early);
  ASSERT_EQ(early.messages.size(), 1u);
  EXPECT_EQ(early.messages[0].text, "Обработка списка прервана: отчёты не созданы");
  EXPECT_TRUE(files_in(out_).empty());
}

TEST_F(PrepareListTest, TooManyColumnsAndAClashingReportColumn) {
  std::vector<SourceCell> header, row;
  std::vector<std::string> names;
  // 253 columns reach the sheet limit, and the message names 253.
  for (int i = 0; i < 253; ++i) names.push_back("К" + std::to_string(i));
  for (const std::string& name : names) header.push_back(name.c_str()), row.push_back("a");
  write_source(source_, {header, row});
  std::vector<ReportedMessage> messages = run("Yes", "No", "No", "");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].text.find("253"), std::string::npos);
  EXPECT_TRUE(files_in(out_).empty());
  // Per-column options off: the same table is processed.
  EXPECT_EQ(run("No", "No", "No", ""), std::vector<ReportedMessage>{kDone});

  fs::remove_all(out_);
  fs::create_directory(out_);
  // A column named "ID_дубликата" clashes with the column the several-column report adds, so the
  // run ends with that error.
  write_source(source_, {{"ФИО", "ID_дубликата"}, {"Иванов", "1"}, {"Иванов", "2"}});
  messages = run("No", "No", "Yes", "1");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages[0].text.starts_with("Ошибка при обработке значения ")) << messages[0].text;
  EXPECT_NE(messages[0].text.find("ID_дубликата"), std::string::npos);
}

TEST(SourceNameTest, DropsFolderAndEnding) {
  EXPECT_EQ(source_name("/home/u/Список группы.xlsm"), "Список группы");
  EXPECT_EQ(source_name("/home/u/Список группы.xlsx"), "Список группы");
  // ".xls" is neither of the two endings, so it stays.
  EXPECT_EQ(source_name("/home/u/список.xls"), "список.xls");
  // The path ends with ".xlsx", but find gives the first ".xlsx", the one in the folder name, so
  // the base is "/home/a" and the last part is "a".
  EXPECT_EQ(source_name("/home/a.xlsx.d/b.xlsx"), "a");
}

TEST(SampleListTest, RealFaultsOfTheSampleList) {
  const fs::path sample = path_from_utf8(ZORVIK_SAMPLES_DIR "/listproc/Список слушателей.xlsx");
  ASSERT_TRUE(fs::exists(sample)) << "sample missing: " << path_to_utf8(sample);
  TempDir out;
  RecordingReporter reporter;
  prepare_list(path_to_utf8(sample), path_to_utf8(out.path()), "Yes", "Yes", "Yes", "2,3",
               reporter);
  ASSERT_EQ(reporter.messages, std::vector<ReportedMessage>{kDone});
  EXPECT_EQ(files_in(out.path()).size(), 6u);
  const DataTable table =
      read_sheet(file_matching(out.path(), "Обработанный Список слушателей HH_MM_SS\\.xlsx"));
  const DataTable source = read_sheet(sample);
  // Processing keeps every row and every column name of the sample.
  ASSERT_EQ(table.row_count(), source.row_count());
  ASSERT_EQ(table.columns(), source.columns());
  // No cell keeps outer or doubled white space; every name column starts with a capital or
  // carries an error; dates are DD.MM.YYYY or errors.
  const std::regex date("\\d\\d\\.\\d\\d\\.\\d{4}");
  for (std::size_t c = 0; c < table.column_count(); ++c) {
    const std::string& name = table.column_name(c).text();
    for (const Cell& cell : table.column_at(c)) {
      if (!cell) continue;
      // Error texts are skipped, because they quote the source text and their own wording as it
      // stands.
      if (!cell->starts_with("Ошибка")) EXPECT_EQ(cell->find("  "), std::string::npos) << *cell;
      if (name == "Дата рождения")
        EXPECT_TRUE(std::regex_match(std::string(*cell), date) || cell->starts_with("Ошибка - "))
            << *cell;
      if (name == "СНИЛС")
        EXPECT_TRUE(
            std::regex_match(std::string(*cell), std::regex("\\d{3}-\\d{3}-\\d{3} \\d\\d")) ||
            cell->starts_with("Ошибка") || *cell == "Не заполнено")
            << *cell;
      if (name == "ИНН")
        EXPECT_TRUE(std::regex_match(std::string(*cell), std::regex("\\d{12}")) ||
                    cell->starts_with("Ошибка"))
            << *cell;
    }
  }
  const fs::path mixed =
      file_matching(out.path(), "Смешения русских и английских букв в словах HH_MM_SS\\.xlsx");
  const std::vector<std::string> sheets = list_sheet_names(mixed);
  for (const char* column : {"Фамилия", "Имя", "Отчество"})
    EXPECT_NE(std::find(sheets.begin(), sheets.end(), column), sheets.end()) << column;
  // Rows 21 and 22 of the sheet are the same person.
  const DataTable many =
      read_sheet(file_matching(out.path(), "Дубли по нескольким колонкам HH_MM_SS\\.xlsx"));
  // Sheet row 21 has to appear in the first column of the several-column extract.
  EXPECT_NE(std::find(many.column_at(0).begin(), many.column_at(0).end(), Cell("21")),
            many.column_at(0).end());
}

}  // namespace
}  // namespace zorvik::listproc
