// Checks against a real office suite: it saves a template with split runs, and it opens
// what we render and compose and reads back the expected text. Skipped without one.
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/fs.h"
#include "office/docx/docx_composer.h"
#include "office/docx/docx_template.h"
#include "office/docx/docx_test_support.h"
#include "office/docx/office_suite_testing.h"

namespace zorvik::docx {
namespace {

using testing::convert;
using testing::find_office;

// The gender key is fixed to "Жен", so every render takes the first branch and prints "Она
// учится.".
jinja::Object context(const std::string& name, const std::string& group) {
  jinja::Object o;
  o.set("ФИО", name);
  o.set("Группа", group);
  o.set("Пол", "Жен");
  return o;
}

// The test saves a split-run template as .docx, renders three documents from it and composes them
// into one. It then has the office suite export them as plain text, which shows both that the
// files open and what they contain.
TEST(DocxOfficeTest, SuiteOpensWhatWeRenderAndCompose) {
  std::string office = find_office();
  if (office.empty()) GTEST_SKIP() << "no office suite installed";
  TempDir dir("docx-office");
  // A template typed in the word processor: the placeholder spans differently formatted
  // spans, so the saved .docx has it split over runs.
  fs::path fodt = dir.path() / "typed.fodt";
  // The first tag is split over bold and italic spans, and the second has its outer braces outside
  // its span. The `{%p %}` tags each fill a paragraph of their own, and the condition uses
  // typographic quotes.
  write_file_atomically(fodt, R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:automatic-styles>
<style:style style:name="B" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>
<style:style style:name="I" style:family="text"><style:text-properties fo:font-style="italic"/></style:style>
</office:automatic-styles>
<office:body><office:text>
<text:p>Справка выдана <text:span text:style-name="B">{{</text:span><text:span text:style-name="I">ФИ</text:span><text:span text:style-name="B">О}}</text:span>, группа {<text:span text:style-name="I">{ Группа }</text:span>}.</text:p>
<text:p><text:span text:style-name="B">{%p if Пол == “Жен” %}</text:span></text:p>
<text:p>Она учится.</text:p>
<text:p>{%p else %}</text:p>
<text:p>Он учится.</text:p>
<text:p>{%p endif %}</text:p>
</office:text></office:body></office:document>
)");
  // The suite names its output after the input, so typed.fodt becomes typed.docx in the same
  // folder.
  convert(office, dir.path(), "docx", {fodt}, dir.path());
  fs::path typed = dir.path() / "typed.docx";
  ASSERT_TRUE(fs::exists(typed));
  std::string saved = testing::read_part(typed, "word/document.xml");
  // If the suite kept the tag in one run, the test would not cover split runs, so this condition
  // is checked first.
  ASSERT_EQ(saved.find("{{ФИО}}"), std::string::npos) << "the suite did not split the tag";

  auto tmpl = DocxTemplate::open(typed);
  std::vector<fs::path> rendered;
  // "&" and "<" have to be escaped in the XML; the text read back shows that they come out as
  // literal characters.
  const char* names[] = {"Иванова Анна & Ко", "Петрова <Вера>", "Сидорова Ольга"};
  for (int i = 0; i < 3; ++i) {
    rendered.push_back(dir.path() / ("r" + std::to_string(i) + ".docx"));
    tmpl.render_to_file(context(names[i], "ИС-" + std::to_string(i)), rendered.back());
  }
  fs::path composed = dir.path() / "composed.docx";
  // The first rendered document is the base, and each later one is appended after a page break,
  // which keeps the order r0, r1, r2.
  DocxComposer composer(rendered[0]);
  for (int i = 1; i < 3; ++i) {
    composer.append_page_break();
    composer.append(rendered[i]);
  }
  composer.save(composed);

  fs::path txt = dir.path() / "txt";
  fs::create_directories(txt);
  // r2 is not exported on its own; its text is checked only inside the composed document.
  convert(office, dir.path(), "txt:Text", {rendered[0], rendered[1], composed}, txt);
  auto text = [&](const char* name) {
    std::string t = read_file(txt / name);
    // The text export may begin with a UTF-8 byte order mark, which is stripped so that the
    // strings can be compared exactly.
    if (t.rfind("\xEF\xBB\xBF", 0) == 0) t = t.substr(3);
    return t;
  };
  // The `{%p %}` paragraphs and the branch not taken must leave no lines behind.
  EXPECT_EQ(text("r0.txt"), "Справка выдана Иванова Анна & Ко, группа ИС-0.\nОна учится.\n");
  EXPECT_EQ(text("r1.txt"), "Справка выдана Петрова <Вера>, группа ИС-1.\nОна учится.\n");
  std::string all = text("composed.txt");
  // Only the presence and order of the three bodies is checked, and the whole text is printed on
  // failure.
  std::size_t a = all.find("Иванова Анна & Ко, группа ИС-0."),
              b = all.find("Петрова <Вера>, группа ИС-1."),
              c = all.find("Сидорова Ольга, группа ИС-2.");
  EXPECT_TRUE(a != std::string::npos && b != std::string::npos && c != std::string::npos && a < b &&
              b < c)
      << all;
}

}  // namespace
}  // namespace zorvik::docx
