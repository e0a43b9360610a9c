/*
 * Tests the course-document pipeline from start to finish. Each case builds a course workbook and
 * a template tree in a scratch folder through CourseKit. It then runs create_docs with a fixed
 * date and time stamp through run_course. Finally it compares the recorded messages, the files
 * below the result folder and the text of the rendered documents. Further cases cover refusals,
 * folders and files that cannot be used, cancellation, the disk-full mapping, an empty student
 * sheet, the date and СНИЛС helpers and the sample kit.
 */
#include "course/create_documents.h"

#include <gtest/gtest.h>

#include <functional>

#include "course/course_test_support.h"
#include "course/course_workbook.h"
#include "course/generate_docs.h"
#include "declension/decl_table.h"
#include "tables/read_sheet.h"

namespace zorvik {
namespace {

using namespace course_testing;
using std::chrono::December;

// The day ages are counted on in every run. Someone born 15.03.1990 is 34 on it and is an adult;
// someone born 2010-05-01 is 14 and is a minor.
constexpr Date kChristmas{std::chrono::year(2024), December, std::chrono::day(25)};

// The description sheet is a caption row followed by name/value pairs. The values come in forms
// the pipeline must normalise: the programme name has doubled and trailing spaces and renders as
// "Охрана труда", and the start date "2024-12-01 00:00:00" and the order date "2024-12-01" both
// render as 01.12.2024. An empty row sits among the pairs.
Rows description_rows() {
  return {{"Наименование параметра", "Значение"},
          {"Наименование_программы", "Охрана  труда "},
          {"Тип_программы", "Повышение квалификации"},
          {"Вид_документа", "Удостоверение о повышении квалификации"},
          {"Квалификация_профессия_специальность", "Специалист"},
          {"Разряд_класс", "3"},
          {"Разряд_класс_текст", "третий"},
          {"Дата_начало", "2024-12-01 00:00:00"},
          {"Дата_конец", "20.12.2024"},
          {},
          {"Объём", "72"},
          {"Руководитель", "Петров Пётр Петрович"},
          {"Руководитель_подразд", "Смирнова Ольга Ивановна"},
          {"Секретарь", "Кузнецова Мария Павловна"},
          {"Преподаватель", "Орлов Олег Олегович"},
          {"Куратор", "Волкова Вера Викторовна"},
          {"Председатель_АК", "Зайцев Захар Захарович"},
          {"База", "основное общее"},
          {"Аттестация", "зачёт"},
          {"Дата_приказа", "2024-12-01"},
          {"Номер_приказа", "12-к"}};
}

// Three students, with an empty row before the last. An adult has 11 bare СНИЛС digits. A minor
// has a grouped СНИЛС and a representative. The third has no birth date and only 10 digits, so he
// lands in neither age folder. A "Дата выдачи" column with a space stands beside "Дата_выдачи".
Rows student_rows() {
  return {{"ФИО", "Номер_удостоверения", "Рег_номер", "Дата_рождения", "Пол", "СНИЛС",
           "Дата_выдачи", "ФИО_представителя", "Дата выдачи"},
          {"Иванов Иван Иванович", "001", "1", "15.03.1990", "муж", "12345678901", "20.12.2024", "",
           "2024-12-20"},
          {"Петрова Анна Сергеевна", "002", "2", "2010-05-01", "Ж", "123-456-789 01", "20.12.2024",
           "Петров Сергей Иванович", ""},
          {},
          {"Сидоров Пётр Ильич", "003", "3", "", "м", "1234567890", "20.12.2024", "", ""}};
}

// The customer sheet holds only its caption; it is required to exist but is not used for
// individuals.
Rows customer_rows() {
  return {{"Заказчик"}};
}

// Everything a run reads. Tests edit the fields before write(): `sheets` decides which sheets the
// workbook has, and `register_templates` decides whether the two register template workbooks
// exist.
struct CourseKit {
  Rows description = description_rows();
  Rows students = student_rows();
  std::vector<std::string> sheets = {"Описание", "Данные физлиц", "Данные юрлиц"};
  bool register_templates = true;

