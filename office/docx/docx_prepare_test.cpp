// Template preparation: blanks kept where tags shorten the text, quotes inside tags, typed
// breaks as newlines, and the place that syntax errors tell.
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/fs.h"
#include "office/docx/docx_template.h"
#include "office/docx/docx_test_support.h"
#include "office/docx/office_suite_testing.h"
#include "office/docx/template_place.h"
#include "office/jinja/template.h"

namespace zorvik::docx {
namespace {

using testing::read_part;
using testing::text_of;
using testing::write_docx;

// Builds the context most cases share. "Итог" holds two objects, and loops print their "ФИО"
// values in list order; "Пол" and "Орг" are the strings the quote cases compare against. Changing
// any of these values changes the expected texts.
jinja::Object people_context() {
  jinja::List people;
  for (const char* name : {"Иванов", "Петров"}) {
    jinja::Object p;
    p.set("ФИО", name);
    people.push_back(p);
  }
  jinja::Object ctx;
  ctx.set("Итог", people);
  ctx.set("Пол", "Жен");
  ctx.set("Орг", "ООО «Вектор»");
  return ctx;
}

// Texts that begin or end with a blank but lack xml:space="preserve": word processors
// drop those blanks.
std::vector<std::string> texts_losing_blanks(const std::string& xml) {
  pugi::xml_document doc;
  // parse_ws_pcdata keeps text nodes made only of blanks; without it a w:t holding just a space
  // would be dropped while parsing and never checked.
  doc.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata);
  std::vector<std::string> bad;
  for (auto t : doc.select_nodes("//w:t")) {
    std::string text = t.node().text().get();
    // Only the first and last characters count, and empty text has no edge. For example, once its
    // tags are cut out, the run "}}, {%" leaves ", ", which ends in a blank, so its w:t must carry
    // the attribute.
    bool blank_edge = !text.empty() && (text.front() == ' ' || text.back() == ' ');
    // A w:t without the attribute yields an empty value, which differs from "preserve", so the
    // text is reported.
    if (blank_edge && std::string(t.node().attribute("xml:space").value()) != "preserve")
      bad.push_back(text);
  }
  return bad;
}

// Each test gets its own temporary directory, and `in` and `out` stay fixed within it, so every
// render overwrites the previous template and result.
class PrepareTest : public ::testing::Test {
 protected:
  TempDir dir{"docx-prepare-test"};
  fs::path in = dir.path() / "template.docx";
  fs::path out = dir.path() / "out.docx";

