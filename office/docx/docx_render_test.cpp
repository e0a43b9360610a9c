// What rendering does beyond filling in values: paragraph and page breaks from values,
// table grids after cell loops, plain documents from Word templates and macro-enabled
// files, and the core properties. Where an office suite is installed it opens the results.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>

#include "base/fs.h"
#include "office/docx/break_marks.h"
#include "office/docx/docx_template.h"
#include "office/docx/docx_test_support.h"
#include "office/docx/office_suite_testing.h"
#include "office/docx/table_grid.h"
#include "office/jinja/template.h"

namespace zorvik::docx {
namespace {

using testing::DocSpec;
using testing::read_part;
using testing::text_of;
using testing::write_docx;

// Builds a context from name-value pairs by calling set for each pair in the order given.
jinja::Object context(std::initializer_list<std::pair<const char*, jinja::Value>> entries) {
  jinja::Object object;
  for (const auto& [k, v] : entries) object.set(k, v);
  return object;
}

// Rewrites the package at `path`: entries mapped to a text are replaced or added, entries
// mapped to nullopt removed.
void rewrite_package(const fs::path& path,
                     const std::map<std::string, std::optional<std::string>>& changes) {
  // Entries named in `changes` are left out here even when mapped to a text, because the second
  // loop adds those texts; entries mapped to nullopt are added by neither loop and so disappear.
  // The reader goes out of scope, with every kept entry already read into memory, before ZipWriter
  // opens the same path.
  std::vector<std::pair<std::string, std::string>> entries;
  {
    ZipReader zip(path);
    for (const auto& name : zip.names())
      if (!changes.count(name)) entries.emplace_back(name, zip.read(name));
  }
  // Changed and added entries follow the kept ones, in the map's key order.
  for (const auto& [name, text] : changes)
    if (text) entries.emplace_back(name, *text);
  ZipWriter zip(path);
  for (auto& [name, text] : entries) zip.add(name, text);
  zip.commit();
}

// The paragraphs of a part: their properties, the properties of their first run, text.
struct Paragraph {
  // ppr and rpr hold serialized XML, or an empty string when the element is missing; text is the
  // paragraph's text_of output without its closing newline.
  std::string ppr, rpr, text;
  bool operator==(const Paragraph&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Paragraph& p) {
  return os << "{" << p.ppr << " | " << p.rpr << " | " << p.text << "}";
}

// Serializes a node without indentation so it can be compared with hand-written XML; a null node
// gives an empty string, so a missing pPr or rPr compares as "".
std::string xml_of(pugi::xml_node node) {
  if (!node) return {};
  std::ostringstream os;
  node.print(os, "", pugi::format_raw);
  std::string text = os.str();
  // pugixml prints an empty element as "<a />"; dropping the space matches the "<a/>" form written
  // in the expectations.
  for (std::size_t at; (at = text.find(" />")) != std::string::npos;) text.erase(at, 1);
  return text;
}

std::vector<Paragraph> paragraphs(const std::string& xml) {
  pugi::xml_document doc;
  // parse_ws_pcdata keeps text made only of blanks, so a paragraph holding just a space keeps it
  // in `text`.
  EXPECT_TRUE(doc.load_string(xml.c_str(), pugi::parse_default | pugi::parse_ws_pcdata)) << xml;
  std::vector<Paragraph> out;
  for (auto p : doc.select_nodes("//w:p")) {
    Paragraph para;
    para.ppr = xml_of(p.node().child("w:pPr"));
    // ".//w:r" finds the first run at any depth, so a run inside a hyperlink or content control
    // still counts as the paragraph's first run.
    pugi::xml_node run = p.node().select_node(".//w:r").node();
    para.rpr = xml_of(run.child("w:rPr"));
    // The paragraph is wrapped in a minimal w:document that declares the w prefix, so text_of can
    // parse it on its own; pop_back removes the newline text_of ends the paragraph with.
    para.text = text_of("<w:document xmlns:w=\"w\">" + xml_of(p.node()) + "</w:document>");
    para.text.pop_back();
    out.push_back(para);
  }
  return out;
}

// Same layout as the preparation fixture: a per-test directory with fixed `in` and `out` paths
// that each render overwrites.
class RenderTest : public ::testing::Test {
 protected:
  TempDir dir{"docx-render"};
  fs::path in = dir.path() / "template.docx";
  fs::path out = dir.path() / "out.docx";

