/*
 * Checks create_docs_legal_person end to end. Each test builds a course workbook and a template
 * tree in a scratch folder, runs the function into a result folder with the fixed stamp
 * "10_00_00", and then checks the files below that folder, the reporter's messages and the text of
 * the documents made. LegalKit holds the sheets' rows, so a test can change them before write()
 * puts them on disk. run_legal writes the kit, creates the result folder, runs the function and
 * collects the files, in that order. The refusal cases share one loop that compares each single
 * error message and the files left behind.
 */
#include "legal/create_doc_legal_person.h"

#include <gtest/gtest.h>

#include <functional>

#include "course/course_test_support.h"
#include "course/generate_docs.h"
#include "declension/decl_table.h"
#include "tables/read_sheet.h"

namespace zorvik {
namespace {

using namespace course_testing;

// The description sheet has a caption row, then one parameter name and value per row.
// "Дата_начало" is in the date-and-time form read from workbooks. "Руководитель_подразд" has a
// double inner blank, which the contract expects collapsed to one.
Rows description_rows() {
  return {{"Наименование параметра", "Значение"},
          {"Наименование_программы", "Охрана труда"},
          {"Тип_программы", "Повышение квалификации"},
          {"Вид_документа", "Удостоверение о повышении квалификации"},
          {"Квалификация_профессия_специальность", "Специалист"},
          {"Разряд_класс", "3"},
          {"Разряд_класс_текст", "третий"},
          {"Дата_начало", "2024-12-01 00:00:00"},
          {"Дата_конец", "20.12.2024"},
          {"Объём", "72"},
          {"Руководитель", "Петров Пётр Петрович"},
          {"Руководитель_подразд", "Смирнова  Ольга Ивановна"},
          {"Секретарь", "Кузнецова Мария Павловна"},
          {"Преподаватель", "Орлов Олег Олегович"},
          {"Куратор", "Волкова Вера Викторовна"},
          {"Председатель_АК", "Зайцев Захар Захарович"},
          {"База", "основное общее"},
          {"Аттестация", "зачёт"}};
}

// Two customers of the same name around an empty row, and one with guillemets; one date
// column readable, one holding an unreadable text.
Rows customer_rows() {
  // The header row comes first, and row index 1 is the Иванов customer that later tests edit. The
  // empty row sits between the two «Ромашка» customers.
  return {
      {"Заказчик", "Организация_заказчика", "Должность_заказчика", "Должность_заказчика_род_падеж",
       "Количество_слушателей", "Стоимость_единицы_ЮЛ", "Сумма_договора_кр_ЮЛ",
       "Сумма_договора_полн_ЮЛ", "Реквизиты_ЮЛ", "Дата_договора", "Дата_оплаты"},
      {"Иванов Иван Иванович", "ООО \"Ромашка\"", "директор", "директора", "2", "1000", "2000",
       "две тысячи", "ИНН 1", "2024-11-01", "01.12.2024"},
      {},
      {"Сидорова Анна Петровна", "ООО \"Ромашка\"", "директор", "директора", "1", "1000", "1000",
       "одна тысяча", "ИНН 2", "2024-11-02", "первое декабря"},
      {"Козлов Олег Ильич", "АО «Лютик»", "директор", "директора", "3", "1000", "3000",
       "три тысячи", "ИНН 3", "2024-11-03", ""}};
}

// Everything one run reads. Tests edit these members before run_legal writes them, for example by
// popping the last sheet name or by resizing customers.
struct LegalKit {
  Rows description = description_rows();
  Rows customers = customer_rows();
  Rows students = {{"ФИО"}, {"Иванов Иван Иванович"}};
  // Sheets are written in this order, so popping the back removes "Данные юрлиц", which the
  // refusal tests rely on.
  std::vector<std::string> sheets = {"Описание", "Данные физлиц", "Данные юрлиц"};

