// The tag forms of templates made for other mail-merge tools: element comments, printed
// paragraphs and runs, cell properties and merging, paragraph joins, literal braces.
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/fs.h"
#include "office/docx/docx_template.h"
#include "office/docx/docx_test_support.h"
#include "office/docx/office_suite_testing.h"
#include "office/jinja/template.h"

namespace zorvik::docx {
namespace {

using testing::read_part;
using testing::text_of;
using testing::write_docx;

std::string para(const std::string& text) {
  return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>";
}
// A cell; `props` goes inside <w:tcPr>, none when empty.
std::string cell(const std::string& text, const std::string& props = "<w:tcW w:w=\"2000\"/>") {
  return "<w:tc>" + (props.empty() ? "" : "<w:tcPr>" + props + "</w:tcPr>") + para(text) +
         "</w:tc>";
}
std::string row(const std::vector<std::string>& cells) {
  std::string s = "<w:tr>";
  for (const auto& c : cells) s += c;
  return s + "</w:tr>";
}
std::string table(const std::string& rows) {
  return "<w:tbl><w:tblPr/><w:tblGrid><w:gridCol w:w=\"2000\"/></w:tblGrid>" + rows + "</w:tbl>";
}

jinja::Object items() {
  jinja::List list;
  struct Item {
    const char *name, *bg;
    int span;
  } data[] = {{"Первый", "FF0000", 2}, {"Второй", "00\"FF00", 1}, {"Третий", "0000FF", 3}};
  for (const auto& d : data) {
    jinja::Object o;
    o.set("name", d.name);
    o.set("bg", d.bg);
    o.set("span", d.span);
    list.push_back(o);
  }
  jinja::Object ctx;
  ctx.set("items", list);
  ctx.set("Пол", "Жен");
  ctx.set("город", true);
  return ctx;
}

class DocxtplTagsTest : public ::testing::Test {
 protected:
  TempDir dir{"docxtpl-tags-test"};
  fs::path in = dir.path() / "template.docx";
  fs::path out = dir.path() / "out.docx";