  std::string render_body(const std::string& body, const jinja::Object& ctx) {
    write_docx(in, {.body = body});
    DocxTemplate::open(in).render_to_file(ctx, out);
    return read_part(out, "word/document.xml");
  }
};

// \a in a value starts a new paragraph like the one it stands in, \f a page break in a
// paragraph of its own; whatever lies between the paragraph and the text is closed and
// opened again, and the section still ends with the last piece.
TEST_F(RenderTest, ValueBreaksBecomeParagraphsAndPages) {
  // Traced: "А" and "x" stay in the first paragraph. \a starts "y" in a copy with the same pPr and
  // the bold rPr. \f gives a paragraph holding only the page break, which text_of shows as "\n".
  // "z" then continues with the rest of the run, "Б", and the second run's "В".
  const std::string ppr = R"(<w:pPr><w:pStyle w:val="ListBullet"/><w:jc w:val="center"/></w:pPr>)";
  const std::string rpr = "<w:rPr><w:b/></w:rPr>";
  const std::string page = R"(<w:br w:type="page"/>)";
  std::string xml = render_body(
      "<w:p>" + ppr + "<w:r>" + rpr + "<w:t>А{{ v }}Б</w:t></w:r><w:r><w:t>В</w:t></w:r></w:p>",
      context({{"v", "x\ay\fz"}}));
  EXPECT_EQ(paragraphs(xml),
            (std::vector<Paragraph>{
                {ppr, rpr, "Аx"}, {ppr, rpr, "y"}, {"", "", "\n"}, {ppr, rpr, "zБВ"}}));
  // The page-break paragraph carries neither paragraph nor run properties.
  EXPECT_NE(xml.find("<w:p><w:r>" + page + "</w:r></w:p>"), std::string::npos) << xml;

  // Inside a hyperlink and a content control, in the paragraph that ends the section.
  const std::string sect = R"(<w:sectPr><w:pgSz w:w="11906" w:h="16838"/></w:sectPr>)";
  // The value ends in a mark, so the third paragraph is empty. Only that last paragraph keeps the
  // sectPr; the pieces before it get the pPr without it, and none of the three has a run with
  // properties.
  xml = render_body(
      R"(<w:p><w:pPr><w:jc w:val="right"/>)" + sect +
          R"(</w:pPr><w:hyperlink r:id="rId9"><w:sdt><w:sdtContent><w:r><w:t>{{ v }}</w:t></w:r></w:sdtContent></w:sdt></w:hyperlink></w:p>)",
      context({{"v", "1\a2\a"}}));
  const std::string right = R"(<w:pPr><w:jc w:val="right"/></w:pPr>)";
  EXPECT_EQ(paragraphs(xml), (std::vector<Paragraph>{
                                 {right, "", "1"},
                                 {right, "", "2"},
                                 {R"(<w:pPr><w:jc w:val="right"/>)" + sect + "</w:pPr>", "", ""}}));
  // Counts the "<w:sectPr>" openings; a count of 2 shows the sectPr was not copied into the pieces
  // before the last.
  std::size_t sections = 0;
  for (std::size_t at = xml.find("<w:sectPr>"); at != std::string::npos;
       at = xml.find("<w:sectPr>", at + 1))
    ++sections;
  EXPECT_EQ(sections, 2u) << "the paragraph's and the body's";
  // Control characters such as \a are not allowed in XML 1.0, so none may remain in the output.
  EXPECT_EQ(std::count(xml.begin(), xml.end(), '\a'), 0);

  // A value with a mark in a table cell leaves a valid cell.
  xml = render_body(
      R"(<w:tbl><w:tblGrid><w:gridCol w:w="100"/></w:tblGrid><w:tr><w:tc><w:p><w:r><w:t>{{ v }}</w:t></w:r></w:p></w:tc></w:tr></w:tbl>)",
      context({{"v", "a\ab"}}));
  // The cell's second paragraph closes before </w:tc>, so the cell still ends in a paragraph, and
  // each piece's w:t gets xml:space="preserve".
  EXPECT_NE(
      xml.find(
          R"(<w:t xml:space="preserve">a</w:t></w:r></w:p><w:p><w:r><w:t xml:space="preserve">b</w:t></w:r></w:p></w:tc>)"),
      std::string::npos)
      << xml;
}

TEST(BreakMarksTest, WithoutMarksNothingIsResolved) {
  // \n and \t are no break marks, while \f and \a are.
  EXPECT_FALSE(has_break_marks("<w:p><w:r><w:t>a\nb\tc</w:t></w:r></w:p>"));
  EXPECT_TRUE(has_break_marks("<w:t>a\fb</w:t>"));
  // A mark outside any paragraph goes.
  EXPECT_EQ(resolve_break_marks("<w:t>a\ab</w:t>"), "<w:t>ab</w:t>");
}

// Builds a table with an empty tblPr followed by the given grid and rows.
std::string grid_table(const std::string& grid, const std::string& rows) {
  return "<w:tbl><w:tblPr/><w:tblGrid>" + grid + "</w:tblGrid>" + rows + "</w:tbl>";
}
std::string cols(std::initializer_list<int> widths) {
  std::string s;
  for (int w : widths) s += "<w:gridCol w:w=\"" + std::to_string(w) + "\"/>";
  return s;
}
// A row of cells given by width; a negative width is a cell spanning two columns.
std::string cells(std::initializer_list<int> widths, const std::string& row_props = "") {
  std::string s = "<w:tr>" + row_props;
  for (int w : widths) {
    // A negative width gives a cell of the absolute width spanning two grid columns, so -2000 is a
    // 2000-wide cell over two columns; every cell holds one empty paragraph.
    s += "<w:tc><w:tcPr><w:tcW w:w=\"" + std::to_string(w < 0 ? -w : w) + "\" w:type=\"dxa\"/>";
    if (w < 0) s += "<w:gridSpan w:val=\"2\"/>";
    s += "</w:tcPr><w:p/></w:tc>";
  }
  return s + "</w:tr>";
}

// Case one: the 6000-wide grid has two columns but a row has four cells. The two new columns start
// at the old average of 3000, making 12000, and everything is halved back to 6000: 1000, 2000,
// 1500, 1500, with each cell taking its column's width. Case two drops the 3000 column and shares
// it out as 1500 each. Case three counts the span and gridBefore as columns, so every row has
// three and nothing changes.
TEST(TableGridTest, GridFollowsTheWidestRow) {
  const struct {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"more cells: columns shrink, new ones take the average, cells their column",
       grid_table(cols({2000, 4000}), cells({2000, 4000}) + cells({2000, 2000, 2000, 2000})),
       grid_table(cols({1000, 2000, 1500, 1500}),
                  cells({1000, 2000}) + cells({1000, 2000, 1500, 1500}))},
      {"fewer cells: the last columns go, their width shared out",
       grid_table(cols({1000, 2000, 3000}), cells({1000, 2000}) + cells({1000, 2000})),
       grid_table(cols({2500, 3500}), cells({2500, 3500}) + cells({2500, 3500}))},
      {"spans and grid-before count as columns",
       grid_table(cols({1000, 1000, 1000}),
                  cells({-2000, 1000}) +
                      cells({1000, 1000}, R"(<w:trPr><w:gridBefore w:val="1"/></w:trPr>)")),
       ""},
      {"a fitting table stays, a nested one inside it is fitted",
       grid_table(cols({3000}),
                  "<w:tr><w:tc><w:tcPr><w:tcW w:w=\"3000\" w:type=\"dxa\"/></w:tcPr>" +
                      grid_table(cols({3000}), cells({3000, 3000})) + "<w:p/></w:tc></w:tr>"),
       grid_table(cols({3000}),
                  "<w:tr><w:tc><w:tcPr><w:tcW w:w=\"3000\" w:type=\"dxa\"/></w:tcPr>" +
                      grid_table(cols({1500, 1500}), cells({1500, 1500})) +
                      "<w:p/></w:tc></w:tr>")},
      {"columns without widths: only their number changes; percentages stay",
       grid_table(
           "<w:gridCol/>",
           R"(<w:tr><w:tc><w:tcPr><w:tcW w:w="2500" w:type="pct"/></w:tcPr><w:p/></w:tc><w:tc><w:p/></w:tc></w:tr>)"),
       grid_table(
           "<w:gridCol/><w:gridCol/>",
           R"(<w:tr><w:tc><w:tcPr><w:tcW w:w="2500" w:type="pct"/></w:tcPr><w:p/></w:tc><w:tc><w:p/></w:tc></w:tr>)")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // When a case's `out` is empty, the input is expected back unchanged.
    EXPECT_EQ(fit_table_grids(c.in), c.out.empty() ? c.in : c.out);
  }
}

// The "{%tc ... %}" cells vanish and the "{{ h }}" cell repeats once per header, so the row has 1
// + 4 = 5 cells. Two columns of 3000 plus three at their average make 15000, scaled back to the
// template's 6000, which gives five columns of 1200.
TEST_F(RenderTest, CellLoopsRebuildTheGrid) {
  // Two columns in the template; the loop makes a label column and four value columns.
  const std::string cell =
      R"(<w:tc><w:tcPr><w:tcW w:w="3000" w:type="dxa"/></w:tcPr><w:p><w:r><w:t>%</w:t></w:r></w:p></w:tc>)";
  auto c = [&](const std::string& text) {
    std::string s = cell;
    // Puts the text at the only '%' of a fresh copy of the cell, so '%' signs inside the inserted
    // tag text do not matter.
    return s.replace(s.find('%'), 1, text);
  };
  std::string body = "<w:tbl><w:tblPr/><w:tblGrid>" + cols({3000, 3000}) + "</w:tblGrid><w:tr>" +
                     c("Цвет") + c("{%tc for h in Заголовки %}") + c("{{ h }}") +
                     c("{%tc endfor %}") + "</w:tr></w:tbl>";
  auto ctx = context({{"Заголовки", jinja::List{"а", "б", "в", "г"}}});
  write_docx(in, {.body = body});
  auto tmpl = DocxTemplate::open(in);
  tmpl.render_to_file(ctx, out);
  std::string xml = read_part(out, "word/document.xml");
  EXPECT_NE(xml.find("<w:tblGrid>" + cols({1200, 1200, 1200, 1200, 1200}) + "</w:tblGrid>"),
            std::string::npos)
      << xml;
  EXPECT_EQ(text_of(xml), "Цвет\nа\nб\nв\nг\n");
  // One value: the grid shrinks to two columns.
  tmpl.render_to_file(context({{"Заголовки", jinja::List{"а"}}}), out);
  xml = read_part(out, "word/document.xml");
  // With one header the row has two cells, matching the two grid columns, so both widths come out
  // at 3000.
  EXPECT_NE(xml.find("<w:tblGrid>" + cols({3000, 3000}) + "</w:tblGrid>"), std::string::npos)
      << xml;
  // Without cell tags the grid is left alone, even when it does not fit.
  std::string unfit = grid_table(cols({3000}), cells({3000, 3000}));
  EXPECT_NE(render_body(unfit + "<w:p><w:r><w:t>{{ x }}</w:t></w:r></w:p>", ctx).find(unfit),
            std::string::npos);
}

// The start of a content-types part, left open so callers append their Override and Default
// entries and "</Types>".
constexpr const char* kTypes =
    R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)";
// The start of a relationships part; callers append their entries and the closing tag.
constexpr const char* kRelsHead =
    R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
// The prefix of the standard relationship types; callers append the type's name, such as
// "settings".
constexpr const char* kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// A template of the given main part type, with settings that attach an outside template.
// With macros it carries a (fake) macro project with its data, typed by the .bin extension
// as Word does, and printer settings, another .bin part, typed by name.
void write_word_file(const fs::path& path, const std::string& main_type, bool macros) {
  // write_docx builds the package first, then rewrite_package replaces the settings, their
  // relationships and the content types, and adds the macro parts.
  DocSpec spec;
  spec.body = "<w:p><w:r><w:t>Слушатель {{ ФИО }}</w:t></w:r></w:p>";
  // rId2 links the main part to the settings, which attach the outside template through rId1 of
  // their own relationships.
  spec.rels.push_back(std::string(R"(<Relationship Id="rId2" Type=")") + kRel +
                      R"(settings" Target="settings.xml"/>)");
  if (macros) {
    // The macro project is linked from the main part, and so are the printer settings, through a
    // second relationship with an absolute target.
    spec.rels.push_back(
        R"(<Relationship Id="rId3" Type="http://schemas.microsoft.com/office/2006/relationships/vbaProject" Target="vbaProject.bin"/>)");
    spec.rels.push_back(
        std::string(R"(<Relationship Id="rId4" Type=")") + kRel +
        R"(printerSettings" Target="/word/printerSettings/printerSettings1.bin"/>)");
  }
  write_docx(path, spec);
  // The content types are built up here and written last; the main part's type is the one under
  // test.
  std::string types =
      std::string(kTypes) + R"(<Override PartName="/word/document.xml" ContentType=")" + main_type +
      R"("/><Override PartName="/word/settings.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml"/>)";
  std::map<std::string, std::optional<std::string>> changes;
  changes["word/settings.xml"] =
      std::string("<w:settings ") + testing::kNamespaces +
      R"(><w:zoom w:percent="100"/><w:attachedTemplate r:id="rId1"/><w:defaultTabStop w:val="708"/></w:settings>)";
  changes["word/_rels/settings.xml.rels"] =
      std::string(kRelsHead) + R"(<Relationship Id="rId1" Type=")" + kRel +
      R"(attachedTemplate" Target="file:///C:/Users/m/Templates/Normal.dotm" TargetMode="External"/></Relationships>)";
  if (macros) {
    // The Default for "bin" types every .bin part as a macro project, so the printer settings
    // carry an Override of their own.
    types +=
        R"(<Default Extension="bin" ContentType="application/vnd.ms-office.vbaProject"/>)"
        R"(<Override PartName="/word/vbaData.xml" ContentType="application/vnd.ms-word.vbaData+xml"/>)"
        R"(<Override PartName="/word/printerSettings/printerSettings1.bin" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.printerSettings"/>)";
    changes["word/printerSettings/printerSettings1.bin"] = "printer";
    changes["word/vbaProject.bin"] = "\xD0\xCF\x11\xE0 not really a macro project";
    changes["word/vbaData.xml"] =
        R"(<?xml version="1.0"?><wne:vbaSuppData xmlns:wne="http://schemas.microsoft.com/office/word/2006/wordml"/>)";
    // The macro project's own relationships point to vbaData.xml, so the test can check that both
    // parts go.
    changes["word/_rels/vbaProject.bin.rels"] =
        std::string(kRelsHead) +
        R"(<Relationship Id="rId1" Type="http://schemas.microsoft.com/office/2006/relationships/wordVbaData" Target="vbaData.xml"/></Relationships>)";
  }
  // Replaces the content types that write_docx wrote.
  changes["[Content_Types].xml"] = types + "</Types>";
  rewrite_package(path, changes);
}

