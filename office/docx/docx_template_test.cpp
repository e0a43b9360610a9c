/*
 * Tests DocxTemplate end to end. Each test builds a small .docx with the test-support helpers,
 * opens and renders it, and then inspects the result either as extracted paragraph text or as raw
 * XML. The cases cover tags split over runs, values printed as text, paragraph, row, cell and run
 * tags, the structure repair and its quick check, and which parts are templated or copied. They
 * also cover the error kinds, the render limits, byte-for-byte copying of unchanged entries, and
 * the sample kit.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include "base/fs.h"
#include "office/docx/docx_template.h"
#include "office/docx/docx_test_support.h"
#include "office/jinja/template.h"

namespace zorvik::docx {
namespace {

using testing::DocSpec;
using testing::read_part;
using testing::text_of;
using testing::write_docx;

// Builds a context object from name/value pairs, setting them in the order given.
jinja::Object context(std::initializer_list<std::pair<const char*, jinja::Value>> entries) {
  jinja::Object object;
  for (const auto& [k, v] : entries) object.set(k, v);
  return object;
}

// Every test gets a fresh temporary directory. render_body() rewrites the same template and output
// files on each call.
class DocxTemplateTest : public ::testing::Test {
 protected:
  TempDir dir{"docx-test"};
  fs::path in = dir.path() / "template.docx";
  fs::path out = dir.path() / "out.docx";

  // Renders a template whose body is `body` and returns the rendered document.xml.
  std::string render_body(const std::string& body, const jinja::Object& ctx) {
    write_docx(in, {.body = body});
    // Opening again on every call means each case is prepared from scratch, with nothing carried
    // over from the previous case.
    DocxTemplate::open(in).render_to_file(ctx, out);
    return read_part(out, "word/document.xml");
  }
  std::string render_text(const std::string& body, const jinja::Object& ctx) {
    bool ok = false;
    // `ok` tells whether the rendered XML parsed. The text itself comes back with one line per
    // paragraph.
    std::string text = text_of(render_body(body, ctx), &ok);
    EXPECT_TRUE(ok) << "rendered XML is malformed";
    return text;
  }
};

// Tags as word processors store them: split over runs, with proofing marks, bookmarks,
// revision ids and page-break hints between the pieces, typographic quotes and entities.
TEST_F(DocxTemplateTest, JoinsTagsSplitOverRuns) {
  // `name` labels a failing case; `text` is the expected paragraph text.
  struct Case {
    const char* name;
    std::string body;
    std::string text;
  } cases[] = {
      {"three runs with proofing marks",
       R"(<w:p><w:r><w:t xml:space="preserve">Дана </w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>{{</w:t></w:r><w:proofErr w:type="spellStart"/><w:r w:rsidR="00AB12CD"><w:rPr><w:i/></w:rPr><w:t>ФИ</w:t></w:r><w:proofErr w:type="spellEnd"/><w:r><w:t>О}}</w:t></w:r><w:r><w:t>.</w:t></w:r></w:p>)",
       "Дана Иванов Иван.\n"},
      {"between the two braces, with a bookmark and a page-break hint",
       R"(<w:p><w:r><w:t>{</w:t></w:r><w:bookmarkStart w:id="0" w:name="_GoBack"/><w:r><w:lastRenderedPageBreak/><w:t>{ФИО</w:t></w:r><w:bookmarkEnd w:id="0"/><w:r><w:rPr><w:noProof/></w:rPr><w:t>}</w:t></w:r><w:r><w:t>}!</w:t></w:r></w:p>)",
       "Иванов Иван!\n"},
      {"block tags split, condition with typographic quotes",
       R"(<w:p><w:r><w:t>{</w:t></w:r><w:r><w:t>% if Пол == “Жен” %}</w:t></w:r><w:r><w:t>она</w:t></w:r><w:r><w:t>{% else %}он{%</w:t></w:r><w:r><w:t xml:space="preserve"> endif %}</w:t></w:r></w:p>)",
       "она\n"},
      {"guillemets and entities inside a tag",
       R"(<w:p><w:r><w:t>{% if Пол == «Жен» and Код == &quot;A&amp;B&quot; %}да{% endif %}</w:t></w:r></w:p>)",
       "да\n"},
      {"a comment disappears",
       R"(<w:p><w:r><w:t>a{# при</w:t></w:r><w:r><w:t>мечание #}b</w:t></w:r></w:p>)", "ab\n"},
      {"a loop inside a paragraph repeats text",
       R"(<w:p><w:r><w:t>{% for x in Список %}[{{ x }}]{% endfor %}</w:t></w:r></w:p>)",
       "[1][2][3]\n"},
      {"lone braces and braces in markup stay text",
       R"(<w:p><w:pPr><w:rPr><w:rFonts w:ascii="{{x}}"/></w:rPr></w:pPr><w:r><w:t>{Имя} и {</w:t></w:r><w:r><w:t>}</w:t></w:r></w:p>)",
       "{Имя} и {}\n"},
      {"a missing name prints nothing", R"(<w:p><w:r><w:t>[{{ Нет_такого }}]</w:t></w:r></w:p>)",
       "[]\n"},
  };
  // "Нет_такого" is deliberately left out of the context, so the last case checks that an unknown
  // name prints nothing.
  auto ctx = context(
      {{"ФИО", "Иванов Иван"}, {"Пол", "Жен"}, {"Код", "A&B"}, {"Список", jinja::List{1, 2, 3}}});
  for (const auto& c : cases) EXPECT_EQ(render_text(c.body, ctx), c.text) << c.name;
}

TEST_F(DocxTemplateTest, JoinedTagTakesTheFormattingOfItsFirstRun) {
  // The tag starts in a bold run, runs through an italic one and ends in an underlined one that
  // also holds " конец".
  std::string xml = render_body(
      R"(<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>{{</w:t></w:r><w:r><w:rPr><w:i/></w:rPr><w:t>ФИО</w:t></w:r><w:r><w:rPr><w:u w:val="single"/></w:rPr><w:t>}} конец</w:t></w:r></w:p>)",
      context({{"ФИО", "Петров"}}));
  // The value lands in the first run, under its bold properties.
  EXPECT_NE(xml.find(R"(<w:rPr><w:b/></w:rPr><w:t xml:space="preserve">Петров</w:t>)"),
            std::string::npos)
      << xml;
  // The middle run is not removed: it stays with its properties and an empty text element.
  EXPECT_NE(xml.find(R"(<w:rPr><w:i/></w:rPr><w:t xml:space="preserve"></w:t>)"), std::string::npos)
      << xml;
  EXPECT_NE(xml.find(R"(<w:t xml:space="preserve"> конец</w:t>)"), std::string::npos) << xml;
}

// Each value goes through {{ v }}, and text_of reads the result back, so escaped characters must
// come back as typed.
TEST_F(DocxTemplateTest, ValuesArriveAsText) {
  const std::string body = R"(<w:p><w:r><w:t>{{ v }}</w:t></w:r></w:p>)";
  struct Case {
    std::string value, text;
  } cases[] = {
      {"ООО \"Ромашка\" & <Партнёры>", "ООО \"Ромашка\" & <Партнёры>\n"},
      {"строка 1\nстрока 2\r\nстрока 3", "строка 1\nстрока 2\nстрока 3\n"},
      {"a\tb", "a\tb\n"},
      {std::string("bell\x01 nul") + '\0' + "x\x1F", "bell nulx\n"},
      {"  отступы  ", "  отступы  \n"},
      {"{{ не тег }} {% тоже %}", "{{ не тег }} {% тоже %}\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(render_text(body, context({{"v", c.value}})), c.text);
  // Leading and trailing blanks survive only with xml:space="preserve".
  std::string xml = render_body(body, context({{"v", " x "}}));
  EXPECT_NE(xml.find(R"(<w:t xml:space="preserve"> x </w:t>)"), std::string::npos) << xml;
}

// A cell of fixed width 2000 with one paragraph; "%s" marks where the text goes.
const char* kCell =
    R"(<w:tc><w:tcPr><w:tcW w:w="2000" w:type="dxa"/></w:tcPr><w:p><w:r><w:t>%s</w:t></w:r></w:p></w:tc>)";

// The text is inserted raw, so it may hold tags or markup. Only the first "%s" is replaced.
std::string cell(const std::string& text) {
  std::string s = kCell;
  return s.replace(s.find("%s"), 2, text);
}
std::string row(std::initializer_list<std::string> cells) {
  std::string s = "<w:tr>";
  for (const auto& c : cells) s += cell(c);
  return s + "</w:tr>";
}
// The grid always declares two columns of 2000, whatever the rows hold.
std::string table(const std::string& rows) {
  return R"(<w:tbl><w:tblPr><w:tblW w:w="0" w:type="auto"/></w:tblPr><w:tblGrid><w:gridCol w:w="2000"/><w:gridCol w:w="2000"/></w:tblGrid>)" +
         rows + "</w:tbl>";
}
std::string para(const std::string& text) {
  return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>";
}

TEST_F(DocxTemplateTest, RowParagraphCellAndRunTagsReplaceTheirElement) {
  jinja::List people;
  for (const char* name : {"Иванов", "Петрова"}) people.push_back(context({{"ФИО", name}}));
  // An empty "Куратор" is false in the condition, so the {%p if %} block is dropped.
  auto ctx = context({{"Итог", people}, {"Куратор", ""}, {"Флаг", true}});
  // The loop tag is split over runs, as the sample templates have it.
  std::string loop_row =
      R"(<w:tr><w:tc><w:p><w:r><w:t xml:space="preserve">{%tr for s in </w:t></w:r><w:r><w:rPr><w:i/></w:rPr><w:t>Итог %}</w:t></w:r></w:p></w:tc><w:tc><w:p/></w:tc></w:tr>)";
  std::string body =
      para("Список:") +
      table(row({"№", "ФИО"}) + loop_row + row({"{{ loop.index }}", "{{ s.ФИО }}"}) +
            row({"{%tr endfor %}", ""})) +
      para("{%p if Куратор %}") + para("Куратор: {{ Куратор }}") + para("{%p endif %}") +
      "<w:p><w:r><w:t>А</w:t></w:r><w:r><w:t>{%r if Флаг "
      "%}</w:t></w:r><w:r><w:t>Б</w:t></w:r><w:r><w:t>{%r endif %}</w:t></w:r></w:p>" +
      para("Конец");
  // The header row and two looped rows come out, with loop.index numbering them. The conditional
  // paragraphs are gone. The run tags keep "А" and "Б" in one paragraph, which is why "АБ" appears
  // on one line.
  EXPECT_EQ(render_text(body, ctx), "Список:\n№\nФИО\n1\nИванов\n2\nПетрова\nАБ\nКонец\n");

  // A cell loop repeats cells.
  std::string cells = table("<w:tr>" + cell("{%tc for x in Итог %}") + cell("{{ x.ФИО }}") +
                            cell("{%tc endfor %}") + "</w:tr>");
  EXPECT_EQ(render_text(cells, ctx), "Иванов\nПетрова\n");
}

TEST_F(DocxTemplateTest, RemovedContentLeavesAValidDocument) {
  // The empty list and false drive removals that would otherwise leave an invalid structure.
  auto ctx = context({{"Итог", jinja::List{}}, {"Нет", false}});
  // Paragraph tags that empty a cell: the cell keeps a paragraph.
  std::string xml = render_body(table("<w:tr><w:tc><w:tcPr/>" + para("{%p if Нет %}") +
                                      para("текст") + para("{%p endif %}") + "</w:tc></w:tr>") +
                                    para("после"),
                                ctx);
  // After its only content is dropped, the cell must end with an empty paragraph right after its
  // properties.
  EXPECT_NE(xml.find("<w:tc><w:tcPr/><w:p/></w:tc>"), std::string::npos) << xml;
  // A table whose only rows loop over an empty list goes; so does the cell that held it,
  // and the enclosing cell gets its paragraph back.
  xml = render_body(
      table("<w:tr><w:tc>" + para("до") +
            table(row({"{%tr for s in Итог %}"}) + row({"{{ s }}"}) + row({"{%tr endfor %}"})) +
            "</w:tc></w:tr>") +
          para("после"),
      ctx);
  bool ok = false;
  EXPECT_EQ(text_of(xml, &ok), "до\nпосле\n");
  EXPECT_TRUE(ok);
  // The table's opening and grid followed directly by its close would be a table without rows; it
  // must not appear.
  EXPECT_EQ(
      xml.find("<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr><w:tblGrid><w:gridCol "
               "w:w=\"2000\"/><w:gridCol w:w=\"2000\"/></w:tblGrid></w:tbl>"),
      std::string::npos);
  // The outer cell still closes with a paragraph.
  EXPECT_NE(xml.find("</w:p></w:tc>"), std::string::npos) << xml;
}

// The quick check lets through only what the repair would leave as it is, nested tables,
// look-alike tags (w:trPr, w:tcPr, w:tblPr) and cells ending otherwise included.
TEST(StructureCheckTest, PassesOnlyWhatTheRepairWouldKeep) {
  const std::string good_cell = cell("текст");
  const struct {
    std::string xml;
    bool needs_repair;
  } cases[] = {
      {para("без таблиц"), false},
      {table(row({"а", "б"}) + row({"в", "г"})), false},
      {table("<w:tr><w:trPr/>" + good_cell + "</w:tr>"), false},
      {table("<w:tr><w:tc><w:tcPr/>" + para("а") + table(row({"вложенная"})) + para("б") +
             "</w:tc></w:tr>"),
       false},
      {table(""), true},                                     // a table without rows
      {table("<w:tr><w:trPr/></w:tr>" + row({"а"})), true},  // a row without cells
      {table(row({"а"})) + table(""), true},
      {table("<w:tr><w:tc><w:tcPr/></w:tc></w:tr>"), true},  // a cell without a paragraph
      {table("<w:tr><w:tc>" + para("а") + table(row({"б"})) + "</w:tc></w:tr>"), true},
      {table("<w:tr><w:tc>" + para("а") + table("") + para("б") + "</w:tc></w:tr>"), true},
      {table("<w:tr><w:tc><w:p/></w:tc></w:tr>"), true},  // valid, but the check cannot tell
  };
  // For each case marked false, the repair must return the input unchanged. This is the contract
  // of the quick check.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    EXPECT_EQ(docx::structure_needs_repair(c.xml), c.needs_repair);
    if (!c.needs_repair) EXPECT_EQ(docx::repair_structure(c.xml), c.xml);
  }
}

TEST_F(DocxTemplateTest, HeadersFootersAndNotesAreRenderedOtherPartsCopied) {
  DocSpec spec;
  spec.body = para("{{ a }}");
  // The header's tag is split over two runs, so it must be joined just like the body's.
  spec.parts["word/header1.xml"] =
      std::string("<w:hdr ") + testing::kNamespaces + ">" +
      "<w:p><w:r><w:t>{{</w:t></w:r><w:r><w:t> b }}</w:t></w:r></w:p></w:hdr>";
  spec.parts["word/footer2.xml"] =
      std::string("<w:ftr ") + testing::kNamespaces + ">" + para("{{ c }}") + "</w:ftr>";
  spec.parts["word/footnotes.xml"] = std::string("<w:footnotes ") + testing::kNamespaces +
                                     "><w:footnote w:id=\"1\">" + para("{{ d }}") +
                                     "</w:footnote></w:footnotes>";
  // Tag-like text in a part that cannot hold typed text is neither parsed nor rendered.
  spec.parts["word/settings.xml"] = "<x>{{ not rendered }}</x>";
  write_docx(in, spec);
  auto tmpl = DocxTemplate::open(in);
  // templated_parts() lists parts in archive order, so this expectation also depends on the entry
  // order write_docx produces.
  EXPECT_EQ(tmpl.templated_parts(),
            (std::vector<std::string>{"word/document.xml", "word/footer2.xml", "word/footnotes.xml",
                                      "word/header1.xml"}));
  tmpl.render_to_file(context({{"a", "A"}, {"b", "B"}, {"c", "C"}, {"d", "D"}}), out);
  EXPECT_EQ(text_of(read_part(out, "word/header1.xml")), "B\n");
  EXPECT_EQ(text_of(read_part(out, "word/footer2.xml")), "C\n");
  EXPECT_EQ(text_of(read_part(out, "word/footnotes.xml")), "D\n");
  // The settings part must come out byte for byte.
  EXPECT_EQ(read_part(out, "word/settings.xml"), "<x>{{ not rendered }}</x>");
  // Rendered repeatedly from one prepared template.
  fs::path second = dir.path() / "second.docx";
  // Only "a" is given the second time, so the header's {{ b }} renders empty. No state from the
  // first render carries over.
  tmpl.render_to_file(context({{"a", "A2"}}), second);
  EXPECT_EQ(text_of(read_part(second, "word/document.xml")), "A2\n");
  EXPECT_EQ(text_of(read_part(second, "word/header1.xml")), "\n");
}

TEST_F(DocxTemplateTest, BadTemplatesFailWithTheirKind) {
  // Returns the error kind from open(), or "none" when open() succeeds.
  auto kind_of_open = [&](const fs::path& path) -> std::string {
    try {
      DocxTemplate::open(path);
    } catch (const Error& e) {
      return e.kind();
    }
    return "none";
  };
  fs::path text = dir.path() / "text.docx";
  // A plain text file is not a zip.
  write_file_atomically(text, "просто текст");
  EXPECT_EQ(kind_of_open(text), "BadDocument");
  EXPECT_EQ(kind_of_open(dir.path() / "missing.docx"), "BadDocument");
  {
    // A valid zip without word/document.xml.
    ZipWriter zip(dir.path() / "nodoc.docx");
    zip.add("word/other.xml", "<x/>");
    zip.commit();
  }
  EXPECT_EQ(kind_of_open(dir.path() / "nodoc.docx"), "BadDocument");
  write_docx(in, {.body = para("{{ a }}")});
  std::string bytes = read_file(in);
  fs::path cut = dir.path() / "cut.docx";
  // Only the first half of a real package, which cuts off the zip's central directory.
  write_file_atomically(cut, std::string_view(bytes).substr(0, bytes.size() / 2));
  EXPECT_EQ(kind_of_open(cut), "BadDocument");
  // The body XML is not well-formed, so the package check refuses it as a bad document before any
  // tag is parsed.
  write_docx(in, {.body = "<w:p><w:r><w:t>{{ a }}</w:t></w:r>"});  // unclosed paragraph
  EXPECT_EQ(kind_of_open(in), "BadDocument");

  // `in_message` is what the message must contain: the quoted text near the fault, the part name,
  // or the reason.
  struct Case {
    std::string body;
    std::string in_message;
  } syntax[] = {
      {para("{{ ФИО Иванов }}"), "ФИО Иванов"},
      {"<w:p><w:r><w:t>{{ФИО</w:t></w:r></w:p>" + para("}}"), "{{ФИО"},
      {para("{%tr for s in Итог %}"), "table row"},
      {para("{% if a %}без конца"), "word/document.xml"},
  };
  for (const auto& c : syntax) {
    write_docx(in, {.body = c.body});
    try {
      DocxTemplate::open(in);
      ADD_FAILURE() << "no error for " << c.body;
    } catch (const jinja::SyntaxError& e) {
      EXPECT_EQ(e.kind(), "TemplateSyntax");
      EXPECT_NE(std::string(e.what()).find(c.in_message), std::string::npos) << e.what();
      // Every syntax message must also name the part.
      EXPECT_NE(std::string(e.what()).find("word/document.xml"), std::string::npos) << e.what();
    }
  }
}

TEST_F(DocxTemplateTest, RunawayTemplatesStopWithoutTouchingTheOutput) {
  // An output that already exists must survive both failures below unchanged.
  write_file_atomically(out, "прежний документ");
  std::string nested;
  // 300 nested ifs against a max_depth of 100.
  for (int i = 0; i < 300; ++i) nested += "{% if a %}";
  for (int i = 0; i < 300; ++i) nested += "{% endif %}";
  struct Case {
    std::string body;
  } cases[] = {
      {para("{% for i in range(100000) %}{% for j in range(100000) %}xxxxxxxx{% endfor %}{% endfor "
            "%}")},
      {para(nested)},
  };
  for (const auto& c : cases) {
    write_docx(in, {.body = c.body});
    try {
      DocxTemplate::open(in, {.max_part_bytes = 1 << 20, .max_depth = 100})
          .render_to_file(context({{"a", true}}), out);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      // Either kind is accepted, since the deep nesting may be refused when the template is parsed
      // or when it is rendered.
      EXPECT_TRUE(e.kind() == "TemplateRender" || e.kind() == "TemplateSyntax") << e.describe();
    }
    EXPECT_EQ(read_file(out), "прежний документ");
  }
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++files;
  // Exactly the template and the old output remain, showing that no temporary file was left
  // behind.
  EXPECT_EQ(files, 2u);  // template and the old output: no temporary left over
}

TEST_F(DocxTemplateTest, UnchangedPartsAreCopiedCompressedAsTheyAre) {
  DocSpec spec;
  spec.body = para("{{ a }}");
  // 20000 leading spaces make the part highly compressible, so recompressing at level 1 would very
  // likely change its compressed size.
  spec.parts["word/styles.xml"] = std::string(20000, ' ') + "<w:styles xmlns:w=\"x\"/>";
  write_docx(in, spec);
  DocxTemplate::open(in).render_to_file(context({{"a", "1"}}), out);
  ZipReader before(in), after(out);
  for (const auto& name : before.names()) {
    zip_stat_t a, b;
    zip_stat(before.handle(), name.c_str(), 0, &a);
    zip_stat(after.handle(), name.c_str(), 0, &b);
    // document.xml is rendered, so its size and checksum are expected to differ.
    if (name == "word/document.xml") continue;
    // Equal compressed size and CRC for every other entry show it was copied as stored.
    EXPECT_EQ(a.comp_size, b.comp_size) << name;
    EXPECT_EQ(a.crc, b.crc) << name;
  }
  // Same entries in the same order.
  EXPECT_EQ(after.names(), before.names());
}

// The users' own templates from the sample kit.
TEST_F(DocxTemplateTest, SampleTemplatesRender) {
  // The directory comes from the build; the test cannot run without the sample kit.
  fs::path samples = path_from_utf8(ZORVIK_SAMPLES_DIR);
  ASSERT_TRUE(fs::exists(samples)) << "sample kit missing: " << path_to_utf8(samples);
  // The values include & < > and a newline, to check escaping and line breaks in real templates.
  jinja::Object row = context({{"ФИО", "Иванова Мария Петровна"},
                               {"Дата_рождения", "01.02.2003"},
                               {"Номер_справки", "17"},
                               {"Адрес", "г. Тверь & <центр>"},
                               {"Примечание", "строка1\nстрока2"},
                               {"Группа", "ИС-21"},
                               {"Курс", "2"},
                               {"Пол", "Жен"},
                               {"Дательный_падеж", "Ивановой Марии Петровне"},
                               {"Куратор", "Сидоров"},
                               {"Куратор_Винительный_падеж", "Сидорова"}});
  fs::path merge = samples / "merge" / path_from_utf8("Справка.docx");
  auto tmpl = DocxTemplate::open(merge);
  tmpl.render_to_file(row, out);
  std::string text = text_of(read_part(out, "word/document.xml"));
  for (const char* want : {"СПРАВКА № 17", "Дана Иванова Мария Петровна, 01.02.2003 года",
                           "г. Тверь & <центр>", "строка1\nстрока2"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  EXPECT_NE(text_of(read_part(out, "word/header1.xml")).find("ИС-21"), std::string::npos);

  // "Итог" holds two people. The second has only a name and a gender, so templates must cope with
  // names that are missing.
  jinja::List people = {row, context({{"ФИО", "Петров Пётр"}, {"Пол", "Муж"}})};
  jinja::Object summary = row;
  summary.set("Итог", people);
  // Every .docx under the course templates is rendered with the same context.
  for (const auto& entry : fs::recursive_directory_iterator(samples / "course" / "templates")) {
    if (entry.path().extension() != ".docx") continue;
    auto course = DocxTemplate::open(entry.path());
    course.render_to_file(summary, out);
    ZipReader zip(out);
    for (const auto& part : course.templated_parts()) {
      bool ok = false;
      std::string t = text_of(zip.read(part), &ok);
      EXPECT_TRUE(ok) << entry.path() << " " << part;
      // No tag opener may be left in any templated part after rendering.
      EXPECT_EQ(t.find("{{"), std::string::npos) << entry.path() << part << t;
      EXPECT_EQ(t.find("{%"), std::string::npos) << entry.path() << part << t;
    }
    std::string body = text_of(zip.read("word/document.xml"));
    // Content checks apply only to files whose names contain these words.
    if (path_to_utf8(entry.path().filename()).find("Приказ") != std::string::npos) {
      EXPECT_NE(body.find("1\nИванова Мария Петровна\n01.02.2003"), std::string::npos) << body;
      EXPECT_NE(body.find("2\nПетров Пётр"), std::string::npos) << body;
      EXPECT_NE(body.find("куратором группы Сидорова."), std::string::npos) << body;
    }
    if (path_to_utf8(entry.path().filename()).find("Удостоверение") != std::string::npos) {
      EXPECT_NE(body.find("что Иванова Мария Петровна в период"), std::string::npos) << body;
      // "Пол" is "Жен", so only the female form may appear.
      EXPECT_NE(body.find("Слушательница успешно"), std::string::npos) << body;
      EXPECT_EQ(body.find("Слушатель успешно"), std::string::npos) << body;
      EXPECT_NE(body.find("вручено Ивановой Марии Петровне."), std::string::npos) << body;
    }
  }
}

}  // namespace
}  // namespace zorvik::docx
