#include "merge/join_copies.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "base/fs.h"
#include "office/docx/docx_composer.h"
#include "office/docx/docx_test_support.h"
#include "office/docx/office_suite_testing.h"
#include "office/jinja/template.h"

namespace zorvik::merge {
namespace {

using docx::testing::read_part;
using docx::testing::text_of;

// A template with a table that reads the context, and a footer of `footer_text`; with a
// `header_text`, a header too.
void write_template(const fs::path& path, const std::string& body_text,
                    const std::string& footer_text = "Подвал",
                    const std::string& header_text = "") {
  docx::testing::DocSpec spec;
  spec.body = "<w:p><w:r><w:t xml:space=\"preserve\">" + body_text +
              "</w:t></w:r></w:p><w:tbl><w:tr><w:tc><w:p><w:r><w:t>{{Группа}}</w:t></w:r>"
              "</w:p></w:tc></w:tr></w:tbl><w:p><w:r><w:t>Конец</w:t></w:r></w:p>";
  spec.sect =
      "<w:sectPr>" +
      std::string(header_text.empty() ? ""
                                      : "<w:headerReference w:type=\"default\" r:id=\"rId8\"/>") +
      "<w:footerReference w:type=\"default\" r:id=\"rId9\"/>"
      "<w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr>";
  auto part = [&](const char* root, const std::string& text, const char* id, const char* kind,
                  const char* target) {
    spec.parts[std::string("word/") + target] = std::string("<w:") + root + " " +
                                                docx::testing::kNamespaces + "><w:p><w:r><w:t>" +
                                                text + "</w:t></w:r></w:p></w:" + root + ">";
    spec.rels.push_back(std::string("<Relationship Id=\"") + id +
                        "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                        "relationships/" +
                        kind + "\" Target=\"" + target + "\"/>");
  };
  part("ftr", footer_text, "rId9", "footer", "footer1.xml");
  if (!header_text.empty()) part("hdr", header_text, "rId8", "header", "header1.xml");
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
// template's footer, which holds no tag.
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

// Headers and footers that read the row: every copy is a section of its own whose header
// and footer show its row's values, on every page of the copy; equal ones are stored once.
TEST(JoinCopiesTest, EachCopyKeepsItsOwnHeaderAndFooterValues) {
  TempDir dir;
  fs::path tmpl_path = dir.path() / path_from_utf8("Справка.docx");
  write_template(tmpl_path, "Справка для {{ФИО}}", "Подвал {{ФИО}}", "Шапка {{Группа}}");
  auto rows = contexts({{"Иванов", "ИС-21"}, {"Петров", "ИС-22"}, {"Сидоров", "ИС-21"}});
  fs::path out = dir.path() / "joined.docx";
  join_copies(docx::DocxTemplate::open(tmpl_path), rows, out, [] {});

  ZipReader zip(out);
  pugi::xml_document doc, rels;
  std::string document_xml = zip.read("word/document.xml");
  ASSERT_TRUE(doc.load_string(document_xml.c_str()));
  ASSERT_TRUE(rels.load_string(zip.read("word/_rels/document.xml.rels").c_str()));
  EXPECT_EQ(text_of(document_xml),
            "Справка для Иванов\nИС-21\nКонец\nСправка для Петров\nИС-22\nКонец\n"
            "Справка для Сидоров\nИС-21\nКонец\n\n\n");
  EXPECT_EQ(page_breaks(document_xml), 1u);  // the last one; the others are section breaks
  auto part_text = [&](pugi::xml_node sect, const char* slot) {
    std::string id = sect.child(slot).attribute("r:id").value();
    auto rel = rels.select_node(("//Relationship[@Id='" + id + "']").c_str()).node();
    EXPECT_TRUE(rel) << slot << " " << id;
    return text_of(zip.read("word/" + std::string(rel.attribute("Target").value())));
  };
  auto sections = doc.select_nodes("//w:sectPr");
  ASSERT_EQ(sections.size(), rows.size());
  std::set<std::string> header_parts;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    pugi::xml_node sect = sections[i].node();
    EXPECT_EQ(part_text(sect, "w:footerReference"),
              "Подвал " + jinja::to_text(*rows[i].find("ФИО")) + "\n");
    EXPECT_EQ(part_text(sect, "w:headerReference"),
              "Шапка " + jinja::to_text(*rows[i].find("Группа")) + "\n");
    header_parts.insert(sect.child("w:headerReference").attribute("r:id").value());
  }
  EXPECT_EQ(header_parts.size(), 2u);  // ИС-21 once

  // The office suite shows each row's values on its own page; a page that the last break
  // starts (LibreOffice makes none) belongs to the last copy.
  std::string office = docx::testing::find_office();
  if (office.empty()) GTEST_SKIP() << "no office suite installed";
  docx::testing::convert(office, dir.path(), "pdf", {out}, dir.path());
  auto pages = docx::testing::pdf_page_texts(dir.path() / "joined.pdf");
  if (pages.empty()) GTEST_SKIP() << "pdftotext is not installed";
  ASSERT_GE(pages.size(), rows.size());
  ASSERT_LE(pages.size(), rows.size() + 1);
  const char* names[] = {"Иванов", "Петров", "Сидоров", "Сидоров"};
  const char* groups[] = {"ИС-21", "ИС-22", "ИС-21", "ИС-21"};
  for (std::size_t page = 0; page < pages.size(); ++page) {
    SCOPED_TRACE(pages[page]);
    if (page < rows.size()) {
      EXPECT_NE(pages[page].find(std::string("Справка для ") + names[page]), std::string::npos);
    }
    EXPECT_NE(pages[page].find(std::string("Подвал ") + names[page]), std::string::npos);
    EXPECT_NE(pages[page].find(std::string("Шапка ") + groups[page]), std::string::npos);
    for (const char* other : names) {
      if (std::string_view(other) != names[page]) {
        EXPECT_EQ(pages[page].find(other), std::string::npos);
      }
    }
  }
}

// Only a copy whose header reads otherwise than the first copy's needs a section of its
// own: a header holding one value for all rows costs no section.
TEST(JoinCopiesTest, CopiesWithTheFirstCopysHeaderNeedNoSectionOfTheirOwn) {
  TempDir dir;
  fs::path tmpl_path = dir.path() / "t.docx";
  write_template(tmpl_path, "Справка для {{ФИО}}", "Подвал", "Шапка {{Группа}}");
  auto headers_of = [&](const std::vector<jinja::Object>& rows) {
    fs::path out = dir.path() / "joined.docx";
    join_copies(docx::DocxTemplate::open(tmpl_path), rows, out, [] {});
    ZipReader zip(out);
    pugi::xml_document doc, rels;
    EXPECT_TRUE(doc.load_string(zip.read("word/document.xml").c_str()));
    EXPECT_TRUE(rels.load_string(zip.read("word/_rels/document.xml.rels").c_str()));
    std::vector<std::string> shown;
    for (auto sect : doc.select_nodes("//w:sectPr")) {
      std::string id = sect.node().child("w:headerReference").attribute("r:id").value();
      auto rel = rels.select_node(("//Relationship[@Id='" + id + "']").c_str()).node();
      shown.push_back(text_of(zip.read("word/" + std::string(rel.attribute("Target").value()))));
    }
    return shown;
  };
  EXPECT_EQ(headers_of(contexts({{"Иванов", "ИС-21"}, {"Петров", "ИС-21"}})),
            std::vector<std::string>{"Шапка ИС-21\n"});
  EXPECT_EQ(
      headers_of(contexts(
          {{"Иванов", "ИС-21"}, {"Петров", "ИС-22"}, {"Сидоров", "ИС-21"}, {"Орлов", "ИС-21"}})),
      (std::vector<std::string>{"Шапка ИС-21\n", "Шапка ИС-22\n", "Шапка ИС-21\n"}));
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