const std::string kDocumentType =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";

// Each file renders a value containing "&", which must read back unchanged. The main part must end
// up typed as a plain document, with no macro type left, the macro parts and their relationships
// gone, and the printer settings kept with their relationship and Override.
TEST_F(RenderTest, TemplatesAndMacroFilesRenderIntoPlainDocuments) {
  const struct {
    const char* file;
    std::string type;
    bool macros;
  } cases[] = {
      {"Шаблон.dotx",
       "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml", false},
      {"Макрос.docm", "application/vnd.ms-word.document.macroEnabled.main+xml", true},
      {"Шаблон с макросами.dotm", "application/vnd.ms-word.template.macroEnabledTemplate.main+xml",
       true},
      // The name says template, the content says document: nothing to change.
      {"Документ.dotx", kDocumentType, false},
      // A document with macros it may not carry: they go, the attached template stays.
      {"Документ с макросами.docx", kDocumentType, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    fs::path path = dir.path() / c.file;
    write_word_file(path, c.type, c.macros);
    DocxTemplate::open(path).render_to_file(context({{"ФИО", "Иванова А. & Ко"}}), out);
    ZipReader zip(out);
    EXPECT_EQ(text_of(zip.read("word/document.xml")), "Слушатель Иванова А. & Ко\n");
    pugi::xml_document types;
    ASSERT_TRUE(types.load_string(zip.read("[Content_Types].xml").c_str()));
    EXPECT_EQ(types.select_node("//Override[@PartName='/word/document.xml']")
                  .node()
                  .attribute("ContentType")
                  .value(),
              kDocumentType);
    // select_node returns an empty result when nothing matches, and that result tests false.
    EXPECT_FALSE(types.select_node("//*[contains(@ContentType, 'vba')]"));
    for (const char* gone :
         {"word/vbaProject.bin", "word/vbaData.xml", "word/_rels/vbaProject.bin.rels"})
      EXPECT_FALSE(zip.contains(gone)) << gone;
    const std::string rels = zip.read("word/_rels/document.xml.rels");
    EXPECT_EQ(rels.find("vbaProject"), std::string::npos) << rels;
    EXPECT_NE(rels.find("settings.xml"), std::string::npos) << rels;
    if (c.macros) {
      EXPECT_TRUE(zip.contains("word/printerSettings/printerSettings1.bin"));
      EXPECT_NE(rels.find("printerSettings1.bin"), std::string::npos) << rels;
      EXPECT_TRUE(
          types.select_node("//Override[@PartName='/word/printerSettings/printerSettings1.bin']"));
    }
    const std::string settings = zip.read("word/settings.xml");
    // Only a file whose main part was not already a document counts as converted; only then must
    // the attached template and its Normal.dotm link go, while other settings such as
    // defaultTabStop stay.
    const bool converted = c.type != kDocumentType;
    // Comparing with `converted` checks both ways: converted files lose the attachedTemplate
    // element and unconverted ones keep it.
    EXPECT_EQ(settings.find("attachedTemplate") == std::string::npos, converted) << settings;
    EXPECT_NE(settings.find(R"(<w:defaultTabStop w:val="708"/>)"), std::string::npos);
    EXPECT_EQ(zip.read("word/_rels/settings.xml.rels").find("Normal.dotm") == std::string::npos,
              converted);
  }
}

TEST_F(RenderTest, PackagesThatAreNoWordDocumentAreRefused) {
  const struct {
    const char* name;
    std::optional<std::string> types;
  } cases[] = {
      {"a workbook's main part",
       std::string(kTypes) +
           R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/></Types>)"},
      {"no type for the main part", std::string(kTypes) + "</Types>"},
      {"no content types", std::nullopt},
      {"content types that are not XML", std::string("<Types")},
  };
  // Every package gets a valid body before its content types are replaced, removed by nullopt or
  // cut short, so only the content types decide the refusal.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_docx(in, {.body = "<w:p/>"});
    rewrite_package(in, {{"[Content_Types].xml", c.types}});
    try {
      DocxTemplate::open(in);
      ADD_FAILURE() << "opened";
    } catch (const DocumentError& e) {
      EXPECT_NE(std::string(e.what()).find("is not a .docx document"), std::string::npos)
          << e.what();
    }
  }
}

