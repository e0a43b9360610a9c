/*
 * Tests generate_docs_from_template end to end. Each test writes a template and a one-sheet
 * workbook into a temporary folder, fills the form, runs the merge with a recording reporter, and
 * checks the message boxes and the files left in the result folder. MergeTest::SetUp builds the
 * default form (name column ФИО, type Справка, an existing result folder) and a four-placeholder
 * template. Tests then call write_data or write_students and change form fields before run or
 * run_all. FakeConverter writes a text file for each PDF job and counts its calls, and reporters
 * derived from RecordingReporter cancel at chosen progress steps.
 */
#include "merge/generate_other_docs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>

#include "base/fs.h"
#include "base/scoped_environment.h"
#include "office/docx/docx_test_support.h"
#include "office/pdf/converter_choice.h"
#include "office/xlsx/test_workbook.h"
#include "office/xlsx/xlsx_writer.h"
#include "tables/data_table.h"

namespace zorvik::merge {
namespace {

using docx::testing::read_part;
using docx::testing::text_of;
using Row = std::vector<Cell>;

// Writes "PDF of <the document's text>" so tests can tell which document became which PDF.
class FakeConverter : public pdf::PdfConverter {
 public:
  // Always reports itself available, so PDF modes get past the check that refuses PDF work when no
  // converter can be used.
  bool available() const override { return true; }
  std::string name() const override { return "LibreOffice"; }
  // Writes each job's target as the prefix plus the body text of the job's source document, so a
  // test can read a PDF file and tell which rendered .docx it came from; each source must already
  // be a readable .docx.
  void convert(const std::vector<pdf::ConversionJob>& jobs) override {
    ++calls;
    for (const auto& job : jobs) {
      std::ofstream(job.target, std::ios::binary)
          << "PDF of " << text_of(read_part(job.source, "word/document.xml"));
    }
    converted += jobs.size();
  }
  // calls counts convert invocations, that is batches, and converted counts jobs over all of them;
  // the fixture never resets either, so they add up across runs within one test unless the test
  // resets them.
  int calls = 0;
  std::size_t converted = 0;
};

// Fixture owning a temporary folder that holds a result folder, a template in its own sub-folder
// and the workbook path that write_data fills; tests that loop over cases call SetUp again to
// reset the form and template between cases.
class MergeTest : public ::testing::Test {
 public:
  void SetUp() override {
    // Paths are built from UTF-8 text with path_from_utf8 because the names are Cyrillic, and the
    // form gets them back as UTF-8 strings through path_to_utf8.
    out_ = dir_.path() / path_from_utf8("Результат");
    fs::create_directories(out_);
    // The template sits in a folder of its own, so the combined test can check that no scratch
    // file appears beside it.
    template_ = dir_.path() / path_from_utf8("Шаблоны") / path_from_utf8("Справка.docx");
    fs::create_directories(template_.parent_path());
    // The default template reads exactly the four columns write_students writes, so default runs
    // raise no unknown-name warning.
    write_template("{{ФИО}}|{{Дата_рождения}}|{{Группа}}|{{Адрес}}");
    // Resetting the whole form lets SetUp be called again inside case loops without carrying a
    // previous case's modes along.
    form_ = OtherDocsForm{};
    form_.name_file_template_doc = path_to_utf8(template_);
    form_.name_file_data_doc = path_to_utf8(dir_.path() / path_from_utf8("Данные.xlsx"));
    form_.name_column = "ФИО";
    form_.name_type_file = "Справка";
    form_.path_to_end_folder_doc = path_to_utf8(out_);
  }

  // Builds one paragraph with one run; xml:space="preserve" keeps leading and trailing spaces, and
  // text is pasted into the XML as is, so markup characters in it would become markup.
  void write_template(const std::string& text) {
    docx::testing::DocSpec spec;
    spec.body = "<w:p><w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
    docx::testing::write_docx(template_, spec);
  }

  // Writes the header on row 0 and each data row below it, all as text; a nullopt cell is simply
  // not written, which is how tests make missing cells, and a row may be shorter than the header.
  void write_data(const std::vector<std::string>& header, const std::vector<Row>& rows) {
    xlsx::WorkbookWriter book;
    auto& sheet = book.add_sheet("Студенты");
    for (std::uint32_t c = 0; c < header.size(); ++c) sheet.write_text(0, c, header[c]);
    for (std::uint32_t r = 0; r < rows.size(); ++r)
      for (std::uint32_t c = 0; c < rows[r].size(); ++c)
        if (rows[r][c]) sheet.write_text(r + 1, c, *rows[r][c]);
    book.save(path_from_utf8(form_.name_file_data_doc));
  }