  // Writes course.xlsx and a template tree with a per-person certificate and a summary order in
  // Общие, a per-person application in Совершеннолетние and a per-person consent in
  // Несовершеннолетние.
  void write(const ScratchFolder& dir) const {
    std::vector<std::pair<std::string, Rows>> book;
    for (const auto& name : sheets)
      book.push_back({name, name == "Описание"        ? description
                            : name == "Данные физлиц" ? students
                                                      : customer_rows()});
    write_workbook(dir / "course.xlsx", book);
    fs::path t = dir / "templates";
    // The placeholders are joined by "|", so document_text shows every rendered value in order.
    // This makes a missing or wrongly converted value visible in a single comparison.
    write_template(
        t / u8path("Общие/Удостоверение раздельный.docx"),
        {"{{ФИО}}|{{СНИЛС}}|{{Пол}}|{{Дата_рождения}}|{{Руководитель_Родительный_падеж}}|"
         "{{Дата_приказа}}|{{Номер_приказа}}|{{Программа_аббр}}|{{Дательный_падеж}}|"
         "{{Наименование_программы}}|{{Текущий_возраст}}"});
    // The order loops over Итог, the list of every student's context, and writes one paragraph per
    // student.
    write_template(t / u8path("Общие/Приказ.docx"),
                   {"{{Дата_начало}}", "{%p for s in Итог %}", "{{s.ФИО}}", "{%p endfor %}"});
    write_template(t / u8path("Совершеннолетние/Заявление раздельный.docx"),
                   {"{{ФИО}}|{{СНИЛС}}|{{Пол}}|{{Текущий_возраст}}"});
    write_template(t / u8path("Несовершеннолетние/Согласие раздельный.docx"),
                   {"{{ФИО}}|{{ФИО_представителя_Родительный_падеж}}|{{Текущий_возраст}}"});
    // Each register template is one sheet of 38 captioned columns. For this programme type only
    // the ДПО register is expected among the results.
    if (register_templates) {
      for (const char* kind : {"ДПО", "ПО"}) {
        xlsx::WorkbookWriter register_book;
        auto& sheet = register_book.add_sheet("Шаблон");
        for (std::uint32_t c = 0; c < 38; ++c) sheet.write_text(0, c, "Поле " + std::to_string(c));
        fs::create_directories(t / u8path("ФИС-ФРДО"));
        register_book.save(t / u8path(std::string("ФИС-ФРДО/Шаблон ФИС-ФРДО ") + kind + ".xlsx"));
      }
    }
  }
};

// The messages recorded in one run, and the paths of the files written relative to the result
// folder.
struct CourseRun {
  RecordingReporter reporter;
  std::set<std::string> files;
};

// Writes the kit, creates the result folder (which may lie inside the templates) and runs with the
// stamp "10_00_00", so the time-stamped file names are predictable.
CourseRun run_course(const ScratchFolder& dir, const CourseKit& kit,
                     std::string result = "result") {
  kit.write(dir);
  fs::create_directories(dir / result);
  CourseRun run;
  create_docs(path_to_utf8(dir / "course.xlsx"), path_to_utf8(dir / "templates"),
              path_to_utf8(dir / result), kChristmas, run.reporter, "10_00_00");
  run.files = files_below(dir / result);
  return run;
}

TEST(CreateDocsTest, WritesCheckWorkbookRegisterAndDocuments) {
  ScratchFolder dir;
  CourseRun run = run_course(dir, CourseKit{});
  // Сидоров, having no birth date, gets only the certificate. No combined file appears because no
  // template name contains "общий". The check workbook is the only file at the top level.
  EXPECT_EQ(run.files, (std::set<std::string>{
                           std::string(declension::kStudentsCheckWorkbook),
                           "ФИС-ФРДО/ФИС-ФРДО ДПО 10_00_00.xlsx",
                           "Общие/Удостоверение Иванов Иван Иванович.docx",
                           "Общие/Удостоверение Петрова Анна Сергеевна.docx",
                           "Общие/Удостоверение Сидоров Пётр Ильич.docx",
                           "Общие/Приказ 10_00_00.docx",
                           "Совершеннолетние/Заявление Иванов Иван Иванович.docx",
                           "Несовершеннолетние/Согласие Петрова Анна Сергеевна.docx",
                       }));
  ASSERT_EQ(texts_of(run.reporter), (std::vector<std::string>{std::string(kDocsDoneMessage)}));

  fs::path r = dir / "result";
  // Ordinary folders: СНИЛС grouped, sex as the register writes it, dates in document
  // form, the staff declined, values normalised, no age.
  EXPECT_EQ(document_text(r / u8path("Общие/Удостоверение Иванов Иван Иванович.docx")),
            "Иванов Иван Иванович|123-456-789 01|Муж|15.03.1990|Петрова Петра Петровича|"
            "01.12.2024|12-к|ДПП ПК|Иванову Ивану Ивановичу|Охрана труда|\n");
  // A 10-digit СНИЛС renders as the wrong-value text, and the missing birth date renders as an
  // empty field.
  EXPECT_EQ(document_text(r / u8path("Общие/Удостоверение Сидоров Пётр Ильич.docx")),
            "Сидоров Пётр Ильич|Неправильное значение!В СНИЛС физического лица должно быть 11 "
            "цифр - 1234567890 -10 цифр|Муж||Петрова Петра Петровича|01.12.2024|12-к|ДПП ПК|"
            "Сидорову Петру Ильичу|Охрана труда|\n");
  // The summary order is rendered once for all students, in sheet order.
  EXPECT_EQ(document_text(r / u8path("Общие/Приказ 10_00_00.docx")),
            "01.12.2024\nИванов Иван Иванович\nПетрова Анна Сергеевна\nСидоров Пётр Ильич\n");
  // Adults and minors keep СНИЛС and sex as read and get their age.
  EXPECT_EQ(document_text(r / u8path("Совершеннолетние/Заявление Иванов Иван Иванович.docx")),
            "Иванов Иван Иванович|12345678901|муж|34\n");
  // The representative's name arrives in the genitive, and 14 makes Петрова a minor.
  EXPECT_EQ(document_text(r / u8path("Несовершеннолетние/Согласие Петрова Анна Сергеевна.docx")),
            "Петрова Анна Сергеевна|Петрова Сергея Ивановича|14\n");
}

// Each case changes the kit and expects exactly one error titled kCourseTitle. Every refusal comes
// before the check workbook except the duplicate-name case, which comes after it and shows that
// the file stays.
TEST(CreateDocsTest, RefusalsBeforeAndAfterTheCheckWorkbook) {
  struct Case {
    const char* what;
    std::function<void(CourseKit&)> change;
    std::string message;  // the whole text, or its start when it ends in "…"
    bool check_workbook_written;
  };
  // Builds a change that overwrites the value of every description row whose first cell is `name`.
  auto set_value = [](const std::string& name, const std::string& value) {
    return [=](CourseKit& kit) {
      for (auto& row : kit.description)
        if (!row.empty() && row[0] == name) row[1] = value;
    };
  };
  // "{workbook}" in a message is replaced by the workbook path. A message starting with "…" only
  // has to appear somewhere in the text, since its full form also quotes the type's list.
  const Case cases[] = {
      {"missing sheet", [](CourseKit& kit) { kit.sheets.pop_back(); },
       "В файле с данными курса не найдены обязательные листы {'Данные юрлиц'}", false},
      {"name with a trailing space", [](CourseKit& kit) { kit.description[7][0] = "Дата_начало "; },
       "В файле {workbook} не найдены следующие колонки {'Дата_начало'}", false},
      {"no caption row", [](CourseKit& kit) { kit.description.erase(kit.description.begin()); },
       "В файле {workbook} не найдены следующие колонки {'Наименование_программы'}", false},
      {"main value empty", set_value("Вид_документа", ""), std::string(kNotFillMainValueMessage),
       false},
      {"type outside its list", set_value("Тип_программы", "Повышение квалификаци"),
       "…Повышение квалификаци", false},
      {"student column missing",
       [](CourseKit& kit) {
         // Drops the sixth column (СНИЛС) from the caption and from every row; the empty row is
         // too short to be touched.
         for (auto& row : kit.students)
           if (row.size() > 5) row.erase(row.begin() + 5);
       },
       "В файле {workbook} не найдены следующие колонки {'СНИЛС'}", false},
      {"same name on both sheets",
       [](CourseKit& kit) {
         // Gives the student sheet a column named like a description entry, with a value only in
         // the first student's row.
         kit.students[0].push_back("Руководитель");
         kit.students[1].push_back("x");
       },
       "На листе с описанием и на листе со списком найдены одинаковые названия колонок "
       "{'Руководитель'}\nпереименуйте колонки",
       true},
  };
  // A fresh scratch folder and kit per case, so no file from one case can be counted in another.
  for (const auto& c : cases) {
    ScratchFolder dir;
    CourseKit kit;
    c.change(kit);
    CourseRun run = run_course(dir, kit);
    ASSERT_EQ(run.reporter.messages.size(), 1u) << c.what;
    const auto& message = run.reporter.messages[0];
    EXPECT_EQ(message.kind, MessageKind::Error) << c.what;
    EXPECT_EQ(message.title, kCourseTitle) << c.what;
    std::string expected = c.message;
    // 10 is the length of "{workbook}".
    if (auto at = expected.find("{workbook}"); at != std::string::npos)
      expected.replace(at, 10, path_to_utf8(dir / "course.xlsx"));
    // "…" is several bytes in UTF-8, so its byte length is taken from a string rather than assumed
    // to be 1.
    if (expected.starts_with("…"))
      EXPECT_NE(message.text.find(expected.substr(std::string("…").size())), std::string::npos)
          << c.what << ": " << message.text;
    else
      EXPECT_EQ(message.text, expected) << c.what;
    std::set<std::string> expected_files;
    if (c.check_workbook_written)
      expected_files.insert(std::string(declension::kStudentsCheckWorkbook));
    EXPECT_EQ(run.files, expected_files) << c.what;
  }
}

TEST(CreateDocsTest, FoldersAndFilesThatCannotServe) {
  {  // result folder inside the template folder, or the same text
    ScratchFolder dir;
    CourseKit kit;
    // The result folder lies inside templates/Общие, so the run is refused before anything is
    // written.
    CourseRun inside = run_course(dir, kit, "templates/Общие/out");
    EXPECT_NE(inside.reporter.messages.at(0).text.find(
                  "Конечная папка находится внутри папки с шаблонами"),
              std::string::npos);
    EXPECT_TRUE(inside.files.empty());
    RecordingReporter same;
    // Two empty folder texts count as the same folder.
    create_docs(path_to_utf8(dir / "course.xlsx"), "", "", kChristmas, same);
    EXPECT_NE(same.messages.at(0).text.find("Выбрана одна и та же папка"), std::string::npos);
  }
  {  // a result folder that does not exist: told before the workbook is read
    ScratchFolder dir;
    CourseKit{}.write(dir);
    // The workbook is made unreadable, so the expected single folder message proves the result
    // folder is checked before the workbook is read.
    write_file_atomically(dir / "course.xlsx", "not a workbook");
    const std::string missing = path_to_utf8(dir / "нет");
    RecordingReporter reporter;
    create_docs(path_to_utf8(dir / "course.xlsx"), path_to_utf8(dir / "templates"), missing,
                kChristmas, reporter);
    EXPECT_EQ(texts_of(reporter),
              (std::vector<std::string>{"Папка для результатов не найдена: «" + missing +
                                        "».\nВыберите существующую папку."}));
    // A missing result folder is reported, never created.
    EXPECT_FALSE(fs::exists(dir / "нет"));
  }
  {  // a workbook that is no workbook
    ScratchFolder dir;
    CourseKit{}.write(dir);
    write_file_atomically(dir / "course.xlsx", "not a workbook");
    RecordingReporter reporter;
    create_docs(path_to_utf8(dir / "course.xlsx"), path_to_utf8(dir / "templates"),
                path_to_utf8(dir.path()), kChristmas, reporter);
    ASSERT_EQ(reporter.messages.size(), 1u);
    EXPECT_NE(reporter.messages[0].text.find("Не удалось прочитать файл с данными курса " +
                                             path_to_utf8(dir / "course.xlsx")),
              std::string::npos);
    // One saved with a password is named so, with its path once.
    write_file_atomically(dir / "course.xlsx",
                          std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") +
                              std::string("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32));
    RecordingReporter locked;
    create_docs(path_to_utf8(dir / "course.xlsx"), path_to_utf8(dir / "templates"),
                path_to_utf8(dir.path()), kChristmas, locked);
    // Exactly one message: the read failure with the path once, followed by the advice to remove
    // the password.
    ASSERT_EQ(locked.messages.size(), 1u);
    EXPECT_EQ(locked.messages[0].text, "Не удалось прочитать файл с данными курса " +
                                           path_to_utf8(dir / "course.xlsx") +
                                           "\nКнига защищена паролем: откройте её, снимите "
                                           "пароль и сохраните книгу без пароля.");
  }
  {  // a template that is no .docx document
    ScratchFolder dir;
    CourseKit kit;
    kit.write(dir);
    // A template that is not a .docx is reported with its full path, under a title compared as a
    // literal rather than kCourseTitle.
    write_file_atomically(dir / "templates/Общие/Приказ.docx", "not a document");
    fs::create_directories(dir / "result");
    RecordingReporter reporter;
    create_docs(path_to_utf8(dir / "course.xlsx"), path_to_utf8(dir / "templates"),
                path_to_utf8(dir / "result"), kChristmas, reporter, "10_00_00");
    ASSERT_EQ(reporter.messages.size(), 1u);
    EXPECT_EQ(reporter.messages[0].title, "Ларма Обработка таблиц и создание документов");
    EXPECT_EQ(reporter.messages[0].text,
              "Не удалось прочитать шаблон: файл «" +
                  path_to_utf8(dir / "templates" / path_from_utf8("Общие") /
                               path_from_utf8("Приказ.docx")) +
                  "» не является документом Word (.docx) или повреждён.\nОткройте шаблон в Word "
                  "или LibreOffice и сохраните его заново как документ Word (.docx), затем "
                  "запустите создание документов снова.");
  }
  {  // the check workbook held open by an office program
    ScratchFolder dir;
    CourseKit kit;
    fs::create_directories(dir / "result");
    // An earlier check workbook plus an office lock file named ".~lock.<name>#" beside it make the
    // run stop with the single request to close the files.
    write_file_atomically(dir / "result" / u8path(std::string(declension::kStudentsCheckWorkbook)),
                          "old");
    write_file_atomically(
        dir / "result" / u8path(".~lock." + std::string(declension::kStudentsCheckWorkbook) + "#"),
        "lock");
    CourseRun run = run_course(dir, kit);
    EXPECT_EQ(texts_of(run.reporter),
              (std::vector<std::string>{"Закройте файлы созданные программой"}));
  }
  {  // no register templates: the warning, then the documents
    ScratchFolder dir;
    CourseKit kit;
    // Without register templates, a warning comes first, then the documents are still made and the
    // done message follows.
    kit.register_templates = false;
    CourseRun run = run_course(dir, kit);
    ASSERT_EQ(run.reporter.messages.size(), 2u);
    EXPECT_EQ(run.reporter.messages[0].kind, MessageKind::Warning);
    EXPECT_NE(run.reporter.messages[0].text.find("не найдена папка ФИС-ФРДО"), std::string::npos);
    EXPECT_EQ(run.reporter.messages[1].text, kDocsDoneMessage);
    EXPECT_EQ(run.files.count("Общие/Приказ 10_00_00.docx"), 1u);
    // Without the register "Пол" stays as read everywhere.
    EXPECT_NE(
        document_text(dir / "result/Общие/Удостоверение Петрова Анна Сергеевна.docx").find("|Ж|"),
        std::string::npos);
  }
}

// Stopped while the register is made, before the documents: the message names the file
// the run did make.
TEST(CreateDocsTest, StoppedBeforeTheDocumentsNamesWhatWasMade) {
  // Cancels at the first progress report whose step is "ФИС-ФРДО". The check workbook is already
  // written at that point, but neither the register nor any document is.
  struct StopAtDocuments : RecordingReporter {
    void progress(std::string_view step, std::size_t, std::size_t) override {
      if (step == "ФИС-ФРДО") cancel();
    }
  };
  ScratchFolder dir;
  CourseKit{}.write(dir);
  fs::create_directories(dir / "result");
  StopAtDocuments reporter;
  create_docs(path_to_utf8(dir / "course.xlsx"), path_to_utf8(dir / "templates"),
              path_to_utf8(dir / "result"), kChristmas, reporter, "10_00_00");
  EXPECT_EQ(files_below(dir / "result"),
            (std::set<std::string>{std::string(declension::kStudentsCheckWorkbook)}));
  ASSERT_EQ(reporter.messages.size(), 1u);
  EXPECT_EQ(reporter.messages[0].text,
            "Создание документов прервано: документы не созданы.\nСоздан файл «" +
                std::string(declension::kStudentsCheckWorkbook) + "».");
}

// A full disk is said to be one, in both operations that report through this mapping.
TEST(CreateDocsTest, FullDiskIsReportedAsSuch) {
  RecordingReporter reporter;
  // Calls the failure mapping directly with a body that throws a disk-full error, so no real disk
  // has to be filled.
  report_course_failures(reporter, "курс.xlsx", [](std::vector<fs::path>&) {
    throw FileSystemError(FsFailure::DiskFull, "/итог/Приказ.docx", "cannot write");
  });
  ASSERT_EQ(reporter.messages.size(), 1u);
  EXPECT_EQ(reporter.messages[0].kind, MessageKind::Error);
  EXPECT_TRUE(reporter.messages[0].text.starts_with(
      "Не удалось записать файл /итог/Приказ.docx: на диске не хватает места."))
      << reporter.messages[0].text;
}

TEST(CreateDocsTest, EmptyStudentSheet) {
  ScratchFolder dir;
  CourseKit kit;
  // Keeps only the caption row, so the sheet has columns and no students.
  kit.students.resize(1);
  CourseRun run = run_course(dir, kit);
  // The empty-sheet notice comes before the done message. The summary order is still rendered with
  // just the start date, and the check workbook has no data rows.
  EXPECT_EQ(texts_of(run.reporter), (std::vector<std::string>{std::string(kEmptyStudentsMessage),
                                                              std::string(kDocsDoneMessage)}));
  EXPECT_EQ(run.files.count("Общие/Приказ 10_00_00.docx"), 1u);
  EXPECT_EQ(document_text(dir / "result/Общие/Приказ 10_00_00.docx"), "01.12.2024\n");
  DataTable check =
      read_sheet(dir / "result" / u8path(std::string(declension::kStudentsCheckWorkbook)));
  EXPECT_EQ(check.row_count(), 0u);
}

TEST(CourseHelpersTest, ChosenDateAndSnils) {
  const Date today{std::chrono::year(2026), December, std::chrono::day(16)};
  // Day and month need two digits and the year four. 12.25.2024 fails because the text is read day
  // first and month 25 does not exist. Text of only spaces is not empty, so it does not mean
  // today.
  const std::pair<std::string, std::optional<Date>> dates[] = {
      {"", today},
      {"25.12.2024", kChristmas},
      {"дата 25.12.2024 г.", kChristmas},
      {"01.02.2024", Date{std::chrono::year(2024), std::chrono::February, std::chrono::day(1)}},
      {"5.12.2024", std::nullopt},
      {"25.12.24", std::nullopt},
      {"31.02.2024", std::nullopt},
      {"13.13.2024", std::nullopt},
      {"12.25.2024", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const auto& [entry, expected] : dates)
    EXPECT_EQ(read_chosen_date(entry, today), expected) << entry;

  // Characters that are not digits are dropped before counting, so "7А89" contributes 789. A cell
  // with 10 digits gets the wrong-value text quoting the cell and the count.
  const std::pair<Cell, std::string> snils[] = {
      {std::nullopt, "Не заполнено"},
      {"12345678901", "123-456-789 01"},
      {"123-456-789 01", "123-456-789 01"},
      {"123-456-7А89 01", "123-456-789 01"},
      {"1234567890",
       "Неправильное значение!В СНИЛС физического лица должно быть 11 цифр - 1234567890 -10 цифр"},
  };
  for (const auto& [cell, expected] : snils) EXPECT_EQ(check_snils(cell), expected);
}

TEST(CreateDocsTest, SampleKit) {
  // The sample kit lives in the samples folder named by ZORVIK_SAMPLES_DIR.
  fs::path kit = path_from_utf8(ZORVIK_SAMPLES_DIR) / u8path("course");
  ASSERT_TRUE(fs::exists(kit)) << "sample kit missing: " << path_to_utf8(kit);
  ScratchFolder dir;
  RecordingReporter reporter;
  create_docs(path_to_utf8(kit / u8path("Курс повышения квалификации.xlsx")),
              path_to_utf8(kit / u8path("templates")), path_to_utf8(dir.path()), kChristmas,
              reporter, "10_00_00");
  EXPECT_EQ(texts_of(reporter), (std::vector<std::string>{std::string(kDocsDoneMessage)}));
  std::map<std::string, int> per_folder;
  // Counts files by their first path segment; files at the top of the result folder are counted
  // under "".
  for (const auto& file : files_below(dir.path())) {
    auto slash = file.find('/');
    per_folder[slash == std::string::npos ? "" : file.substr(0, slash)]++;
  }
  // 12 students: 12 certificates, the order, the combined consent; 8 adults, 3 minors.
  EXPECT_EQ(per_folder["Общие"], 14);
  EXPECT_EQ(per_folder["Совершеннолетние"], 8);
  EXPECT_EQ(per_folder["Несовершеннолетние"], 3);
  EXPECT_EQ(per_folder["ФИС-ФРДО"], 1);
  EXPECT_EQ(per_folder[""], 1);
}

}  // namespace
}  // namespace zorvik