  // Writes the workbook and the templates under `dir`. Each sheet gets its rows by name, and any
  // name other than the two matched gets the students list.
  void write(const ScratchFolder& dir) const {
    std::vector<std::pair<std::string, Rows>> book;
    for (const auto& name : sheets)
      book.push_back({name, name == "Описание"       ? description
                            : name == "Данные юрлиц" ? customers
                                                     : students});
    write_workbook(dir / "course.xlsx", book);
    fs::path t = dir / "templates";
    // Fields are joined by '|', so document_text shows each substituted value in order, and an
    // empty one shows as two bars in a row.
    write_template(t / u8path("Общие/Договор раздельный.docx"),
                   {"{{Организация_заказчика}}|{{Заказчик_Родительный_падеж}}|{{Дата_договора}}|"
                    "{{Дата_оплаты}}|{{Руководитель_подразд}}|{{Руководитель_подразд_"
                    "Родительный_падеж}}|{{Руководитель_Родительный_падеж}}|{{Программа_аббр}}"});
    // The order template loops over "Итог" with one paragraph per entry, so its text lists the
    // organisations in row order.
    write_template(t / u8path("Общие/Приказ.docx"),
                   {"{%p for s in Итог %}", "{{s.Организация_заказчика}}", "{%p endfor %}"});
    write_template(t / u8path("Совершеннолетние/Заявление раздельный.docx"), {"{{ФИО}}"});
    // Register templates are never read by this pipeline.
    fs::create_directories(t / u8path("ФИС-ФРДО"));
    for (const char* name : {"Шаблон ФИС-ФРДО ДПО.xlsx", "Шаблон ФИС-ФРДО ПО.xlsx"})
      write_file_atomically(t / u8path("ФИС-ФРДО") / u8path(name), "not a workbook");
  }
};

struct LegalRun {
  RecordingReporter reporter;
  std::set<std::string> files;
};

// Runs with a fixed time stamp so the order's file name is known in advance. The collected file
// set holds paths relative to "result".
LegalRun run_legal(const ScratchFolder& dir, const LegalKit& kit) {
  kit.write(dir);
  fs::create_directories(dir / "result");
  LegalRun run;
  create_docs_legal_person(path_to_utf8(dir / "course.xlsx"), path_to_utf8(dir / "templates"),
                           path_to_utf8(dir / "result"), run.reporter, "10_00_00");
  run.files = files_below(dir / "result");
  return run;
}

// Every customer row gets its own contract, the empty row included, whose name comes out blank.
// Quote marks in the organisation become '_' in the file name, guillemets stay, and a repeated
// name gets "_2". Besides the contracts, only the order and the check workbook are made.
TEST(CreateDocsLegalPersonTest, OneSetPerCustomerNoAgesNoRegister) {
  ScratchFolder dir;
  LegalRun run = run_legal(dir, LegalKit{});
  EXPECT_EQ(run.files, (std::set<std::string>{
                           std::string(declension::kCustomersCheckWorkbook),
                           "Общие/Договор ООО _Ромашка_.docx",
                           "Общие/Договор  .docx",
                           "Общие/Договор ООО _Ромашка__2.docx",
                           "Общие/Договор АО «Лютик».docx",
                           "Общие/Приказ 10_00_00.docx",
                       }));
  // The age folder exists in the result even though no file lands in it. The first message is a
  // warning that names that folder in set notation.
  EXPECT_TRUE(fs::is_directory(dir / "result/Совершеннолетние"));
  ASSERT_EQ(run.reporter.messages.size(), 2u);
  EXPECT_EQ(run.reporter.messages[0].kind, MessageKind::Warning);
  EXPECT_NE(run.reporter.messages[0].text.find("{'Совершеннолетние'}"), std::string::npos);
  EXPECT_EQ(run.reporter.messages[1].text, kDocsDoneMessage);

  fs::path r = dir / "result";
  // Signatory declined; a readable date column in document form, a column with one
  // unreadable text empty throughout; "Руководитель_подразд" as typed, not declined.
  EXPECT_EQ(document_text(r / u8path("Общие/Договор ООО _Ромашка_.docx")),
            "ООО \"Ромашка\"|Иванова Ивана Ивановича|01.11.2024||Смирнова Ольга Ивановна||"
            "Петрова Петра Петровича|ДПП ПК\n");
  // The empty row gives a blank organisation. In place of a declined customer name, it gives the
  // message about the number of words in a full name.
  EXPECT_EQ(document_text(r / u8path("Общие/Договор  .docx")),
            " |Проверьте количество слов в ФИО, должно быть 3 или 2 разделенных пробелами "
            "слова|||Смирнова Ольга Ивановна||Петрова Петра Петровича|ДПП ПК\n");
  // One paragraph per customer row, and the empty row shows as a blank.
  EXPECT_EQ(document_text(r / u8path("Общие/Приказ 10_00_00.docx")),
            "ООО \"Ромашка\"\n \nООО \"Ромашка\"\nАО «Лютик»\n");

  // The check workbook has the customer column plus the named declension columns, and one row per
  // data row: three customers and the empty row make 4.
  DataTable check = read_sheet(r / u8path(std::string(declension::kCustomersCheckWorkbook)));
  EXPECT_EQ(check.column_count(), 1 + declension::kNamedColumnCount);
  EXPECT_EQ(check.column_name(0).text(), "Заказчик");
  EXPECT_EQ(check.row_count(), 4u);
}

// Characters XML forbids in the organisation's name are dropped from the file name, which
// keeps its extension.
TEST(CreateDocsLegalPersonTest, ForbiddenCharactersInNamesAreDropped) {
  ScratchFolder dir;
  LegalKit kit;
  // resize(2) keeps only the header and the first customer, so one contract is expected. Its
  // organisation then gets two control bytes inside.
  kit.customers.resize(2);
  kit.customers[1][1] = "ООО Ромашка\x01\x1f Юг";
  LegalRun run = run_legal(dir, kit);
  EXPECT_EQ(run.files, (std::set<std::string>{std::string(declension::kCustomersCheckWorkbook),
                                              "Общие/Договор ООО Ромашка Юг.docx",
                                              "Общие/Приказ 10_00_00.docx"}));
}

// Each case changes one thing in a fresh kit and expects exactly one error message under the
// course title, then compares the files the refusal leaves behind.
TEST(CreateDocsLegalPersonTest, Refusals) {
  struct Case {
    const char* what;
    std::function<void(LegalKit&)> change;
    std::string message;  // "{workbook}" stands for the workbook's path; "…" for a part
    // Whether the check workbook is the one file left. Only the duplicate-column case gets that
    // far before refusing.
    bool check_workbook_written;
  };
  const Case cases[] = {
      {"missing customers sheet", [](LegalKit& kit) { kit.sheets.pop_back(); },
       "В файле с данными курса не найдены обязательные листы {'Данные юрлиц'}", false},
      {"other caption", [](LegalKit& kit) { kit.description[0][0] = "Параметр"; },
       "…в ячейке A1 должно быть написано \"Наименование параметра\"", false},
      {"customer column missing",
       [](LegalKit& kit) {
         // Index 8 is "Реквизиты_ЮЛ". Only rows long enough are cut, so the empty row is left
         // alone.
         for (auto& row : kit.customers)
           if (row.size() > 8) row.erase(row.begin() + 8);
       },
       "В файле {workbook} не найдены следующие колонки {'Реквизиты_ЮЛ'}", false},
      {"document kind outside its list", [](LegalKit& kit) { kit.description[3][1] = "Справка"; },
       "…Справка", false},
      {"same name on both sheets",
       [](LegalKit& kit) {
         // The header gains a "База" column, which the description sheet also names, and the first
         // customer row gets a value for it.
         kit.customers[0].push_back("База");
         kit.customers[1].push_back("x");
       },
       "На листе с описанием и на листе со списком найдены одинаковые названия колонок "
       "{'База'}\nпереименуйте колонки",
       true},
  };
  for (const auto& c : cases) {
    ScratchFolder dir;
    LegalKit kit;
    c.change(kit);
    LegalRun run = run_legal(dir, kit);
    ASSERT_EQ(run.reporter.messages.size(), 1u) << c.what;
    const auto& message = run.reporter.messages[0];
    EXPECT_EQ(message.kind, MessageKind::Error) << c.what;
    EXPECT_EQ(message.title, kCourseTitle) << c.what;
    std::string expected = c.message;
    // 10 is the length of "{workbook}".
    if (auto at = expected.find("{workbook}"); at != std::string::npos)
      expected.replace(at, 10, path_to_utf8(dir / "course.xlsx"));
    // "…" takes more than one byte in UTF-8, so its byte length is cut off before the substring
    // search.
    if (expected.starts_with("…"))
      EXPECT_NE(message.text.find(expected.substr(std::string("…").size())), std::string::npos)
          << c.what << ": " << message.text;
    else
      EXPECT_EQ(message.text, expected) << c.what;
    std::set<std::string> expected_files;
    if (c.check_workbook_written)
      expected_files.insert(std::string(declension::kCustomersCheckWorkbook));
    EXPECT_EQ(run.files, expected_files) << c.what;
  }
}

// The result folder is checked before the sheets. The kit also lacks the customers sheet, yet the
// only message is about the folder, and the folder is not created.
TEST(CreateDocsLegalPersonTest, AResultFolderThatDoesNotExistIsToldFirst) {
  ScratchFolder dir;
  LegalKit kit;
  kit.sheets.pop_back();  // a missing sheet would be told next
  kit.write(dir);
  const std::string missing = path_to_utf8(dir / "нет");
  RecordingReporter reporter;
  create_docs_legal_person(path_to_utf8(dir / "course.xlsx"), path_to_utf8(dir / "templates"),
                           missing, reporter, "10_00_00");
  ASSERT_EQ(reporter.messages.size(), 1u);
  EXPECT_EQ(reporter.messages[0].title, kCourseTitle);
  EXPECT_EQ(reporter.messages[0].text,
            "Папка для результатов не найдена: «" + missing + "».\nВыберите существующую папку.");
  EXPECT_FALSE(fs::exists(dir / "нет"));
}

TEST(CreateDocsLegalPersonTest, EmptyCustomersSheet) {
  ScratchFolder dir;
  LegalKit kit;
  // resize(1) leaves just the header row.
  kit.customers.resize(1);
  LegalRun run = run_legal(dir, kit);
  std::vector<std::string> texts = texts_of(run.reporter);
  ASSERT_EQ(texts.size(), 3u);  // the age folders' warning first
  EXPECT_EQ(texts[1], kEmptyCustomersMessage);
  EXPECT_EQ(texts[2], kDocsDoneMessage);
  // With no customers the order is still made, and its text is empty.
  EXPECT_EQ(document_text(dir / "result/Общие/Приказ 10_00_00.docx"), "");
}

TEST(CreateDocsLegalPersonTest, SampleKit) {
  // ZORVIK_SAMPLES_DIR comes from the build, and the test stops at once if the sample kit is
  // absent.
  fs::path kit = path_from_utf8(ZORVIK_SAMPLES_DIR) / u8path("course");
  ASSERT_TRUE(fs::exists(kit)) << "sample kit missing: " << path_to_utf8(kit);
  ScratchFolder dir;
  RecordingReporter reporter;
  create_docs_legal_person(path_to_utf8(kit / u8path("Курс повышения квалификации.xlsx")),
                           path_to_utf8(kit / u8path("templates")), path_to_utf8(dir.path()),
                           reporter, "10_00_00");
  ASSERT_FALSE(reporter.has_error()) << reporter.messages.front().text;
  EXPECT_EQ(reporter.messages.back().text, kDocsDoneMessage);
  std::set<std::string> files = files_below(dir.path());
  EXPECT_EQ(files.count(std::string(declension::kCustomersCheckWorkbook)), 1u);
  // The sample's customer gets a certificate whose file name has '_' for its quote marks, like the
  // contracts above.
  EXPECT_EQ(files.count("Общие/Удостоверение ООО _СтройМонтаж_.docx"), 1u);
}

}  // namespace
}  // namespace zorvik