  // Two rows share the name Иванов, so per-row mode must tell their files apart. The dates come
  // once as a date-time text and once already as 05.01.2024. The address holds & and <> to check
  // escaping, and there is one missing address and one missing date. The groups ИС-21, ИС-22,
  // ИС-21 drive the folder tests.
  void write_students() {
    write_data({"ФИО", "Дата_рождения", "Группа", "Адрес"},
               {{"Иванов", "2004-01-05 00:00:00", "ИС-21", "ул. Ленина, д. 5 & 7 <корп.>"},
                {"Иванов", "05.01.2024", "ИС-22", std::nullopt},
                {"Петров", std::nullopt, "ИС-21", "ул. Мира"}});
  }

  // Every message box of one run.
  std::vector<ReportedMessage> run_all(pdf::PdfConverter* converter = nullptr) {
    // Without an argument the fixture's FakeConverter is passed, so no test reaches the system
    // converter by accident.
    RecordingReporter reporter;
    generate_docs_from_template(form_, reporter, converter ? converter : &converter_);
    return reporter.messages;
  }

  // The closing message of a run that shows no other.
  ReportedMessage run(pdf::PdfConverter* converter = nullptr) {
    // Expects exactly one message, so a warning before the closing box fails the test; on no
    // messages it returns an empty one, so the caller's checks fail rather than read past the
    // vector.
    auto messages = run_all(converter);
    EXPECT_EQ(messages.size(), 1u);
    return messages.empty() ? ReportedMessage{} : messages.back();
  }

  // Collects every regular file under the result folder as a path relative to it, with forward
  // slashes; the char8_t text is copied byte for byte into std::string so it compares with UTF-8
  // literals, and empty folders do not show.
  std::set<std::string> files() const {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(out_))
      if (entry.is_regular_file()) {
        const std::u8string relative = fs::relative(entry.path(), out_).generic_u8string();
        names.insert(std::string(relative.begin(), relative.end()));
      }
    return names;
  }

  // Takes a path relative to the result folder and returns the body text of that .docx.
  std::string text(const std::string& relative) const {
    return text_of(read_part(out_ / path_from_utf8(relative), "word/document.xml"));
  }

  // A success is an Info box with the fixed completion text, under a title equal to kMergeTitle.
  static bool success(const ReportedMessage& m) {
    return m.kind == MessageKind::Info && m.text == "Создание документов завершено!" &&
           m.title == "Зорвик Создание документов ДПО,ПО";
  }