// Only the title and keywords vary and everything else is fixed, so a rendered part can be
// compared byte for byte with core_xml of the expected values; "{Автор}" with single braces is no
// tag.
std::string core_xml(const std::string& title, const std::string& keywords) {
  return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
         R"(<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">)"
         "<dc:title>" +
         title + "</dc:title><dc:subject>Тема</dc:subject><cp:keywords>" + keywords +
         R"(</cp:keywords><dc:creator>{Автор}</dc:creator><dcterms:created xsi:type="dcterms:W3CDTF">2024-01-01T00:00:00Z</dcterms:created></cp:coreProperties>)";
}

TEST_F(RenderTest, CorePropertiesAreRenderedAsText) {
  DocSpec spec;
  spec.body = "<w:p><w:r><w:t>{{ ФИО }}</w:t></w:r></w:p>";
  // The tags are written with XML escapes, which are undone before the template sees them: &quot;
  // gives the quotes around "Жен", and {{ '&lt;' }} prints "<", which is written back as "&lt;".
  spec.parts["docProps/core.xml"] =
      core_xml("Справка: {{ ФИО }} &amp; {{ Курс }}",
               R"({% if Пол == &quot;Жен&quot; %}она{% else %}он{% endif %}, {{ '&lt;' }})");
  write_docx(in, spec);
  auto tmpl = DocxTemplate::open(in);
  // Only parts holding tags are listed, and "Курс" appears only in the core properties, so
  // undeclared_names collects names from that part too.
  EXPECT_EQ(tmpl.templated_parts(),
            (std::vector<std::string>{"docProps/core.xml", "word/document.xml"}));
  const std::vector<std::string> names = tmpl.undeclared_names();
  EXPECT_NE(std::find(names.begin(), names.end(), "Курс"), names.end());
  // Traced: "Иванова <А>" is escaped to "Иванова &lt;А&gt;", and the newline in "Курс" stays. \a
  // has no paragraph to split in a property, so it is dropped, giving "Сварка\nирезка".
  tmpl.render_to_file(
      context({{"ФИО", "Иванова <А>"}, {"Курс", "Сварка\nи\aрезка"}, {"Пол", "Жен"}}), out);
  const std::string core = read_part(out, "docProps/core.xml");
  EXPECT_EQ(core, core_xml("Справка: Иванова &lt;А&gt; &amp; Сварка\nирезка", "она, &lt;"));
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_string(core.c_str()));

  // Properties without tags are copied; a tag left open is a syntax error naming the part.
  spec.parts["docProps/core.xml"] = core_xml("Справка", "без тегов");
  write_docx(in, spec);
  // Without tags the core properties are not listed among the templated parts.
  EXPECT_EQ(DocxTemplate::open(in).templated_parts(),
            (std::vector<std::string>{"word/document.xml"}));
  spec.parts["docProps/core.xml"] = core_xml("Справка {{ ФИО", "");
  write_docx(in, spec);
  try {
    DocxTemplate::open(in);
    ADD_FAILURE() << "opened";
  } catch (const jinja::SyntaxError& e) {
    EXPECT_NE(std::string(e.what()).find("docProps/core.xml"), std::string::npos) << e.what();
  }
}

