#include "merge/join_copies.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "base/fs.h"
#include "office/docx/docx_composer.h"
#include "office/docx/docx_test_support.h"
#include "office/jinja/template.h"

namespace zorvik::merge {
namespace {

using docx::testing::read_part;
using docx::testing::text_of;

// A template with a table and a footer that read the context.
void write_template(const fs::path& path, const std::string& body_text) {
  docx::testing::DocSpec spec;
  spec.body = "<w:p><w:r><w:t xml:space=\"preserve\">" + body_text +
              "</w:t></w:r></w:p><w:tbl><w:tr><w:tc><w:p><w:r><w:t>{{Группа}}</w:t></w:r>"
              "</w:p></w:tc></w:tr></w:tbl><w:p><w:r><w:t>Конец</w:t></w:r></w:p>";
  spec.sect =
      "<w:sectPr><w:footerReference w:type=\"default\" r:id=\"rId9\"/>"
      "<w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr>";
  spec.parts["word/footer1.xml"] = std::string("<w:ftr ") + docx::testing::kNamespaces +
                                   "><w:p><w:r><w:t>Подвал {{ФИО}}</w:t></w:r></w:p></w:ftr>";
  spec.rels.push_back(
      "<Relationship Id=\"rId9\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer\" "
      "Target=\"footer1.xml\"/>");
  docx::testing::write_docx(path, spec);
}

std::vector<jinja::Object> contexts(
    std::initializer_list<std::pair<const char*, const char*>> rows) {
  std::vector<jinja::Object> out;
  for (const auto& [name, group] : rows) {
    jinja::Object row;
    row.set("ФИО", jinja::Value(std::string(name)));
    row.set("Группа", jinja::Value(std::string(group)));
    out.push_back(std::move(row));
  }
  return out;
}

std::size_t page_breaks(const std::string& xml) {
  std::size_t count = 0;
  for (std::size_t at = 0; (at = xml.find("w:type=\"page\"", at)) != std::string::npos; ++at)
    ++count;
  return count;
}

// The document joined in memory holds what joining copies rendered from a page-break
// template on disk holds: every copy in order, each followed by a page break, and the
// first copy's footer.
TEST(JoinCopiesTest, SameDocumentAsJoiningCopiesWrittenToDisk) {
  TempDir dir;
  fs::path tmpl_path = dir.path() / path_from_utf8("Справка.docx");
  write_template(tmpl_path, "Справка для {{ФИО}}");
  auto rows = contexts({{"Иванов", "ИС-21"}, {"Петров", "ИС-22"}, {"Сидоров", "ИС-21"}});

  // The reference: the page-break template and every copy written as files, then joined.
  fs::path page_break = dir.path() / "page_break.docx";
  {
    docx::DocxComposer composer(tmpl_path);
    composer.append_page_break();
    composer.save(page_break);
  }
  auto with_break = docx::DocxTemplate::open(page_break);
  std::vector<fs::path> copies;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    copies.push_back(dir.path() / (std::to_string(i) + ".docx"));
    with_break.render_to_file(rows[i], copies.back());
  }
  docx::DocxComposer reference(copies.front());
  for (std::size_t i = 1; i < copies.size(); ++i) reference.append(copies[i]);
  reference.save(dir.path() / "reference.docx");

  std::size_t joined = 0;
  join_copies(docx::DocxTemplate::open(tmpl_path), rows, dir.path() / "joined.docx",
              [&] { ++joined; });
  EXPECT_EQ(joined, rows.size());

  std::string expected = read_part(dir.path() / "reference.docx", "word/document.xml");
  std::string actual = read_part(dir.path() / "joined.docx", "word/document.xml");
  EXPECT_EQ(text_of(actual),
            "Справка для Иванов\nИС-21\nКонец\n\n\n"
            "Справка для Петров\nИС-22\nКонец\n\n\n"
            "Справка для Сидоров\nИС-21\nКонец\n\n\n");
  EXPECT_EQ(actual, expected);  // byte for byte
  EXPECT_EQ(page_breaks(actual), rows.size());
  EXPECT_EQ(page_breaks(expected), rows.size());
  EXPECT_EQ(read_part(dir.path() / "joined.docx", "word/footer1.xml"),
            read_part(dir.path() / "reference.docx", "word/footer1.xml"));
}

TEST(JoinCopiesTest, ARowThatFailsToRenderLeavesNoDocument) {
  TempDir dir;
  fs::path tmpl_path = dir.path() / path_from_utf8("Справка.docx");
  write_template(tmpl_path, "{{ ФИО ~ (10 // Группа|int) }}");
  auto tmpl = docx::DocxTemplate::open(tmpl_path);
  fs::path out = dir.path() / "joined.docx";
  std::size_t joined = 0;
  // The third row divides by zero; the rows before it were joined, nothing was saved.
  auto rows = contexts({{"Иванов", "1"}, {"Петров", "2"}, {"Сидоров", "0"}, {"Козлов", "5"}});
  EXPECT_THROW(join_copies(tmpl, rows, out, [&] { ++joined; }), jinja::RenderError);
  EXPECT_EQ(joined, 2u);
  EXPECT_FALSE(fs::exists(out));
  EXPECT_THROW(join_copies(tmpl, {}, out, [] {}), std::invalid_argument);
}

}  // namespace
}  // namespace zorvik::merge