  TempDir dir_;
  fs::path out_;
  fs::path template_;
  OtherDocsForm form_;
  FakeConverter converter_;
};

// Row 1 repeats Иванов, so its file gets the suffix _1 while row 0 keeps the plain name; with
// mode_pdf and no folders, each PDF lands beside its document.
TEST_F(MergeTest, OneDocumentPerRowNamedAfterTheNameColumn) {
  write_students();
  form_.mode_pdf = "Yes";
  EXPECT_TRUE(success(run()));
  EXPECT_EQ(files(), (std::set<std::string>{"Справка Иванов.docx", "Справка Иванов.pdf",
                                            "Справка Иванов_1.docx", "Справка Иванов_1.pdf",
                                            "Справка Петров.docx", "Справка Петров.pdf"}));
  // Dates in document form, markup characters as text, a missing cell as a blank, a
  // missing date as nothing.
  EXPECT_EQ(text("Справка Иванов.docx"), "Иванов|05.01.2004|ИС-21|ул. Ленина, д. 5 & 7 <корп.>\n");
  // 05.01.2024 is already in document form and passes unchanged, while 2004-01-05 00:00:00 above
  // became 05.01.2004.
  EXPECT_EQ(text("Справка Иванов_1.docx"), "Иванов|05.01.2024|ИС-22| \n");
  EXPECT_EQ(text("Справка Петров.docx"), "Петров||ИС-21|ул. Мира\n");
  // All PDF copies of a run come from one converter start.
  EXPECT_EQ(converter_.calls, 1);
  // Three jobs, one per row, all in that single call.
  EXPECT_EQ(converter_.converted, 3u);
}

// Row 0 has no name and becomes Не заполнено, and row 4's lone space does too; / : ? become _, and
// a 100-letter name is cut to 80 letters. Suffixes are row positions: the second long name is row
// 3 and gets _3, and the blank at row 4 collides with row 0 and gets _4.
TEST_F(MergeTest, FileNamesFromAwkwardNameCells) {
  // Each Я is two bytes in UTF-8, so hundred is 200 bytes and eighty 160.
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += "Я";
  std::string eighty;
  for (int i = 0; i < 80; ++i) eighty += "Я";
  write_data({"ФИО", "Группа"},
             {{std::nullopt, "1"}, {"А/Б: В?", "2"}, {hundred, "3"}, {hundred, "4"}, {" ", "5"}});
  write_template("{{ФИО}}");
  EXPECT_TRUE(success(run()));
  EXPECT_EQ(files(),
            (std::set<std::string>{"Справка Не заполнено.docx", "Справка А_Б_ В_.docx",
                                   "Справка " + eighty + ".docx", "Справка " + eighty + "_3.docx",
                                   "Справка Не заполнено_4.docx"}));
  // The template prints ФИО, and the missing cell prints the same replacement text that named the
  // file.
  EXPECT_EQ(text("Справка Не заполнено.docx"), "Не заполнено\n");
}

// A NUL (or another character XML forbids) in a name cell is dropped from the name: the
// name keeps its extension, and a user's file named like the part before the NUL stays.
TEST_F(MergeTest, ForbiddenCharactersInNameCellsAreDropped) {
  // A user's file without an extension whose name equals Иванов's name cut at the NUL; it must
  // survive, so the merge may not end the name at the NUL.
  write_file_atomically(out_ / path_from_utf8("Справка Иванов"), "файл пользователя");
  // As a faulty generator writes them: a raw NUL, escaped control characters, U+FFFF.
  testing::TestWorkbook book;
  book.shared_strings({"ФИО", "Группа"})
      .sheet("Студенты",
             R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c></row>)"
             R"(<row r="2"><c r="A2" t="inlineStr"><is><t>Иванов)" +
                 std::string(1, '\0') +
                 R"( Иван</t></is></c><c r="B2"><v>1</v></c></row>)"
                 R"(<row r="3"><c r="A3" t="inlineStr"><is><t>Иванов_x0001__x001F_ Петр_xFFFF_</t>)"
                 R"(</is></c><c r="B3"><v>2</v></c></row>)");
  book.write(path_from_utf8(form_.name_file_data_doc));
  write_template("{{Группа}}");
  // Row 3 reads Иванов_x0001__x001F_ Петр_xFFFF_; dropping the three forbidden characters keeps
  // the space between the words, giving Иванов Петр, and row 2 likewise gives Иванов Иван.
  EXPECT_TRUE(success(run()));
  EXPECT_EQ(files(), (std::set<std::string>{"Справка Иванов", "Справка Иванов Иван.docx",
                                            "Справка Иванов Петр.docx"}));
  EXPECT_EQ(read_file(out_ / path_from_utf8("Справка Иванов")), "файл пользователя");
  // Cell B3 is the number 2 and prints as 2.
  EXPECT_EQ(text("Справка Иванов Петр.docx"), "2\n");
}

TEST_F(MergeTest, NumberHeadersAndDateLikeNamesInTheContext) {
  // The sheet has no column Нет_такой, so this run also shows the unknown-name warning.
  write_data({"ФИО", "Кандидата", "Примечание"}, {{"Иванов", "нет", std::nullopt}});
  write_template("{{ФИО}}|{{Кандидата}}|{{Примечание}}|{{Нет_такой}}");
  auto messages = run_all();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_TRUE(success(messages[1]));
  // The expected text shows the Кандидата cell нет printing as nothing, the missing Примечание as
  // a blank space and the unknown Нет_такой as nothing.
  EXPECT_EQ(text("Справка Иванов.docx"), "Иванов|| |\n");
}