  // Writes `body` as the main text of a new package at `in`, renders it with `ctx` into `out` and
  // returns the rendered main part, so loops over cases reuse the same two files.
  std::string render_xml(const std::string& body, const jinja::Object& ctx) {
    write_docx(in, {.body = body});
    DocxTemplate::open(in).render_to_file(ctx, out);
    return read_part(out, "word/document.xml");
  }
};

// Runs split the way spell-checking splits them: the pieces around the tags are stored
// without xml:space, and cutting the tags out leaves blanks at their edges.
const std::string kSplitLoop =
    R"(<w:p><w:r><w:t xml:space="preserve">Слушатели: </w:t></w:r><w:r><w:t>{% for s in Итог %}{{</w:t></w:r>)"
    R"(<w:proofErr w:type="spellStart"/><w:r><w:t>s.ФИО</w:t></w:r><w:proofErr w:type="spellEnd"/>)"
    R"(<w:r><w:t>}}, {%</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>endfor %}конец</w:t></w:r></w:p>)";

// Each loop pass emits a name and the ", " that followed "}}", so two people give "Иванов, Петров,
// " before "конец"; text_of ends each paragraph with a newline.
TEST_F(PrepareTest, TextsShortenedByTagsKeepTheirBlanks) {
  std::string xml = render_xml(kSplitLoop, people_context());
  EXPECT_EQ(text_of(xml), "Слушатели: Иванов, Петров, конец\n");
  // An empty list means every w:t whose text now starts or ends in a blank carries
  // xml:space="preserve"; on failure the rendered XML is printed to show which one does not.
  EXPECT_EQ(texts_losing_blanks(xml), std::vector<std::string>{}) << xml;
  // Text without tags is left exactly as it was.
  EXPECT_NE(xml.find(R"(<w:t xml:space="preserve">Слушатели: </w:t>)"), std::string::npos) << xml;
}

// Word processors honour only the attribute: the office suite's own text of the result.
TEST_F(PrepareTest, OfficeSuiteShowsTheKeptBlanks) {
  // The conversion needs an installed office suite, so the test is skipped wherever find_office
  // finds none.
  if (testing::find_office().empty()) GTEST_SKIP() << "no office suite installed";
  render_xml(kSplitLoop, people_context());
  // UserInstallation points the suite's profile into the temporary directory, so the run starts
  // from a fresh profile. --convert-to writes out.txt beside out.docx, and since all output is
  // discarded only the exit status is checked.
  std::string command = "/usr/bin/soffice -env:UserInstallation=file://" +
                        (dir.path() / "profile").string() +
                        " --headless --convert-to txt:Text --outdir '" + dir.path().string() +
                        "' '" + out.string() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string text = read_file(dir.path() / "out.txt");
  // The text the suite itself extracts must still hold the blank after the colon and after each
  // comma.
  EXPECT_NE(text.find("Слушатели: Иванов, Петров, конец"), std::string::npos) << text;
}

// Each case is one run in one paragraph. «», “” and ‘’ open and close strings like ASCII quotes,
// but inside a string opened by another quote they are plain text. Nested guillemets pair up, so
// «ООО «Вектор»» keeps its inner pair. A no-break space stays inside a string and acts as a blank
// between tokens.
TEST_F(PrepareTest, TypographicQuotesDelimitStringsButStayInsideThem) {
  const std::string nbsp = "\u00A0";
  struct Case {
    std::string tag, text;
  } cases[] = {
      {"{% if Пол == «Жен» %}она{% endif %}", "она"},
      {"{% if Пол == “Жен” %}она{% endif %}", "она"},
      {"{% if Пол == ‘Жен’ %}она{% endif %}", "она"},
      {"{{ 'ООО «Вектор»' }}", "ООО «Вектор»"},
      {"{{ \"ООО «Вектор» и “Ко”\" }}", "ООО «Вектор» и “Ко”"},
      {"{{ «ООО «Вектор»» }}", "ООО «Вектор»"},
      {"{{ “Он сказал \"да\"” }}", "Он сказал \"да\""},
      {"{% if Орг == «ООО «Вектор»» %}совпало{% endif %}", "совпало"},
      {"{{ 'a" + nbsp + "b' }}", "a" + nbsp + "b"},
      {"{{" + nbsp + "Пол" + nbsp + "}}", "Жен"},
      {"{{ 'It’s' }}", "It’s"},
  };
  // Every case renders with the same context, and the tag is printed on failure; the expected text
  // gains the newline that text_of puts after the paragraph.
  for (const auto& c : cases) {
    std::string body = "<w:p><w:r><w:t>" + c.tag + "</w:t></w:r></w:p>";
    EXPECT_EQ(text_of(render_xml(body, people_context())), c.text + "\n") << c.tag;
  }
}

// One paragraph whose lines end in typed breaks (Shift+Enter), each line a run of its own.
std::string broken_lines(std::initializer_list<std::string> lines) {
  // The first line gets no break and each later run starts with w:br, so n lines give n - 1
  // breaks. xml:space="preserve" keeps edge blanks such as those in "   {{ i }}" in the template
  // text.
  std::string body = "<w:p>";
  bool first = true;
  for (const std::string& line : lines) {
    body += "<w:r>";
    if (!first) body += "<w:br/>";
    body += "<w:t xml:space=\"preserve\">" + line + "</w:t></w:r>";
    first = false;
  }
  return body + "</w:p>";
}

// A typed break is a newline and a typed tab a tab to the language: whitespace control
// takes them out, and a tag may span them.
TEST_F(PrepareTest, TypedBreaksAreNewlinesToTheLanguage) {
  // Used where a no-break space must survive whitespace control, which the cases below show takes
  // only ordinary blanks and breaks.
  const std::string nbsp = "\u00A0";
  // In the first case the loop prints 1 and 2, and "-%}" removes the break and the three blanks
  // before "{{ i }}", giving "12". In the page-break case "{{-" finds no newline to take, so the
  // break stays and text_of shows it as "\n". A tag or comment spanning a break consumes that
  // break, while a break inside a string literal becomes part of the string.
  struct Case {
    const char* name;
    std::string body, text;
  } cases[] = {
      {"-%} takes the break and the blanks after it",
       broken_lines({"{% for i in [1, 2] -%}", "   {{ i }}{% endfor %}"}), "12"},
      {"{{- and -}} take the breaks on both sides", broken_lines({"a", "{{- 1 -}}", "b"}), "a1b"},
      {"{%- takes the blanks and the breaks before it, several lines back",
       broken_lines({"a  ", "", "   {%- if True %}x{% endif %}"}), "ax"},
      {"a comment's dashes too", broken_lines({"a", "{#- заметка -#}", "b"}), "ab"},
      {"without a dash the breaks stay", broken_lines({"a", "{{ 1 }}", "b"}), "a\n1\nb"},
      {"a no-break space is no blank to take", broken_lines({"{{ 1 -}}", nbsp + "b"}),
       "1" + nbsp + "b"},
      {"the break in a run of its own, the tag in a formatted run",
       R"(<w:p><w:r><w:t>a</w:t></w:r><w:r><w:br/></w:r><w:r><w:rPr><w:b/></w:rPr>)"
       R"(<w:t xml:space="preserve">  {{- 1 }}</w:t></w:r></w:p>)",
       "a1"},
      {"a typed tab", R"(<w:p><w:r><w:t>a</w:t><w:tab/><w:t>{{- 1 }}</w:t></w:r></w:p>)", "a1"},
      {"a page break is no newline",
       R"(<w:p><w:r><w:t>a</w:t><w:br w:type="page"/><w:t>{{- 1 }}</w:t></w:r></w:p>)", "a\n1"},
      {"inside a raw block the dash is text", broken_lines({"{% raw %}a", "{{- x }}{% endraw %}"}),
       "a\n{{- x }}"},
      {"a tag spanning a break works and leaves no break",
       broken_lines({"({% for i in", "[1, 2] %}{{ i }}{% endfor %})"}), "(12)"},
      {"a break inside a string literal stays in the string", broken_lines({"{{ 'a", "b' }}"}),
       "a\nb"},
      {"a comment spanning a break leaves none", broken_lines({"x{# заметка", "ещё #}y"}), "xy"},
  };
  // text_of sets well_formed, so joining runs across removed breaks must still leave XML that
  // parses.
  for (const auto& c : cases) {
    bool well_formed = false;
    EXPECT_EQ(text_of(render_xml(c.body, people_context()), &well_formed), c.text + "\n") << c.name;
    EXPECT_TRUE(well_formed) << c.name;
  }
}

// A paragraph of one run holding `text`.
std::string para(const std::string& text) {
  // Each call adds exactly one paragraph, so the number in a place line counts para calls in
  // order; in the first syntax case the split tag sits in the third paragraph.
  return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>";
}

// What a syntax error carries for the message's place line.
TEST_F(PrepareTest, SyntaxErrorsTellThePartTheParagraphAndTheTagAsWritten) {
  // A place line gives the part label, then the paragraph number or, in a table, the table, row
  // and cell, then the tag as typed with its runs joined. The bookmark and the italic run vanish
  // in "{{ Дата рождения }}", and an unclosed tag is cut at its paragraph's end.
  struct Case {
    const char* name;
    testing::DocSpec spec;
    std::string place;
  } cases[] = {
      {"blank in a name, tag split over runs with a bookmark",
       {.body =
            para("Справка") + para("выдана") +
            R"(<w:p><w:r><w:t>Дата: {{ Дата</w:t></w:r><w:bookmarkStart w:id="1" w:name="x"/>)"
            R"(<w:r><w:rPr><w:i/></w:rPr><w:t xml:space="preserve"> рождения }}</w:t></w:r></w:p>)"},
       "основной текст, строка 3: {{ Дата рождения }}"},
      {"typographic quotes shown as typed",
       {.body = para("{% if Пол %}") + para("{{ Пол == «Жен» и }}") + para("{% endif %}")},
       "основной текст, строка 2: {{ Пол == «Жен» и }}"},
      {"a tag left open in its paragraph",
       {.body = para("а") + "<w:p><w:r><w:t>{{ФИО</w:t></w:r></w:p>" + para("}}")},
       "основной текст, строка 2: {{ФИО"},
      {"a row tag outside a table",
       {.body = para("{%tr for s in Итог %}")},
       "основной текст, строка 1: {%tr for s in Итог %}"},
      {"in a table: the table, its row and the cell",
       {.body = "<w:tbl><w:tr><w:tc>" + para("a") + para("b") + "</w:tc><w:tc>" +
                para("{{ 1 + }}") + "</w:tc></w:tr></w:tbl>"},
       "основной текст, таблица 1, строка 1, ячейка 2: {{ 1 + }}"},
      {"in a header",
       {.body = para("{{ a }}"),
        .parts = {{"word/header2.xml", std::string("<w:hdr ") + testing::kNamespaces + ">" +
                                           para("x") + para("{% if %}") + "</w:hdr>"}}},
       "верхний колонтитул, строка 2: {% if %}"},
  };
  // Syntax errors must surface at open, before any rendering. place() carries the place line,
  // while what() must also contain a part path beginning with "word/".
  for (const auto& c : cases) {
    write_docx(in, c.spec);
    try {
      DocxTemplate::open(in);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const jinja::SyntaxError& e) {
      EXPECT_EQ(e.place(), c.place) << c.name << "\n" << e.what();
      EXPECT_NE(std::string(e.what()).find("word/"), std::string::npos) << e.what();
    }
  }
}

// A render error is told by its paragraph or cell and the tag; never by a line and column
// of the part's XML, which the user cannot see.
TEST_F(PrepareTest, RenderErrorsTellTheParagraphOrCellInsteadOfTheXmlPosition) {
  // Both templates parse, so open succeeds and the error can only come from rendering with an
  // empty context: floor division by zero, and subtracting a number from a string.
  struct Case {
    const char* name;
    std::string body;
    std::string place;
  } cases[] = {
      {"a paragraph", para("Итог") + para("{{ 1 // 0 }}"),
       "основной текст, строка 2: {{ 1 // 0 }}"},
      {"a table cell",
       "<w:tbl><w:tr><w:tc>" + para("a") + "</w:tc><w:tc>" + para("{{ 'a' - 1 }}") +
           "</w:tc></w:tr></w:tbl>",
       "основной текст, таблица 1, строка 1, ячейка 2: {{ 'a' - 1 }}"},
  };
  for (const auto& c : cases) {
    write_docx(in, {.body = c.body});
    auto tmpl = DocxTemplate::open(in);
    try {
      tmpl.render_to_bytes({});
      ADD_FAILURE() << c.name << ": no error";
    } catch (const jinja::RenderError& e) {
      EXPECT_EQ(e.place(), c.place) << c.name;
      // what() must not contain "столбец", the word a column of the XML position would bring.
      EXPECT_EQ(std::string(e.what()).find("столбец"), std::string::npos) << e.what();
    }
  }
}

// header3 and footer1 get the plain header and footer labels without their numbers, and a part
// with no label, such as the comments, is named by its path.
TEST(TemplatePlaceTest, NamesPartsAndUnknownNames) {
  struct Label {
    const char* part;
    const char* label;
  } labels[] = {
      {"word/document.xml", "основной текст"},    {"word/header3.xml", "верхний колонтитул"},
      {"word/footer1.xml", "нижний колонтитул"},  {"word/footnotes.xml", "сноски"},
      {"word/endnotes.xml", "концевые сноски"},   {"docProps/core.xml", "свойства документа"},
      {"word/comments.xml", "word/comments.xml"},
  };
  for (const auto& l : labels) EXPECT_EQ(part_label(l.part), l.label);

  // The language reports a position in the prepared text; the place names the tag there
  // or, between tags, the one before.
  PreparedPart part;
  // The first line ends at "\n", so {1, 9} falls on the "a" of the first tag, {2, 6} on the "{" of
  // the second, and {2, 40} inside the third. {2, 1} lies after the first tag's end and before the
  // second tag, so the first tag names it.
  part.source = "<w:p>{{ a|шрифт }}</w:p>\n<w:p>{% таблица %}</w:p><w:p>{{ x is чётное }}</w:p>";
  auto at = [&](std::string_view s) { return part.source.find(s); };
  // Each tag holds its start and end offsets in `source`, its location and its text as written;
  // the first tag ends where the first "</w:p>" begins.
  part.tags = {{at("{{ a"), at("</w:p>"), {.paragraph = 4}, "{{ a|шрифт }}"},
               {at("{% т"), at("{% т") + 18, {.paragraph = 7}, "{% таблица %}"},
               {at("{{ x"), at("{{ x") + 22, {.paragraph = 8}, "{{ x is чётное }}"}};
  // A non-empty unknown name adds its kind and the name after the tag: a filter for "шрифт" after
  // "|", a tag for "таблица" after "{%", and a test for "чётное" after "is".
  struct Case {
    jinja::Position pos;
    std::string unknown, place;
  } cases[] = {
      {{1, 9}, "шрифт", "основной текст, строка 4: {{ a|шрифт }}, неизвестный фильтр «шрифт»"},
      {{2, 6}, "таблица", "основной текст, строка 7: {% таблица %}, неизвестный тег «таблица»"},
      {{2, 40},
       "чётное",
       "основной текст, строка 8: {{ x is чётное }}, неизвестная проверка «чётное»"},
      {{2, 1}, "", "основной текст, строка 4: {{ a|шрифт }}"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(place_in(part, "word/document.xml", c.pos, c.unknown), c.place) << c.place;
  // With no tags there is nothing to point at, so only the part's label remains.
  EXPECT_EQ(place_in(PreparedPart{}, "word/footer1.xml", {1, 1}), "нижний колонтитул");
}

}  // namespace
}  // namespace zorvik::docx
