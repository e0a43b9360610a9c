/*
 * Tests for course document generation: the naming helpers first, then the mirrored folder tree,
 * then whole generate_docs() runs on scratch folders. table_of(), description(), People and
 * input_for() build a fixed input, and each run is checked by the files written below the result
 * folder, by their text and by the messages a RecordingReporter collected. The fixed time stamp
 * "14_05_09" makes every expected file name predictable.
 */
#include "course/generate_docs.h"

#include <gtest/gtest.h>

#include "course/course_errors.h"
#include "course/course_test_support.h"
#include "text/unicode.h"

namespace zorvik {
namespace {

using namespace course_testing;

// Builds a table whose rows are labelled by their position, 0 first; an empty `rows` gives a table
// with columns and no row.
DataTable table_of(std::vector<ColumnName> columns, std::vector<std::vector<Cell>> rows) {
  DataTable table(std::move(columns));
  for (std::size_t i = 0; i < rows.size(); ++i)
    table.add_row(static_cast<RowLabel>(i), std::move(rows[i]));
  return table;
}

// The course description every run uses; the summary templates below render its
// "Наименование_программы".
CourseDescription description() {
  return CourseDescription({{"Наименование_программы", "Охрана труда"},
                            {"Тип_программы", "Повышение квалификации"},
                            {"Вид_документа", "Удостоверение о повышении квалификации"}});
}

// Three students: an adult, a minor, one without a birth date.
struct People {
  // The main table has no "Текущий_возраст" column, so templates rendered for everybody see no
  // age.
  DataTable main = table_of({"ФИО", "Пол"}, {{"Иванов Иван Иванович", "Муж"},
                                             {"Петрова Анна Сергеевна", "Жен"},
                                             {"Сидоров Пётр Ильич", "Муж"}});
  // The first table is the adults and the second the minors; "Сидоров Пётр Ильич" is in neither,
  // so he is rendered only in folders for everybody.
  AgeGroups groups{
      table_of({"ФИО", "Пол", "Текущий_возраст"}, {{"Иванов Иван Иванович", "Муж", "30"}}),
      table_of({"ФИО", "Пол", "Текущий_возраст"}, {{"Петрова Анна Сергеевна", "Жен", "16"}})};
};

// `age_groups` points into `people`, so `people` must outlive every use of the returned input.
GenerateDocsInput input_for(const People& people, const fs::path& templates,
                            const fs::path& results) {
  GenerateDocsInput input;
  input.description = description();
  input.main_table = people.main;
  input.template_folder = templates;
  input.result_folder = results;
  input.kind = "ДПО";
  input.age_groups = &people.groups;
  input.time_stamp = "14_05_09";
  return input;
}

// Each per-person case shows one rule of capitalised_word() and replace_forbidden_chars(): a
// lower-case or all-capital word is not taken; a word joined by "_" or preceded by a digit is not
// whole; "Шаблоны" begins with "Шаблон" and is skipped; "Ё" counts as a capital; quotes, "/" and
// control characters become "_", while guillemets are kept.
TEST(CourseNamesTest, PerPersonAndSummaryFileNames) {
  struct Case {
    std::string template_name, person, expected;
  };
  const Case per_person[] = {
      {"Шаблон Договор раздельный.docx", "Иванов Иван Иванович", "Договор Иванов Иван Иванович"},
      {"договор раздельный.docx", "Иванов Иван Иванович", "Иванов Иван Иванович"},
      {"ДОГОВОР раздельный.docx", "Иванов Иван Иванович", "Иванов Иван Иванович"},
      {"Договор_раздельный.docx", "Иванов Иван Иванович", "Иванов Иван Иванович"},
      {"Шаблоны Ёлка раздельный.docx", "А", "Ёлка А"},
      {"1Акт Справка раздельный.docx", "А", "Справка А"},
      {"Согласие раздельный.docx", "ООО \"Рога/Копыта\"", "Согласие ООО _Рога_Копыта_"},
      {"Согласие раздельный.docx", "a\tb\nc:d?e*f|g\\h<i>", "Согласие a_b_c_d_e_f_g_h_i_"},
      {"Согласие раздельный.docx", "ООО «Ромашка»", "Согласие ООО «Ромашка»"},
  };
  for (const auto& c : per_person)
    EXPECT_EQ(person_file_name(c.template_name, c.person), c.expected) << c.template_name;

  // Summary names are cut at the first ".docx" (so "Отчет.docx.docx" gives "Отчет"), lose every
  // "Шаблон ", get ":" replaced, and are cut to 80 characters.
  const std::pair<std::string, std::string> summary[] = {
      {"Шаблон Ведомость итоговая.docx", "Ведомость итоговая"},
      {"Отчет.docx.docx", "Отчет"},
      {"Шаблон Приказ Шаблон о:зачислении.docx", "Приказ о_зачислении"},
      {std::string(90, 'x') + ".docx", std::string(80, 'x')},
  };
  for (const auto& [name, expected] : summary) EXPECT_EQ(summary_file_name(name), expected);
  // Characters are counted, not bytes.
  std::string long_russian;
  // Each "ж" takes two bytes in UTF-8, so a byte count would cut this name at 40 letters instead
  // of 80.
  for (int i = 0; i < 90; ++i) long_russian += "ж";
  EXPECT_EQ(text::length(summary_file_name(long_russian + ".docx")), 80u);
}

// The extension and the folder words are matched with letter case, the kind words without it;
// "раздельный" wins when a name holds both it and "общий".
TEST(CourseNamesTest, TemplatesKindsAndGroups) {
  EXPECT_TRUE(is_template_name("Договор.docx"));
  EXPECT_FALSE(is_template_name("Договор.DOCX"));
  EXPECT_FALSE(is_template_name("~$Договор раздельный.docx"));
  EXPECT_FALSE(is_template_name("Договор.doc"));
  EXPECT_EQ(template_kind_of("Договор РАЗДЕЛЬНЫЙ общий.docx"), TemplateKind::PerPerson);
  EXPECT_EQ(template_kind_of("Согласие Общий.docx"), TemplateKind::Combined);
  EXPECT_EQ(template_kind_of("Приказ.docx"), TemplateKind::Summary);
  EXPECT_EQ(row_group_of(u8path("/a/Несовершеннолетние слушатели/Договоры")), RowGroup::Minors);
  EXPECT_EQ(row_group_of(u8path("/a/Совершеннолетние/Договоры")), RowGroup::Adults);
  EXPECT_EQ(row_group_of(u8path("/a/совершеннолетние")), RowGroup::Everybody);
}

// "Б/Шаблоны" repeats the root folder's name, so a replacement of every occurrence would not give
// the expected "Б/Шаблоны" under the result folder.
TEST(CopyFolderStructureTest, MirrorsSubFoldersTopDownReplacingOnlyThePrefix) {
  ScratchFolder dir;
  // The template folder's name recurs inside the tree; only its prefix is replaced.
  fs::path templates = dir / "Шаблоны";
  fs::create_directories(templates / u8path("Б/Шаблоны"));
  fs::create_directories(templates / u8path("А"));
  write_template(templates / u8path("Б/Шаблоны/Приказ.docx"), {"x"});
  fs::path results = dir / "Итог";
  auto map = copy_folder_structure(templates, results);
  // Top down and in name order: "А" comes before "Б", and "Б" before its own sub-folder.
  std::vector<FolderPair> expected = {
      {templates / u8path("А"), results / u8path("А")},
      {templates / u8path("Б"), results / u8path("Б")},
      {templates / u8path("Б/Шаблоны"), results / u8path("Б/Шаблоны")},
  };
  EXPECT_EQ(map, expected);
  EXPECT_TRUE(fs::is_directory(results / u8path("Б/Шаблоны")));

  // No sub-folders: the folder itself.
  fs::path flat = dir / "Плоская";
  write_template(flat / u8path("Приказ.docx"), {"x"});
  EXPECT_EQ(copy_folder_structure(flat, results), (std::vector<FolderPair>{{flat, results}}));

  // Folders but no file: mirrored, then refused.
  fs::path empty = dir / "Пустая";
  fs::create_directories(empty / u8path("Приказы"));
  EXPECT_THROW(copy_folder_structure(empty, dir / "Пусто"), NotFileSource);
  EXPECT_TRUE(fs::is_directory(dir / "Пусто/Приказы"));
}

// One tree covers every kind and every row group, plus the files and folders a run must skip: a
// "~$" lock file, an upper-case ".DOCX", a template lying directly in the root beside sub-folders,
// and a folder holding no ".docx".
TEST(GenerateDocsTest, RendersEachKindForTheGroupOfItsFolder) {
  ScratchFolder dir;
  fs::path t = dir / "templates";
  write_template(t / u8path("Общие/Удостоверение раздельный.docx"),
                 {"{{ФИО}} {{Программа_аббр}} [{{Текущий_возраст}}]"});
  write_template(t / u8path("Общие/Согласие общий.docx"), {"Согласие {{ФИО}}"});
  write_template(t / u8path("Общие/Шаблон Ведомость итоговая.docx"),
                 {"{{Наименование_программы}}", "{%p for s in Итог %}", "{{loop.index}}. {{s.ФИО}}",
                  "{%p endfor %}"});
  write_template(t / u8path("Совершеннолетние/Заявление раздельный.docx"),
                 {"{{ФИО}} {{Текущий_возраст + 1}}"});
  write_template(t / u8path("Несовершеннолетние/Договоры/Согласие раздельный.docx"),
                 {"{{ФИО}} {{Текущий_возраст}}"});
  write_template(t / u8path("Общие/~$Удостоверение раздельный.docx"), {"x"});
  write_template(t / u8path("Общие/Договор.DOCX"), {"x"});
  write_template(t / u8path("Договор раздельный.docx"), {"x"});
  fs::create_directories(t / u8path("ФИС-ФРДО"));
  write_file_atomically(t / u8path("ФИС-ФРДО/Шаблон.xlsx"), "not read");

  People people;
  RecordingReporter reporter;
  fs::path r = dir / "result";
  generate_docs(input_for(people, t, r), reporter);

  // Three per-person files for everybody, one combined and one summary file in "Общие", one adult
  // in "Совершеннолетние" and one minor in the nested "Несовершеннолетние/Договоры"; nothing for
  // the skipped files.
  EXPECT_EQ(files_below(r), (std::set<std::string>{
                                "Общие/Удостоверение Иванов Иван Иванович.docx",
                                "Общие/Удостоверение Петрова Анна Сергеевна.docx",
                                "Общие/Удостоверение Сидоров Пётр Ильич.docx",
                                "Общие/ОБЩИЙ файл от 14_05_09.docx",
                                "Общие/Ведомость итоговая 14_05_09.docx",
                                "Совершеннолетние/Заявление Иванов Иван Иванович.docx",
                                "Несовершеннолетние/Договоры/Согласие Петрова Анна Сергеевна.docx",
                            }));
  // A folder without templates is still mirrored.
  EXPECT_TRUE(fs::is_directory(r / u8path("ФИС-ФРДО")));
  // The empty brackets show the missing age rendering as empty text; "ДПП ПК" is the value
  // generate_docs() gives "Программа_аббр" for this input.
  EXPECT_EQ(document_text(r / u8path("Общие/Удостоверение Иванов Иван Иванович.docx")),
            "Иванов Иван Иванович ДПП ПК []\n");
  EXPECT_EQ(document_text(r / u8path("Общие/ОБЩИЙ файл от 14_05_09.docx")),
            "Согласие Иванов Иван Иванович\nСогласие Петрова Анна Сергеевна\nСогласие Сидоров "
            "Пётр Ильич\n");
  EXPECT_EQ(document_text(r / u8path("Общие/Ведомость итоговая 14_05_09.docx")),
            "Охрана труда\n1. Иванов Иван Иванович\n2. Петрова Анна Сергеевна\n3. Сидоров Пётр "
            "Ильич\n");
  // The age is a whole number in the adults' and minors' folders.
  EXPECT_EQ(document_text(r / u8path("Совершеннолетние/Заявление Иванов Иван Иванович.docx")),
            "Иванов Иван Иванович 31\n");

  // Only two messages: the warning for the top-level template, named in braces, and the success
  // message; the skipped lock and ".DOCX" files raise none.
  ASSERT_EQ(reporter.messages.size(), 2u);
  EXPECT_EQ(reporter.messages[0].kind, MessageKind::Warning);
  EXPECT_NE(reporter.messages[0].text.find("{'Договор раздельный.docx'}"), std::string::npos);
  EXPECT_EQ(reporter.messages[1], (ReportedMessage{MessageKind::Info, std::string(kCourseTitle),
                                                   std::string(kDocsDoneMessage)}));
}

// A cancel is heard between documents: the documents made stay, the one under way and
// an unfinished combined file are not written.
TEST(GenerateDocsTest, CancelKeepsTheDocumentsMadeBeforeIt) {
  // Name order puts "Согласие общий" before "Удостоверение раздельный", so the combined file is
  // finished first; the total of 4 counts it as one document beside the three per-person ones.
  ScratchFolder dir;
  fs::path t = dir / "templates";
  write_template(t / u8path("Общие/Согласие общий.docx"), {"Согласие {{ФИО}}"});
  write_template(t / u8path("Общие/Удостоверение раздельный.docx"), {"{{ФИО}}"});
  // Cancels once the progress step reports `after` documents made; with `after` 2 that is the
  // combined file and the first per-person file.
  struct CancelAfter : RecordingReporter {
    std::size_t after = 0;
    void progress(std::string_view step, std::size_t done, std::size_t) override {
      if (step == "создано документов:" && done == after) cancel();
    }
  };
  struct Case {
    std::size_t after;  // 0: cancelled before the run starts
    std::set<std::string> files;
  };
  const Case cases[] = {
      {0, {}},
      {2, {"Общие/ОБЩИЙ файл от 14_05_09.docx", "Общие/Удостоверение Иванов Иван Иванович.docx"}},
  };
  for (const auto& c : cases) {
    People people;
    CancelAfter reporter;
    reporter.after = c.after;
    // For the case 0 the cancel is set before the call, so nothing is rendered and the message
    // reports 0 of 4.
    if (c.after == 0) reporter.cancel();
    fs::path r = dir / ("result" + std::to_string(c.after));
    generate_docs(input_for(people, t, r), reporter);
    EXPECT_EQ(files_below(r), c.files);
    // A cancelled run sends only the interruption message: no success message and no warning.
    EXPECT_EQ(reporter.messages,
              (std::vector<ReportedMessage>{
                  {MessageKind::Info, std::string(kCourseTitle),
                   "Создание документов прервано: создано " + std::to_string(c.after) + " из 4"}}));
  }
}

// Five rows over two per-person and two combined templates in one folder give repeated and
// over-long names within one run.
TEST(GenerateDocsTest, NamesNeverCollideWithinOneRun) {
  ScratchFolder dir;
  fs::path t = dir / "t";
  write_template(t / u8path("Согласие раздельный.docx"), {"{{ФИО}} 1"});
  write_template(t / u8path("другое согласие раздельный.docx"), {"{{ФИО}} 2"});
  write_template(t / u8path("А общий.docx"), {"А {{ФИО}}"});
  write_template(t / u8path("Б общий.docx"), {"Б {{ФИО}}"});
  // 85 letters plus one more: the two long names differ only after their first 80 characters, so
  // once cut they collide.
  std::string long_name;
  for (int i = 0; i < 85; ++i) long_name += "ж";
  People people;
  people.main = table_of(
      {"ФИО"},
      {{"Иванов Иван"}, {long_name + "а"}, {"Иванов Иван"}, {long_name + "б"}, {"Петров Пётр"}});
  RecordingReporter reporter;
  fs::path r = dir / "r";
  generate_docs(input_for(people, t, r), reporter);
  // "Согласие " is 9 characters, so 9 + 71 gives the 80-character limit; the colliding second long
  // name is cut to 75 characters before its suffix.
  std::string first80 = "Согласие " + std::string(text::first_chars(long_name, 71));
  std::string first75 = "Согласие " + std::string(text::first_chars(long_name, 66));
  // The expected suffixes "_2" and "_3" are the 0-based positions of the repeating rows, and the
  // template without a capitalised word names its files by the person alone.
  EXPECT_EQ(files_below(r), (std::set<std::string>{
                                "Согласие Иванов Иван.docx",
                                "Согласие Иванов Иван_2.docx",
                                first80 + ".docx",
                                first75 + "_3.docx",
                                "Согласие Петров Пётр.docx",
                                // the second template has no capitalised word
                                "Иванов Иван.docx",
                                "Иванов Иван_2.docx",
                                std::string(text::first_chars(long_name, 80)) + ".docx",
                                std::string(text::first_chars(long_name, 75)) + "_3.docx",
                                "Петров Пётр.docx",
                                // two combined templates within one second
                                "ОБЩИЙ файл от 14_05_09.docx",
                                "ОБЩИЙ файл от 14_05_09_1.docx",
                            }));
  // "Б общий" comes after "А общий" in name order, so the suffixed combined file is the second
  // one.
  EXPECT_EQ(document_text(r / u8path("ОБЩИЙ файл от 14_05_09_1.docx")).substr(0, 3), "Б ");
  EXPECT_EQ(reporter.messages.back().text, kDocsDoneMessage);
}

// Characters XML forbids in a person's name are dropped from the file name: it keeps its
// extension, and a user's file named like the part before a NUL stays as it was.
TEST(GenerateDocsTest, ForbiddenCharactersInNamesAreDropped) {
  // A user's file in the result folder is named exactly as the part of the first name before its
  // NUL.
  ScratchFolder dir;
  fs::path t = dir / "t";
  write_template(t / u8path("Согласие раздельный.docx"), {"{{ФИО}}"});
  fs::path r = dir / "r";
  fs::create_directories(r);
  write_file_atomically(r / u8path("Согласие Иванов"), "файл пользователя");
  People people;
  // The lengths are given so the embedded NUL stays in the string: 12 bytes for "Иванов", 1 for
  // the NUL and 9 for " Иван" make 22; the second name adds 3 escaped bytes after "Петров\x0b
  // Пётр" for 25.
  people.main = table_of({"ФИО"}, {{std::string("Иванов\0 Иван", 22)},
                                   {std::string("Петров\x0b Пётр\xef\xbf\xbe", 25)}});
  RecordingReporter reporter;
  generate_docs(input_for(people, t, r), reporter);
  // Both forbidden characters are dropped, not replaced; the name does not stop at the NUL, so it
  // keeps ".docx" and does not touch the user's file.
  EXPECT_EQ(files_below(r), (std::set<std::string>{"Согласие Иванов", "Согласие Иванов Иван.docx",
                                                   "Согласие Петров Пётр.docx"}));
  EXPECT_EQ(read_file(r / u8path("Согласие Иванов")), "файл пользователя");
  EXPECT_EQ(reporter.messages.back().text, kDocsDoneMessage);
}

TEST(GenerateDocsTest, NeverWritesOverATemplate) {
  // With the result folder at `dir`, the mirrored sub-folder "T/T" maps onto "T" itself, so the
  // summary rendered from "T/T/Итог.docx" is named like the existing template "Итог
  // 14_05_09.docx".
  ScratchFolder dir;
  // The result folder holds the template folder, whose sub-folder mirrors onto it.
  fs::path t = dir / "T";
  write_template(t / u8path("Итог 14_05_09.docx"), {"шаблон пользователя"});
  write_template(t / u8path("T/Итог.docx"), {"новый"});
  People people;
  RecordingReporter reporter;
  generate_docs(input_for(people, t, dir.path()), reporter);
  // The template keeps its text and the new document takes the next free name with "_1".
  EXPECT_EQ(document_text(t / u8path("Итог 14_05_09.docx")), "шаблон пользователя\n");
  EXPECT_EQ(document_text(t / u8path("Итог 14_05_09_1.docx")), "новый\n");
}

// Every case has an empty main table with both name columns, a sub-folder "Папка" and the listed
// templates inside it.
TEST(GenerateDocsTest, EmptyListsAndMissingTemplates) {
  struct Case {
    const char* what;
    std::vector<std::string> templates;  // relative paths, empty: no file
    bool other_file;
    PeopleForm form;
    std::vector<std::string> files;
    std::vector<MessageKind> kinds;
    std::string first_text;
  };
  // With no rows only the summary gives a file; each case expects the matching empty-list
  // information before the success message, or a single error when there is no file, or the
  // no-template warning first when the tree holds only a ".doc".
  const Case cases[] = {
      {"empty list",
       {"Приказ.docx", "Удостоверение раздельный.docx", "Согласие общий.docx"},
       false,
       PeopleForm::Individuals,
       {"Приказ 14_05_09.docx"},
       {MessageKind::Info, MessageKind::Info},
       std::string(kEmptyStudentsMessage)},
      {"empty customers",
       {"Приказ.docx"},
       false,
       PeopleForm::LegalEntities,
       {"Приказ 14_05_09.docx"},
       {MessageKind::Info, MessageKind::Info},
       std::string(kEmptyCustomersMessage)},
      {"no file at all",
       {},
       false,
       PeopleForm::Individuals,
       {},
       {MessageKind::Error},
       std::string(kNoTemplateFilesMessage)},
      {"no template",
       {},
       true,
       PeopleForm::Individuals,
       {},
       {MessageKind::Warning, MessageKind::Info, MessageKind::Info},
       ""},
  };
  for (const auto& c : cases) {
    ScratchFolder dir;
    fs::path t = dir / "t";
    fs::create_directories(t / u8path("Папка"));
    for (const auto& name : c.templates)
      write_template(t / u8path("Папка") / u8path(name),
                     {"{%p for s in Итог %}", "{{s.ФИО}}", "{%p endfor %}"});
    if (c.other_file) write_file_atomically(t / u8path("Папка/Договор.doc"), "x");
    People people;
    people.main = table_of({"ФИО", "Организация_заказчика"}, {});
    GenerateDocsInput input = input_for(people, t, dir / "r");
    input.form = c.form;
    RecordingReporter reporter;
    generate_docs(input, reporter);
    std::set<std::string> expected;
    for (const auto& f : c.files) expected.insert("Папка/" + f);
    EXPECT_EQ(files_below(dir / "r"), expected) << c.what;
    std::vector<MessageKind> kinds;
    for (const auto& m : reporter.messages) kinds.push_back(m.kind);
    EXPECT_EQ(kinds, c.kinds) << c.what;
    // An empty `first_text` skips the check of the first message's text.
    if (!c.first_text.empty() && !reporter.messages.empty())
      EXPECT_EQ(reporter.messages[0].text, c.first_text) << c.what;
  }
}

// Folders are taken in name order, so "А" is rendered, "Б" stops the run and "В" is never reached.
TEST(GenerateDocsTest, SyntaxErrorStopsAtTheFaultyTemplate) {
  ScratchFolder dir;
  fs::path t = dir / "t";
  write_template(t / u8path("А/Приказ.docx"), {"{{Наименование_программы}}"});
  // The closing "}}" is incomplete, a fault found while parsing, before any row is rendered.
  write_template(t / u8path("Б/Ошибка.docx"), {"{{ ФИО }"});
  write_template(t / u8path("В/Приказ.docx"), {"{{Наименование_программы}}"});
  People people;
  RecordingReporter reporter;
  generate_docs(input_for(people, t, dir / "r"), reporter);
  EXPECT_EQ(files_below(dir / "r"), (std::set<std::string>{"А/Приказ 14_05_09.docx"}));
  ASSERT_EQ(reporter.messages.size(), 1u);
  // The fixed text, then the place of the fault on a line of its own where it is known.
  const std::string& text = reporter.messages[0].text;
  // The place is optional: when the parser gives one, it follows the fixed text on its own line
  // and quotes the faulty tag.
  ASSERT_TRUE(text.starts_with(kTemplateSyntaxMessage)) << text;
  std::string place = text.substr(kTemplateSyntaxMessage.size());
  if (!place.empty()) {
    EXPECT_TRUE(place.starts_with("\nМесто ошибки: ")) << text;
    EXPECT_NE(place.find("ФИО"), std::string::npos) << text;
  }
}

// Adding a number to a name fails only while rendering; that failure is not reported but thrown to
// the caller as TemplateFailed.
TEST(GenerateDocsTest, TemplateFailingWhileRenderingNamesTheTemplate) {
  ScratchFolder dir;
  fs::path t = dir / "t";
  write_template(t / u8path("Плохой раздельный.docx"), {"{{ ФИО + 1 }}"});
  People people;
  RecordingReporter reporter;
  try {
    generate_docs(input_for(people, t, dir / "r"), reporter);
    // Reached only when nothing is thrown; an exception of another type escapes the try and fails
    // the test as well.
    FAIL() << "no failure";
  } catch (const TemplateFailed& e) {
    std::string text = e.what();
    EXPECT_NE(text.find("Плохой раздельный.docx"), std::string::npos);
    // Where the document layer tells the place, it is the last line.
    std::size_t place = text.find("\nМесто ошибки: ");
    if (place != std::string::npos) {
      EXPECT_EQ(text.find('\n', place + 1), std::string::npos) << text;
      EXPECT_NE(text.find("ФИО + 1", place), std::string::npos) << text;
    }
  }
}

// Without age groups the "Совершеннолетние" folder is skipped with a warning; "Общие" still
// renders one file per customer row.
TEST(GenerateDocsTest, LegalEntitiesLeaveAgeFoldersOutWithAWarning) {
  ScratchFolder dir;
  fs::path t = dir / "t";
  write_template(t / u8path("Общие/Договор раздельный.docx"), {"{{Организация_заказчика}}"});
  write_template(t / u8path("Совершеннолетние/Приказ.docx"), {"x"});
  People people;
  people.main = table_of({"Организация_заказчика"}, {{"ООО \"Ромашка\""}, {"ООО \"Ромашка\""}});
  GenerateDocsInput input = input_for(people, t, dir / "r");
  input.form = PeopleForm::LegalEntities;
  input.age_groups = nullptr;
  RecordingReporter reporter;
  generate_docs(input, reporter);
  // The quotes in the organisation name become "_", and the second, identical name takes "_1", the
  // position of its row.
  EXPECT_EQ(files_below(dir / "r"), (std::set<std::string>{"Общие/Договор ООО _Ромашка_.docx",
                                                           "Общие/Договор ООО _Ромашка__1.docx"}));
  // The warning naming the skipped folder comes first, then the success message.
  ASSERT_EQ(reporter.messages.size(), 2u);
  EXPECT_EQ(reporter.messages[0].kind, MessageKind::Warning);
  EXPECT_NE(reporter.messages[0].text.find("{'Совершеннолетние'}"), std::string::npos);
}

}  // namespace
}  // namespace zorvik