// Names the template reads that no column provides print nothing; every mode warns about
// them once, after its files are written and before its success message. Names the
// template binds itself (for, set, loop) are no such names.
TEST_F(MergeTest, UnknownNamesAreNamedInOneWarning) {
  // Each case sets one mode and the number of files it should leave from write_students's three
  // rows; for example, PDF copies give 3 documents plus 3 PDFs, and combined in folders by column
  // 3 gives one file for ИС-21 and one for ИС-22.
  struct Case {
    std::string name;
    std::function<void(OtherDocsForm&)> mode;
    std::size_t files;
  };
  const std::vector<Case> cases = {
      {"one per row", [](OtherDocsForm&) {}, 3},
      {"with PDF copies", [](OtherDocsForm& f) { f.mode_pdf = "Yes"; }, 6},
      {"single value",
       [](OtherDocsForm& f) {
         f.mode_group = "Yes";
         f.name_value_column = "Петров";
       },
       1},
      {"combined", [](OtherDocsForm& f) { f.mode_combine = "Yes"; }, 1},
      {"folders",
       [](OtherDocsForm& f) {
         f.mode_structure_folder = "Yes";
         f.number_structure_folder = "3";
       },
       3},
      {"combined in folders",
       [](OtherDocsForm& f) {
         f.mode_structure_folder = "Yes";
         f.number_structure_folder = "3";
         f.mode_combine = "Yes";
       },
       2},
      {"PDF only", [](OtherDocsForm& f) { f.mode_full = "Yes"; }, 3},
      {"combined PDF",
       [](OtherDocsForm& f) {
         f.mode_full = "Yes";
         f.mode_combine = "Yes";
       },
       1},
      {"PDF in folders",
       [](OtherDocsForm& f) {
         f.mode_full = "Yes";
         f.mode_structure_folder = "Yes";
         f.number_structure_folder = "3";
       },
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty result folder, then SetUp recreates it and rewrites the
    // default form and template.
    fs::remove_all(out_);
    SetUp();
    write_students();
    // ФИО_полность is read twice but named once, and spaces inside the braces of Отчество do not
    // matter. x and loop come from the for tag and Итого from set, so none of them is reported.
    // The expected warning lists the names in the order they first appear.
    write_template(
        "{{ФИО}}{{ФИО_полность}}{% for x in [1, 2] %}{{x}}{{loop.index}}{{Группа}}"
        "{% endfor %}{% set Итого = 3 %}{{Итого}}{{ Отчество }}{{ФИО_полность}}");
    c.mode(form_);
    auto messages = run_all();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].kind, MessageKind::Warning);
    EXPECT_EQ(messages[0].title, "Зорвик Создание документов ДПО,ПО");
    EXPECT_EQ(messages[0].text,
              "В шаблоне есть имена, которых нет среди столбцов таблицы: {'ФИО_полность', "
              "'Отчество'}. Они напечатаны пустыми.");
    EXPECT_TRUE(success(messages[1]));
    // Files only: any empty folders are not counted.
    EXPECT_EQ(files().size(), c.files);
  }
}