  // The rendered document.xml, parsed into `doc`; fails the test when malformed.
  std::string render(const std::string& body, const jinja::Object& ctx,
                     pugi::xml_document* doc = nullptr) {
    write_docx(in, {.body = body});
    DocxTemplate::open(in).render_to_file(ctx, out);
    std::string xml = read_part(out, "word/document.xml");
    pugi::xml_document local;
    pugi::xml_document& d = doc ? *doc : local;
    EXPECT_TRUE(d.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata))
        << xml;
    return xml;
  }
};

TEST_F(DocxtplTagsTest, ElementCommentsRemoveTheirElement) {
  std::string body = para("Видно {# заметка #}всё") + para("{#p абзац уходит #}") + para("После") +
                     table(row({cell("{#tr строка уходит #}"), cell("x")}) +
                           row({cell("а"), cell("{#tc ячейка уходит #}")}));
  pugi::xml_document doc;
  std::string xml = render(body, items(), &doc);
  EXPECT_EQ(text_of(xml), "Видно всё\nПосле\nа\n");
  EXPECT_EQ(doc.select_nodes("//w:tr").size(), 1u);
  EXPECT_EQ(doc.select_nodes("//w:tc").size(), 1u);
}

TEST_F(DocxtplTagsTest, PrintedParagraphsRunsAndRunTags) {
  std::string body =
      R"(<w:p><w:pPr><w:jc w:val="center"/></w:pPr><w:r><w:t xml:space="preserve">лишнее </w:t></w:r>)"
      R"(<w:r><w:rPr><w:b/></w:rPr><w:t>{{p Пол }}</w:t></w:r><w:r><w:t> лишнее</w:t></w:r></w:p>)"
      R"(<w:p><w:r><w:rPr><w:i/></w:rPr><w:t xml:space="preserve">до {{r Пол }} после</w:t></w:r></w:p>)";
  pugi::xml_document doc;
  std::string xml = render(body, items(), &doc);
  EXPECT_EQ(text_of(xml), "Жен\nдо Жен после\n");
  // The paragraph keeps its properties and the formatting of the tag's run.
  EXPECT_NE(xml.find(R"(<w:p><w:pPr><w:jc w:val="center"/></w:pPr><w:r><w:rPr><w:b/></w:rPr>)"
                     R"(<w:t xml:space="preserve">Жен</w:t></w:r></w:p>)"),
            std::string::npos)
      << xml;
  // The run is split in three, each with the run's formatting; the value has its own.
  auto runs = doc.select_nodes("//w:p[2]/w:r");
  ASSERT_EQ(runs.size(), 3u) << xml;
  for (const auto& r : runs) EXPECT_TRUE(r.node().select_node("w:rPr/w:i")) << xml;
  EXPECT_EQ(std::string(runs[1].node().child("w:t").text().get()), "Жен");

  // {%r …%} takes out only itself: the text around it in its run stays.
  body =
      R"(<w:p><w:r><w:t xml:space="preserve">{%r if город %} А</w:t></w:r>)"
      R"(<w:r><w:rPr><w:i/></w:rPr><w:t>Б{%r</w:t></w:r><w:r><w:t xml:space="preserve"> endif %}В</w:t></w:r></w:p>)";
  jinja::Object ctx = items();
  EXPECT_EQ(text_of(render(body, ctx)), " АБВ\n");
  ctx.set("город", false);
  EXPECT_EQ(text_of(render(body, ctx)), "В\n");
}

// The property children of each rendered cell, as "name" or "name=value".
std::vector<std::vector<std::string>> cell_properties(const pugi::xml_document& doc) {
  std::vector<std::vector<std::string>> cells;
  for (auto tc : doc.select_nodes("//w:tc")) {
    std::vector<std::string> props;
    for (auto p : tc.node().child("w:tcPr").children()) {
      std::string name = p.name();
      if (auto v = p.attribute("w:fill")) name += "=" + std::string(v.value());
      if (auto v = p.attribute("w:val"); v && std::string_view(p.name()) != "w:shd")
        name += "=" + std::string(v.value());
      props.push_back(name);
    }
    cells.push_back(props);
  }
  return cells;
}

TEST_F(DocxtplTagsTest, CellTagsSetColourAndSpanWhereTheSchemaWantsThem) {
  std::string rows =
      row({cell("{%tr for a in items %}")}) +
      row({cell(
               "{% cellbg a.bg %}{{ a.name }}",
               R"(<w:tcW w:w="2000"/><w:shd w:val="clear" w:fill="AAAAAA"/><w:vAlign w:val="top"/>)"),
           cell("{% colspan a.span %}x", "")}) +
      row({cell("{%tr endfor %}")});
  pugi::xml_document doc;
  std::string xml = render(table(rows), items(), &doc);
  EXPECT_EQ(text_of(xml), "Первый\nx\nВторой\nx\nТретий\nx\n");
  using P = std::vector<std::string>;
  EXPECT_EQ(cell_properties(doc),
            (std::vector<P>{{"w:tcW", "w:shd=FF0000", "w:vAlign=top"},
                            {"w:gridSpan=2"},
                            {"w:tcW", "w:shd=00FF00", "w:vAlign=top"},  // the quote is dropped
                            {"w:gridSpan=1"},
                            {"w:tcW", "w:shd=0000FF", "w:vAlign=top"},
                            {"w:gridSpan=3"}}));
}

TEST_F(DocxtplTagsTest, MergeTagsJoinTheCopiesOfALoopedCell) {
  // {% vm %}: the copies a row loop makes merge vertically; only the first keeps its text.
  std::string rows = row({cell("{%tr for a in items %}")}) +
                     row({cell("{% vm %}Группа"), cell("{{ a.name }}")}) +
                     row({cell("{%tr endfor %}")});
  pugi::xml_document doc;
  std::string xml = render(table(rows), items(), &doc);
  EXPECT_EQ(text_of(xml), "Группа\nПервый\n\nВторой\n\nТретий\n");
  using P = std::vector<std::string>;
  EXPECT_EQ(cell_properties(doc), (std::vector<P>{{"w:tcW", "w:vMerge=restart"},
                                                  {"w:tcW"},
                                                  {"w:tcW", "w:vMerge=continue"},
                                                  {"w:tcW"},
                                                  {"w:tcW", "w:vMerge=continue"},
                                                  {"w:tcW"}}));

  // {% hm %}: the copies a cell loop makes become one cell spanning them all, times the
  // span it had.
  std::string across =
      table(row({cell("Слева"), cell("{%tc for x in [1, 2, 3] %}"), cell("{% hm %}Заголовок"),
                 cell("{%tc endfor %}"), cell("{%tc for x in [1, 2] %}"),
                 cell("{% hm %}Второй", R"(<w:gridSpan w:val="2"/>)"), cell("{%tc endfor %}")}));
  xml = render(across, items(), &doc);
  EXPECT_EQ(text_of(xml), "Слева\nЗаголовок\nВторой\n");
  EXPECT_EQ(cell_properties(doc),
            (std::vector<P>{{"w:tcW"}, {"w:tcW", "w:gridSpan=3"}, {"w:gridSpan=4"}}));
}

// The office suite reads the colours and merges as cell properties.
TEST_F(DocxtplTagsTest, OfficeSuiteShowsColoursAndMergedCells) {
  if (testing::find_office().empty()) GTEST_SKIP() << "no office suite installed";
  std::string rows = row({cell("{%tr for a in items %}")}) +
                     row({cell("{% vm %}Группа"), cell("{% cellbg a.bg %}{{ a.name }}")}) +
                     row({cell("{%tr endfor %}")});
  render(table(rows), items());
  std::string command = "/usr/bin/soffice -env:UserInstallation=file://" +
                        (dir.path() / "profile").string() +
                        " --headless --convert-to html --outdir '" + dir.path().string() + "' '" +
                        out.string() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string html = read_file(dir.path() / "out.html");
  for (const char* want : {"rowspan=\"3\"", "bgcolor=\"#ff0000\"", "bgcolor=\"#0000ff\""})
    EXPECT_NE(html.find(want), std::string::npos) << want;
}

TEST_F(DocxtplTagsTest, DashedTagsJoinTheNeighbouringParagraphs) {
  // A joining dash only joins: the blanks at the joined ends stay (a no-break space is how
  // a user puts a blank there).
  const std::string nbsp = "\u00A0";
  std::string body = para("Живёт") + para("{%- if город -%}") + para(nbsp + "в городе") +
                     para("{%- else -%}") + para(nbsp + "в селе") + para("{%- endif -%}") +
                     para(".") + para("Конец");
  jinja::Object ctx = items();
  EXPECT_EQ(text_of(render(body, ctx)), "Живёт" + nbsp + "в городе.\nКонец\n");
  ctx.set("город", false);
  EXPECT_EQ(text_of(render(body, ctx)), "Живёт" + nbsp + "в селе.\nКонец\n");

  struct Case {
    const char* name;
    std::string body, text;
  } cases[] = {
      {"nothing to join: the tags only meet each other",
       para("до") + para("{% if True -%}") + para("{%- endif %}") + para("после"), "до\n\nпосле\n"},
      {"no join into a table", para("текст") + table(row({cell("{%- if город %}да{% endif %}")})),
       "текст\nда\n"},
      {"line breaks instead of paragraph ends",
       "<w:p><w:r><w:t>Живёт</w:t><w:br/><w:t>{%- if город -%}</w:t><w:br/><w:t>" + nbsp +
           "в городе</w:t><w:br/><w:t>{%- endif -%}</w:t><w:br/><w:t>.</w:t></w:r></w:p>",
       "Живёт" + nbsp + "в городе.\n"},
      {"a dashed paragraph tag still takes out its paragraph, and joins nothing",
       para("А") + para("{%p- if город -%}") + para("Б") + para("{%p- endif -%}") + para("В"),
       "А\nБ\nВ\n"},
      {"no join over other tags in the text",
       para("{% if город -%} {{ Пол }}{% endif %}") + para("дальше"), "Жен\nдальше\n"},
      {"no join over text: the dash takes only the blanks before it",
       para("{% if город -%}  да") + para("{% endif %}дальше"), "да\nдальше\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_of(render(c.body, items())), c.text) << c.name;
}

// A block tag with a joining dash alone in a table row takes the row away, as a row tag
// does; so does a row tag typed with doubled braces.
TEST_F(DocxtplTagsTest, ALoneDashedBlockTagTakesItsRowAway) {
  const std::string body_row = row({cell("{{ s.name }}"), cell("x")});
  struct Case {
    const char* name;
    std::string rows, text;
    std::size_t row_count;
  } cases[] = {
      {"{%- … %} and {% … -%}, the other cell empty",
       row({cell("{%- for s in items %}"), cell("")}) + body_row +
           row({cell("{% endfor -%}"), cell("")}),
       "Первый\nx\nВторой\nx\nТретий\nx\n", 3},
      {"both dashes, blanks beside the tag",
       row({cell(" {%- if город -%} "), cell(" ")}) + row({cell("да"), cell("")}) +
           row({cell("{%- endif -%}")}),
       "да\n\n", 1},
      {"doubled braces around row tags",
       row({cell("{{%tr for s in items %}}")}) + body_row + row({cell("{{%tr endfor %}}")}),
       "Первый\nx\nВторой\nx\nТретий\nx\n", 3},
      {"without a dash the row stays",
       row({cell("{% if город %}")}) + row({cell("да")}) + row({cell("{% endif %}")}), "\nда\n\n",
       3},
      {"with other text in the row the row stays",
       row({cell("{%- if город %}"), cell("да{% endif %}")}), "\nда\n", 1},
  };
  for (const auto& c : cases) {
    pugi::xml_document doc;
    std::string xml =
        render(table(row({cell("Имя")}) + c.rows + row({cell("Итого")})), items(), &doc);
    EXPECT_EQ(text_of(xml), "Имя\n" + c.text + "Итого\n") << c.name;
    EXPECT_EQ(doc.select_nodes("//w:tr").size(), c.row_count + 2) << c.name;
  }
}

TEST_F(DocxtplTagsTest, EscapedBracesPrintAsBraces) {
  testing::DocSpec spec;
  spec.body = para("{_{ ФИО }_} и {_% if x %_} и {{ Пол }}");
  // A part with escapes but no tags.
  spec.parts["word/footer1.xml"] = std::string("<w:ftr ") + testing::kNamespaces + ">" +
                                   para("Стр. {_{ страница }_}") + "</w:ftr>";
  write_docx(in, spec);
  DocxTemplate::open(in).render_to_file(items(), out);
  EXPECT_EQ(text_of(read_part(out, "word/document.xml")), "{{ ФИО }} и {% if x %} и Жен\n");
  EXPECT_EQ(text_of(read_part(out, "word/footer1.xml")), "Стр. {{ страница }}\n");
}

TEST_F(DocxtplTagsTest, MisplacedTagsAreSyntaxErrorsThatTellTheirPlace) {
  struct Case {
    std::string body, place;
  } cases[] = {
      {para("{% cellbg 'FF0000' %}"), "основной текст, строка 1: {% cellbg 'FF0000' %}"},
      {para("а") + para("{% vm %}"), "основной текст, строка 2: {% vm %}"},
      {para("{#tr нет строки #}"), "основной текст, строка 1: {#tr нет строки #}"},
      // The merged cell's text stands in a condition of its own: a block must not leave it.
      {table(row({cell("{%tc for x in [1, 2] %}"), cell("{% hm %}{% if город %}да"),
                  cell("{% endif %}"), cell("{%tc endfor %}")})),
       "основной текст, таблица 1, строка 1, ячейка 2: {% hm %}"},
      {table(row({cell("{%tr for a in items %}")}) + row({cell("{% else %}{% vm %}")}) +
             row({cell("{%tr endfor %}")})),
       "основной текст, таблица 1, строка 2, ячейка 1: {% vm %}"},
      // Braces typed twice around a tag that is no element tag: the language cannot read
      // it, and the place says where it is, in a paragraph or a table cell.
      {para("а") + para("{{% if город %}}да{% endif %}"),
       "основной текст, строка 2: {{% if город %}}"},
      {table(row({cell("x")})) + para("а") +
           table(row({cell("x"), cell("y")}) +
                 row({cell("z"), cell("{{% for i in items %}}{{ i }}{% endfor %}")})),
       "основной текст, таблица 2, строка 2, ячейка 2: {{% for i in items %}}"},
      // A tag typed over a line break is shown on one line.
      {para("а") + "<w:p><w:r><w:t>{{ Пол</w:t><w:br/><w:t>+ }}</w:t></w:r></w:p>",
       "основной текст, строка 2: {{ Пол + }}"},
  };
  for (const auto& c : cases) {
    write_docx(in, {.body = c.body});
    try {
      DocxTemplate::open(in);
      ADD_FAILURE() << c.body;
    } catch (const jinja::SyntaxError& e) {
      EXPECT_EQ(e.place(), c.place) << e.what();
    }
  }
}

}  // namespace
}  // namespace zorvik::docx