// The office suite opens what we render from templates and macro files, and reads value
// breaks as paragraphs (the page break in an empty one) and looped cells one a line.
TEST_F(RenderTest, OfficeSuiteReadsTheResults) {
  const std::string office = testing::find_office();
  if (office.empty()) GTEST_SKIP() << "no office suite installed";
  // All three results convert in one call of the suite, and each text file is named after its
  // input with .txt, hence the single-letter names t, m and b.
  std::vector<fs::path> files;
  write_word_file(
      dir.path() / "t.dotx",
      "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml", false);
  write_word_file(dir.path() / "m.docm", "application/vnd.ms-word.document.macroEnabled.main+xml",
                  true);
  for (const char* name : {"t.dotx", "m.docm"}) {
    // The first letter of the template name gives t.docx and m.docx, whose text files t.txt and
    // m.txt are read below.
    files.push_back(dir.path() / (std::string(name).substr(0, 1) + ".docx"));
    DocxTemplate::open(dir.path() / name)
        .render_to_file(context({{"ФИО", "Петров"}}), files.back());
  }
  const std::string cell =
      R"(<w:tc><w:tcPr><w:tcW w:w="3000" w:type="dxa"/></w:tcPr><w:p><w:r><w:t>%</w:t></w:r></w:p></w:tc>)";
  auto c = [&](const std::string& text) {
    std::string s = cell;
    return s.replace(s.find('%'), 1, text);
  };
  write_docx(in, {.body = "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>А{{ v }}Б</w:t></w:r></w:p>"
                          "<w:tbl><w:tblPr/><w:tblGrid>" +
                          cols({3000, 3000}) + "</w:tblGrid><w:tr>" + c("Цвет") +
                          c("{%tc for h in Заголовки %}") + c("{{ h }}") + c("{%tc endfor %}") +
                          "</w:tr></w:tbl><w:p><w:r><w:t>Конец</w:t></w:r></w:p>"});
  files.push_back(dir.path() / "b.docx");
  DocxTemplate::open(in).render_to_file(
      context({{"v", "x\ay\fz"}, {"Заголовки", jinja::List{"а", "б", "в"}}}), files.back());

  fs::path txt = dir.path() / "txt";
  fs::create_directories(txt);
  std::string command = "'" + office + "' -env:UserInstallation=file://" +
                        (dir.path() / "profile").string() +
                        " --headless --convert-to txt:Text --outdir '" + txt.string() + "'";
  for (const auto& f : files) command += " '" + f.string() + "'";
  command += " >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  auto text = [&](const char* name) {
    // A missing text file yields "<not converted>", so the comparison fails with a readable value
    // instead of the read failing.
    std::string t = fs::exists(txt / name) ? read_file(txt / name) : "<not converted>";
    // rfind at position 0 matches only at the start, so the given three-byte prefix is dropped
    // only when the file begins with it.
    if (t.rfind("\xEF\xBB\xBF", 0) == 0) t = t.substr(3);
    return t;
  };
  EXPECT_EQ(text("t.txt"), "Слушатель Петров\n");
  EXPECT_EQ(text("m.txt"), "Слушатель Петров\n");
  // The value breaks give "Аx", "y", an empty line for the page-break paragraph, and "zБ"; the
  // looped cells follow "Цвет" one per line.
  EXPECT_EQ(text("b.txt"), "Аx\ny\n\nzБ\nЦвет\nа\nб\nв\nКонец\n");
}

}  // namespace
}  // namespace zorvik::docx