// Each case arranges one fault after write_students and expects a single Error box whose text
// begins with message_start.
TEST_F(MergeTest, EveryFailureEndsWithItsOwnMessage) {
  struct Case {
    std::string name;
    std::function<void(MergeTest&)> arrange;
    std::string message_start;
    // For template faults: the tag the line "Место ошибки: …" quotes, when the document
    // layer tells the place.
    std::string tag = {};
  };
  // A folder under the result folder that is never created.
  const std::string missing_folder = path_to_utf8(out_ / path_from_utf8("Нет такой"));
  const std::vector<Case> cases = {
      // Told before anything is read: the workbook is no workbook here.
      {"result folder missing",
       [&](MergeTest& t) {
         std::ofstream(path_from_utf8(t.form_.name_file_data_doc)) << "x";
         t.form_.path_to_end_folder_doc = missing_folder;
       },
       "Папка для результатов не найдена: «" + missing_folder + "».\nВыберите существующую папку."},
      {"column not found", [](MergeTest& t) { t.form_.name_column = "ФИО "; },
       "В таблице не найдена указанная колонка ('ФИО ',)"},
      {"unreadable data",
       [](MergeTest& t) { std::ofstream(path_from_utf8(t.form_.name_file_data_doc)) << "x"; },
       "Не удалось обработать файл xlsx с данными"},
      {"password-protected data",
       [](MergeTest& t) {
         // The length 32 is passed because the literal holds NUL bytes; without it the string
         // would stop at the first NUL.
         std::ofstream(path_from_utf8(t.form_.name_file_data_doc), std::ios::binary)
             << std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") +
                    std::string("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32);
       },
       "Не удалось прочитать файл с данными "},
      {"syntax error", [](MergeTest& t) { t.write_template("до {{Дата рождения}} после"); },
       "Ошибка в оформлении вставляемых значений в шаблоне", "Дата рождения"},
      {"rendering fails", [](MergeTest& t) { t.write_template("до {{ ФИО + 1 }} после"); },
       "Возникла ошибка!!! Подробности ошибки в файле error.log", "ФИО + 1"},
      {"check boxes", [](MergeTest& t) { t.form_.mode_combine = t.form_.mode_group = "Yes"; },
       "Уберите галочку из чекбокса"},
      {"value not found",
       [](MergeTest& t) {
         // Matching is exact, so the trailing space keeps Иванов from matching.
         t.form_.mode_group = "Yes";
         t.form_.name_value_column = "Иванов ";
       },
       "Указанное значение не найдено в выбранной колонке"},
      {"column number past the table",
       [](MergeTest& t) {
         // write_students has four columns and numbers count from 1, as 3 picks Группа in other
         // tests, so 5 is past the table.
         t.form_.mode_structure_folder = "Yes";
         t.form_.number_structure_folder = "5";
       },
       "Колонки с таким порядковым номером нет в таблице."},
      {"no column numbers", [](MergeTest& t) { t.form_.mode_structure_folder = "Yes"; },
       "Проверьте количество введенных порядковых номеров колонок."},
      {"document type with a slash", [](MergeTest& t) { t.form_.name_type_file = "Справка/"; },
       "Перенесите файлы, конечную папку"},
      {"template missing", [](MergeTest& t) { t.form_.name_file_template_doc += ".нет"; },
       "Возникла ошибка!!! Подробности ошибки в файле error.log"},
      {"result name taken by a folder",
       [](MergeTest& t) { fs::create_directories(t.out_ / path_from_utf8("Справка Петров.docx")); },
       "Не удалось записать файл «"},
      {"file open in an office program",
       [](MergeTest& t) { std::ofstream(t.out_ / path_from_utf8(".~lock.Справка Петров.docx#")); },
       "Закройте все файлы Word созданные Лармой"},
      {"folder path too long for file names",
       [](MergeTest& t) {
         // With folders by column 3, the result folder gets a 200-character segment, and the run
         // must refuse with the long-path message.
         t.form_.mode_structure_folder = "Yes";
         t.form_.number_structure_folder = "3";
         std::string deep(200, 'd');
         fs::create_directories(t.out_ / deep);
         t.form_.path_to_end_folder_doc = path_to_utf8(t.out_ / deep);
       },
       "Слишком длинный путь к файлу."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears and recreates the result folder; SetUp then resets the form and template before
    // arrange changes them.
    fs::remove_all(out_);
    fs::create_directories(out_);
    SetUp();
    write_students();
    c.arrange(*this);
    // run also expects exactly one message, so no warning may come before the error.
    ReportedMessage m = run();
    EXPECT_EQ(m.kind, MessageKind::Error) << c.name;
    EXPECT_EQ(m.title, "Зорвик Создание документов ДПО,ПО");
    // rfind(x, 0) == 0 holds only when the text starts with x.
    EXPECT_EQ(m.text.rfind(c.message_start, 0), 0u) << m.text;
    if (!c.tag.empty()) {
      // The fixed text, then the place on a line of its own, last or before the reason
      // of a failure while rendering; never a line and column of the document's XML.
      std::size_t place = m.text.find("\nМесто ошибки: ");
      // The place line may be missing; when it is present, it is either the last line or directly
      // followed by the reason line.
      if (place != std::string::npos) {
        const std::size_t next = m.text.find('\n', place + 1);
        if (next != std::string::npos) EXPECT_EQ(m.text.find("\nПричина: ", place), next) << m.text;
        EXPECT_NE(m.text.find(c.tag, place), std::string::npos) << m.text;
      }
      // Checked for every template fault, whether or not a place line is present.
      EXPECT_EQ(m.text.find("столбец"), std::string::npos) << m.text;
    }
  }
}

// NoConverter reports itself unavailable, and the data path points nowhere, so if the converter
// check came after reading, a reading error would show instead.
TEST_F(MergeTest, PdfWithoutAConverterIsRefusedBeforeReading) {
  pdf::NoConverter none;
  form_.name_file_data_doc = "/нет/такого/файла.xlsx";
  // Pointers to members let one loop try mode_pdf and then mode_full, restoring the form after
  // each.
  for (auto mode : {&OtherDocsForm::mode_pdf, &OtherDocsForm::mode_full}) {
    OtherDocsForm saved = form_;
    form_.*mode = "Yes";
    ReportedMessage m = run(&none);
    // What to install, never that PDF files are made only elsewhere.
    EXPECT_EQ(m.text.rfind(pdf::missing_converter_advice(), 0), 0u) << m.text;
    EXPECT_EQ(m.text.find("только в Windows"), std::string::npos) << m.text;
    form_ = saved;
  }
}

// With two matches, both files get position suffixes starting at _0, unlike per-row mode where the
// first keeps the plain name; a single match, Петров below, gets none.
TEST_F(MergeTest, SingleValue) {
  write_students();
  form_.mode_group = "Yes";
  form_.mode_pdf = "Yes";
  form_.name_value_column = "Иванов";
  EXPECT_TRUE(success(run()));
  EXPECT_EQ(files(), (std::set<std::string>{"Справка Иванов_0.docx", "Справка Иванов_0.pdf",
                                            "Справка Иванов_1.docx", "Справка Иванов_1.pdf"}));
  // _1 is the second match, row 1, the one with the 2024 date.
  EXPECT_EQ(text("Справка Иванов_1.docx"), "Иванов|05.01.2024|ИС-22| \n");

  fs::remove_all(out_);
  fs::create_directories(out_);
  form_.mode_pdf = "No";
  form_.name_value_column = "Петров";
  EXPECT_TRUE(success(run()));
  EXPECT_EQ(files(), (std::set<std::string>{"Справка Петров.docx"}));
}

TEST_F(MergeTest, CombinedDocumentHoldsEveryRowOnItsOwnPage) {
  write_students();
  form_.mode_combine = "Yes";
  form_.mode_pdf = "Yes";
  EXPECT_TRUE(success(run()));
  // One combined .docx and its PDF; the names differ only in the extension, so the set puts the
  // .docx first.
  auto written = files();
  ASSERT_EQ(written.size(), 2u);
  const std::string docx = *written.begin();
  // The name ends with three two-digit groups joined by underscores.
  EXPECT_TRUE(
      std::regex_match(docx, std::regex("Объединенный файл от \\d\\d_\\d\\d_\\d\\d\\.docx")))
      << docx;
  std::string body = read_part(out_ / path_from_utf8(docx), "word/document.xml");
  std::string all = text_of(body);
  // Copies follow sheet order.
  EXPECT_LT(all.find("Иванов|05.01.2004"), all.find("Иванов|05.01.2024"));
  EXPECT_LT(all.find("Иванов|05.01.2024"), all.find("Петров|"));
  std::size_t breaks = 0;
  // Counts page-break attributes in the raw XML; at moves one past each match so the search goes
  // on.
  for (std::size_t at = 0; (at = body.find("w:type=\"page\"", at)) != std::string::npos; ++at)
    ++breaks;
  EXPECT_EQ(breaks, 3u);  // every copy, the last one included, ends with a page break
  // No scratch file beside the user's template.
  EXPECT_FALSE(fs::exists(template_.parent_path() / "page_break.docx"));
}

TEST_F(MergeTest, CombinedWithoutRowsIsAnError) {
  // A header with no data rows.
  write_data({"ФИО"}, {});
  form_.mode_combine = "Yes";
  // Combining zero rows ends in the generic error, and its text goes on past the first line.
  EXPECT_TRUE(run().text.starts_with("Возникла ошибка!!! Подробности ошибки в файле error.log\n"));
  // Per-row mode with no rows simply succeeds.
  form_.mode_combine = "No";
  EXPECT_TRUE(success(run()));
  EXPECT_TRUE(files().empty());
}

// Folders come from column 2, Группа. A missing group goes to Не заполнено, '..' and '/etc' have
// their dots and slash replaced by _, and the blank '  ' puts the files in the result folder
// itself. PDF copies go into a PDF sub-folder of each folder.
TEST_F(MergeTest, FoldersByColumnValues) {
  write_data({"ФИО", "Группа", "Курс"}, {{"Иванов", "ИС-21", "1"},
                                         {"Петров", "ИС-22", "2"},
                                         {"Иванов", "ИС-21", "1"},
                                         {std::nullopt, std::nullopt, "1"},
                                         {"Сидоров", "..", "1"},
                                         {"Козлов", "/etc", "1"},
                                         {"Орлов", "  ", "1"}});
  write_template("{{ФИО}}|{{Группа}}|{{Курс}}");
  form_.mode_structure_folder = "Yes";
  form_.number_structure_folder = "2";
  form_.mode_pdf = "Yes";
  EXPECT_TRUE(success(run()));
  EXPECT_EQ(files(),
            (std::set<std::string>{"ИС-21/Справка Иванов.docx", "ИС-21/Справка Иванов_1.docx",
                                   "ИС-21/PDF/Справка Иванов.pdf", "ИС-21/PDF/Справка Иванов_1.pdf",
                                   "ИС-22/Справка Петров.docx", "ИС-22/PDF/Справка Петров.pdf",
                                   "Не заполнено/Справка .docx", "Не заполнено/PDF/Справка .pdf",
                                   "__/Справка Сидоров.docx", "__/PDF/Справка Сидоров.pdf",
                                   "_etc/Справка Козлов.docx", "_etc/PDF/Справка Козлов.pdf",
                                   "Справка Орлов.docx", "PDF/Справка Орлов.pdf"}));
  // "Не заполнено" is removed from the leaf's cells; other empty cells stay blanks.
  EXPECT_EQ(text("Не заполнено/Справка .docx"), "||1\n");

  // A second run finds the first run's files and takes the positions as suffixes.
  form_.mode_pdf = "No";
  // Иванов is row 0, so its file is now Иванов_0.
  EXPECT_TRUE(success(run()));
  EXPECT_TRUE(files().count("ИС-21/Справка Иванов_0.docx"));
}

// The numbers 3,3 nest ИС-21 inside ИС-21. Single-value mode with folders is refused, but only
// after the first leaf folder is created, so that folder exists and holds no files.
TEST_F(MergeTest, FoldersWithSingleValueStopAtTheFirstLeaf) {
  write_students();
  form_.mode_structure_folder = "Yes";
  form_.number_structure_folder = "3,3";
  form_.mode_group = "Yes";
  EXPECT_EQ(run().text.rfind("Уберите галочку из чекбокса", 0), 0u);
  EXPECT_TRUE(fs::is_directory(out_ / path_from_utf8("ИС-21") / path_from_utf8("ИС-21")));
  EXPECT_TRUE(files().empty());
}

TEST_F(MergeTest, CombinedPerFolder) {
  write_students();
  form_.mode_structure_folder = "Yes";
  form_.number_structure_folder = "3";
  form_.mode_combine = "Yes";
  // Two groups give two combined files, one in each group's folder.
  EXPECT_TRUE(success(run()));
  auto written = files();
  ASSERT_EQ(written.size(), 2u);
  for (const auto& name : written) {
    EXPECT_TRUE(std::regex_match(
        name, std::regex("ИС-2[12]/Объединенный файл от \\d\\d_\\d\\d_\\d\\d\\.docx")))
        << name;
  }
}

TEST_F(MergeTest, PdfOnly) {
  write_students();
  form_.mode_full = "Yes";
  form_.mode_group = "Yes";  // plays no part here
  // A document of the user's bearing a scratch name is left alone.
  std::ofstream(out_ / path_from_utf8("Иванов.docx")) << "user's own";
  EXPECT_TRUE(success(run()));
  // Both Иванов files get _0 and _1, as in single-value mode, while Петров keeps the plain name.
  EXPECT_EQ(files(), (std::set<std::string>{"Иванов.docx", "Справка Иванов_0.pdf",
                                            "Справка Иванов_1.pdf", "Справка Петров.pdf"}));
  EXPECT_EQ(read_file(out_ / path_from_utf8("Иванов.docx")), "user's own");
  // The file holds the converter's text for Петров's rendered document.
  EXPECT_EQ(read_file(out_ / path_from_utf8("Справка Петров.pdf")),
            "PDF of Петров||ИС-21|ул. Мира\n");
  // All three conversions in one call.
  EXPECT_EQ(converter_.calls, 1);

  fs::remove_all(out_);
  fs::create_directories(out_);
  form_.mode_combine = "Yes";
  EXPECT_TRUE(success(run()));
  // Combined PDF-only output has a fixed name, without the stamp the combined .docx gets.
  EXPECT_EQ(files(), (std::set<std::string>{"Объединенный файл.pdf"}));

  fs::remove_all(out_);
  fs::create_directories(out_);
  form_.mode_combine = "No";
  form_.mode_structure_folder = "Yes";
  form_.number_structure_folder = "3";
  // In folders, PDF-only files need no PDF sub-folder, and names are unique within each group, so
  // they get no suffix.
  EXPECT_TRUE(success(run()));
  EXPECT_EQ(files(), (std::set<std::string>{"ИС-21/Справка Иванов.pdf", "ИС-21/Справка Петров.pdf",
                                            "ИС-22/Справка Иванов.pdf"}));
}

TEST_F(MergeTest, PdfOnlyBlankNamesAndLongPaths) {
  write_data({"ФИО"}, {{"   "}, {"Иванов"}});
  write_template("{{ФИО}}");
  form_.mode_full = "Yes";
  EXPECT_TRUE(success(run()));
  // The blank cell gives Не заполнено with _0, although no other row shares that name.
  EXPECT_EQ(files(), (std::set<std::string>{"Справка Не заполнено_0.pdf", "Справка Иванов.pdf"}));

  // Two 120-character segments make the result path too long, and the run fails with the same
  // message a slash in the document type gives.
  fs::path deep = out_ / std::string(120, 'a') / std::string(120, 'b');
  fs::create_directories(deep);
  form_.path_to_end_folder_doc = path_to_utf8(deep);
  EXPECT_EQ(run().text.rfind("Перенесите файлы, конечную папку", 0), 0u);
}

// Stops the run once `after` documents are made, as the window's «Отмена» would.
class CancellingReporter : public RecordingReporter {
 public:
  explicit CancellingReporter(std::size_t after) : after_(after) {}
  // Cancels once the document count reaches after_; other steps and the total are ignored.
  void progress(std::string_view step, std::size_t done, std::size_t) override {
    if (step == "создано документов:" && done == after_) cancel();
  }

 private:
  std::size_t after_;
};

TEST_F(MergeTest, CancelKeepsFinishedDocumentsAndLeavesNothingHalfMade) {
  std::vector<Row> rows;
  for (int i = 1; i <= 6; ++i) rows.push_back({"Студент " + std::to_string(i), "ИС-21"});
  write_data({"ФИО", "Группа"}, rows);
  write_template("{{ФИО}}");
  fs::path scratch = dir_.path() / "scratch";
  fs::create_directories(scratch);
  // Points the temporary-folder variable at scratch, so the test can check that no scratch folder
  // is left there.
  ScopedEnvironment temp(ScopedEnvironment::temp_folder_variable(), path_to_utf8(scratch));

  struct Case {
    const char* mode;
    std::size_t kept;
    std::set<std::string> files;
  };
  // Only per-row mode keeps the two documents made before the cancel; the combined and PDF-only
  // modes keep nothing, yet the message still counts two made in each case.
  const Case cases[] = {
      {"per row", 2, {"Справка Студент 1.docx", "Справка Студент 2.docx"}},
      {"combined", 0, {}},
      {"pdf only", 0, {}},
      {"combined pdf only", 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    fs::remove_all(out_);
    fs::create_directories(out_);
    std::string mode = c.mode;
    // The mode name sets the combine and PDF-only check buttons.
    form_.mode_combine = mode.find("combined") != std::string::npos ? "Yes" : "No";
    form_.mode_full = mode.find("pdf only") != std::string::npos ? "Yes" : "No";
    // Cancels after the second of six documents.
    CancellingReporter reporter(2);
    generate_docs_from_template(form_, reporter, &converter_);
    ASSERT_EQ(reporter.messages.size(), 1u);
    EXPECT_EQ(reporter.messages[0].kind, MessageKind::Info);
    EXPECT_EQ(reporter.messages[0].text,
              "Создание документов прервано: создано " + std::to_string(c.kept) + " из 6");
    EXPECT_EQ(files(), c.files);
    EXPECT_TRUE(fs::is_empty(scratch)) << "a scratch folder is left behind";
  }
  // No conversion ran in any case, the PDF-only ones included.
  EXPECT_EQ(converter_.converted, 0u);
}

// Cancelled after the first batch of conversions: its PDF files stay, the rest are not
// made, and the message counts each kind of file as it is on the disk.
TEST_F(MergeTest, PdfCopiesAreMadeInBatchesThatACancelStops) {
  std::vector<Row> rows;
  for (int i = 1; i <= 25; ++i) rows.push_back({"Студент " + std::to_string(i), "ИС-21"});
  write_data({"ФИО", "Группа"}, rows);
  write_template("{{ФИО}}");
  struct Case {
    const char* mode;
    std::string message;
    std::size_t documents, pdfs;
  };
  // The cancel comes at the first conversion report, after one convert call: 10 of 25 converted
  // means that first batch held 10 jobs.
  const Case cases[] = {
      {"PDF only", "Создание документов прервано: создано 10 из 25", 0, 10},
      {"documents and PDF copies",
       "Создание документов прервано: создано 25 из 25, в PDF преобразовано 10 из 25", 25, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    fs::remove_all(out_);
    fs::create_directories(out_);
    converter_.calls = 0;
    // documents == 0 marks the PDF-only case.
    const bool pdf_only = c.documents == 0;
    form_.mode_full = pdf_only ? "Yes" : "No";
    form_.mode_pdf = pdf_only ? "No" : "Yes";
    // Cancels at the first conversion progress report with a non-zero count.
    struct CancelAfterFirstBatch : RecordingReporter {
      void progress(std::string_view step, std::size_t done, std::size_t) override {
        if (step == "преобразовано в PDF:" && done > 0) cancel();
      }
    } reporter;
    generate_docs_from_template(form_, reporter, &converter_);
    ASSERT_EQ(reporter.messages.size(), 1u);
    EXPECT_EQ(reporter.messages[0].text, c.message);
    std::size_t documents = 0, pdfs = 0;
    // Counts .docx and .pdf files at any depth under the result folder.
    for (const auto& entry : fs::recursive_directory_iterator(out_)) {
      if (entry.path().extension() == ".docx") ++documents;
      if (entry.path().extension() == ".pdf") ++pdfs;
    }
    EXPECT_EQ(documents, c.documents);
    EXPECT_EQ(pdfs, c.pdfs);
    // Exactly one batch ran before the cancel took effect.
    EXPECT_EQ(converter_.calls, 1);
  }
}

}  // namespace
}  // namespace zorvik::merge
