/*
 * Tests compose real packages that write_docx builds from DocSpec descriptions, then reopen the
 * saved zip to check document.xml, relationships, numbering, styles, footnotes and content types.
 * Helpers build bodies with pictures, direct and style-based lists, and sections with headers and
 * footers. shown_sections summarises what each section of a result starts with and shows.
 * office_text converts a result through an installed office suite when one is found; without one,
 * the tests skip that check. Together the cases cover id renumbering, list restarts, kept and
 * joined sections, copies ending in page breaks, style matching by name, and rejected documents.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "base/fs.h"
#include "office/docx/docx_composer.h"
#include "office/docx/docx_test_support.h"
#include "office/docx/office_suite_testing.h"

namespace zorvik::docx {
namespace {

using testing::DocSpec;
using testing::kNamespaces;
using testing::read_part;
using testing::text_of;
using testing::write_docx;

// Two picture payloads that differ only in their trailing text. The composition must store each
// distinct content once, even when several documents carry it.
const std::string kPng1 = std::string("\x89PNG\r\n\x1a\n", 8) + "picture one";
const std::string kPng2 = std::string("\x89PNG\r\n\x1a\n", 8) + "picture two";
const char* kImageType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";

// A paragraph holding one inline picture that embeds relationship `rel` and has drawing id
// `docpr`; documents reuse the same values so that renumbering is needed.
std::string picture(const std::string& rel, int docpr) {
  return R"(<w:p><w:r><w:drawing><wp:inline><wp:extent cx="10" cy="10"/><wp:docPr id=")" +
         std::to_string(docpr) +
         R"(" name="Рисунок"/><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:pic><pic:blipFill><a:blip r:embed=")" +
         rel +
         R"("/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>)";
}

// One abstract list with the given nsid and a w:num of id 1. Each document gets a different nsid,
// so the test can check that brought lists keep their nsids unique.
std::string numbering(const std::string& nsid) {
  return std::string("<w:numbering ") + kNamespaces +
         R"(><w:abstractNum w:abstractNumId="0"><w:nsid w:val=")" + nsid +
         R"("/><w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="decimal"/><w:lvlText w:val="%1."/></w:lvl></w:abstractNum><w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num></w:numbering>)";
}

// A paragraph numbered directly with list id 1 at level 0.
std::string list_item(const std::string& text) {
  return R"(<w:p><w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr></w:pPr><w:r><w:t>)" +
         text + "</w:t></w:r></w:p>";
}

// The master has bookmark id 0 with a fixed name, one list item, a picture at rId5 with drawing id
// 1, and a header at rId3. Appended documents repeat each of these ids and names, so every kind
// must collide.
DocSpec master_doc() {
  DocSpec d;
  d.body =
      R"(<w:p><w:bookmarkStart w:id="0" w:name="Начало"/><w:r><w:t>Первый</w:t></w:r><w:bookmarkEnd w:id="0"/></w:p>)" +
      list_item("пункт А1") + picture("rId5", 1);
  d.sect =
      R"(<w:sectPr><w:headerReference w:type="default" r:id="rId3"/><w:pgSz w:w="11906" w:h="16838"/></w:sectPr>)";
  d.parts["word/header1.xml"] =
      std::string("<w:hdr ") + kNamespaces + "><w:p><w:r><w:t>Шапка</w:t></w:r></w:p></w:hdr>";
  d.parts["word/numbering.xml"] = numbering("11111111");
  d.parts["word/media/image1.png"] = kPng1;
  d.rels = {
      R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/header" Target="header1.xml"/>)",
      R"(<Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering" Target="numbering.xml"/>)",
      std::string(R"(<Relationship Id="rId5" Type=")") + kImageType +
          R"(" Target="media/image1.png"/>)"};
  return d;
}

// Besides the colliding ids, the appended body has a paragraph numbered only through its style, a
// comment range and reference that must be dropped, and a footnote reference. It also has a
// landscape section break, which makes two sections, pictures at rId7 and rId9, and an external
// hyperlink.
DocSpec appended_doc(const std::string& name) {
  DocSpec d;
  d.body =
      R"(<w:p><w:pPr><w:pStyle w:val="Особый"/></w:pPr><w:bookmarkStart w:id="0" w:name="Начало"/><w:r><w:t>)" +
      name +
      R"(</w:t></w:r><w:bookmarkEnd w:id="0"/><w:commentRangeStart w:id="0"/><w:r><w:t xml:space="preserve"> сноска</w:t></w:r><w:r><w:footnoteReference w:id="1"/></w:r><w:commentRangeEnd w:id="0"/><w:r><w:commentReference w:id="0"/></w:r></w:p>)" +
      list_item("пункт " + name) +
      R"(<w:p><w:pPr><w:sectPr><w:headerReference w:type="default" r:id="rId3"/><w:pgSz w:w="16838" w:h="11906" w:orient="landscape"/></w:sectPr></w:pPr></w:p>)" +
      picture("rId7", 1) + picture("rId9", 2) +
      R"(<w:p><w:hyperlink r:id="rId8"><w:r><w:t>ссылка</w:t></w:r></w:hyperlink></w:p>)";
  // The final section's width of 5000 is unique to appended documents, so the test can tell whose
  // properties end the body.
  d.sect =
      R"(<w:sectPr><w:headerReference w:type="default" r:id="rId3"/><w:pgSz w:w="5000" w:h="5000"/></w:sectPr>)";
  d.parts["word/header1.xml"] = std::string("<w:hdr ") + kNamespaces +
                                "><w:p><w:r><w:t>Чужая шапка</w:t></w:r></w:p></w:hdr>";
  d.parts["word/numbering.xml"] = numbering("22222222");
  d.parts["word/styles.xml"] =
      R"(<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style><w:style w:type="paragraph" w:styleId="Особый"><w:name w:val="Особый"/><w:pPr><w:numPr><w:numId w:val="1"/></w:numPr></w:pPr></w:style></w:styles>)";
  // Separator notes have ids -1 and 0; only note 1 is referenced from the body and must be
  // renumbered.
  d.parts["word/footnotes.xml"] =
      std::string("<w:footnotes ") + kNamespaces +
      R"(><w:footnote w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p></w:footnote><w:footnote w:type="continuationSeparator" w:id="0"><w:p><w:r><w:continuationSeparator/></w:r></w:p></w:footnote><w:footnote w:id="1"><w:p><w:r><w:t>Сноска )" +
      name + "</w:t></w:r></w:p></w:footnote></w:footnotes>";
  d.parts["word/media/image1.png"] = kPng1;
  d.parts["word/media/image2.png"] = kPng2;
  d.rels = {
      R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/header" Target="header1.xml"/>)",
      R"(<Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering" Target="numbering.xml"/>)",
      R"(<Relationship Id="rId6" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/footnotes" Target="footnotes.xml"/>)",
      std::string(R"(<Relationship Id="rId7" Type=")") + kImageType +
          R"(" Target="media/image1.png"/>)",
      std::string(R"(<Relationship Id="rId9" Type=")") + kImageType +
          R"(" Target="/word/media/image2.png"/>)",
      R"(<Relationship Id="rId8" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="https://example.org/?a=1&amp;b=2" TargetMode="External"/>)"};
  return d;
}

// Attribute values selected by `xpath`, in document order.
std::vector<std::string> values(const pugi::xml_document& doc, const char* xpath) {
  std::vector<std::string> out;
  for (auto n : doc.select_nodes(xpath)) out.push_back(n.attribute().value());
  return out;
}

// Counts raw occurrences of w:type="page"; `at` moves one past each match, so overlapping searches
// never count a match twice.
std::size_t page_break_count(const std::string& xml) {
  std::size_t count = 0;
  for (std::size_t at = 0; (at = xml.find("w:type=\"page\"", at)) != std::string::npos; ++at)
    ++count;
  return count;
}

// True when the container has no repeated value.
template <typename C>
bool unique(const C& c) {
  return std::set<std::string>(c.begin(), c.end()).size() == c.size();
}

TEST(DocxComposerTest, AppendedDocumentsKeepTheirContentAndNothingCollides) {
  TempDir dir("compose-test");
  fs::path master = dir.path() / "master.docx", b = dir.path() / "b.docx",
           c = dir.path() / "c.docx", out = dir.path() / "out.docx";
  write_docx(master, master_doc());
  write_docx(b, appended_doc("Второй"));
  write_docx(c, appended_doc("Третий"));
  DocxComposer composer(master);
  composer.append_page_break();
  composer.append(b);
  composer.append_page_break();
  composer.append(c);
  composer.save(out);
  // Page breaks are not documents, so two appends give 2.
  EXPECT_EQ(composer.appended_count(), 2u);

  ZipReader zip(out);
  pugi::xml_document doc, rels, num, notes, styles, types;
  std::string document_xml = zip.read("word/document.xml");
  ASSERT_TRUE(doc.load_string(document_xml.c_str()));
  ASSERT_TRUE(rels.load_string(zip.read("word/_rels/document.xml.rels").c_str()));
  ASSERT_TRUE(num.load_string(zip.read("word/numbering.xml").c_str()));
  ASSERT_TRUE(notes.load_string(zip.read("word/footnotes.xml").c_str()));
  ASSERT_TRUE(styles.load_string(zip.read("word/styles.xml").c_str()));
  ASSERT_TRUE(types.load_string(zip.read("[Content_Types].xml").c_str()));

  // Empty lines are the picture paragraphs and the paragraphs that carry section breaks. No page
  // break survives, as checked next.
  EXPECT_EQ(text_of(document_xml),
            // a picture paragraph is empty; the page breaks became section breaks
            "Первый\nпункт А1\n\nВторой сноска\nпункт Второй\n\n\n\nссылка\n"
            "Третий сноска\nпункт Третий\n\n\n\nссылка\n");
  EXPECT_EQ(doc.select_nodes("//w:br[@w:type='page']").size(), 0u);

  // The master's section ends where its content does; the appended documents keep their
  // sections, the last one's final properties ending the body.
  auto sections = doc.select_nodes("//w:sectPr");
  // One section for the master's content, plus two for each appended document: its landscape
  // section and its own final one. Only the last document's final section is body-level.
  ASSERT_EQ(sections.size(), 5u);
  auto master_sect = doc.select_node("(//w:pPr/w:sectPr)[1]").node();
  EXPECT_STREQ(master_sect.child("w:pgSz").attribute("w:w").value(), "11906");
  EXPECT_STREQ(master_sect.child("w:headerReference").attribute("r:id").value(), "rId3");
  auto final_sect = doc.select_node("/w:document/w:body/w:sectPr").node();
  EXPECT_STREQ(final_sect.child("w:pgSz").attribute("w:w").value(), "5000");
  EXPECT_EQ(doc.select_nodes("//w:pPr/w:sectPr/w:pgSz[@w:orient='landscape']").size(), 2u);

  // Relationship ids are unique and every reference resolves to a part that exists.
  auto rel_ids = values(rels, "//Relationship/@Id");
  EXPECT_TRUE(unique(rel_ids));
  std::map<std::string, pugi::xml_node> by_id;
  for (auto r : rels.select_nodes("//Relationship"))
    by_id[r.node().attribute("Id").value()] = r.node();
  std::vector<std::string> refs = values(doc, "//@r:embed");
  for (auto& v : values(doc, "//@r:id")) refs.push_back(v);
  // Five header references (one per section), five pictures (one in the master, two in each copy)
  // and two hyperlinks.
  EXPECT_EQ(refs.size(), 5u /*headers*/ + 5 /*pictures*/ + 2 /*links*/);
  for (const auto& id : refs) {
    ASSERT_TRUE(by_id.count(id)) << id;
    auto r = by_id[id];
    if (std::string(r.attribute("TargetMode").value()) == "External") {
      // The parser has unescaped &amp;, so this compares the URL as it was given.
      EXPECT_STREQ(r.attribute("Target").value(), "https://example.org/?a=1&b=2");
      continue;
    }
    std::string target = r.attribute("Target").value();
    // Targets are joined to "word/", so this also requires every internal target in the result to
    // be relative.
    EXPECT_TRUE(zip.contains("word/" + target)) << target;
  }
  // A picture the master already has is not stored again; the other one is stored once.
  std::set<std::string> media;
  for (const auto& name : zip.names())
    if (name.rfind("word/media/", 0) == 0) media.insert(zip.read(name));
  // Both the set of contents and the count of media entries are checked: the picture the master
  // already has adds no entry.
  EXPECT_EQ(media, (std::set<std::string>{kPng1, kPng2}));
  std::size_t media_entries = 0;
  for (const auto& name : zip.names()) media_entries += name.rfind("word/media/", 0) == 0;
  EXPECT_EQ(media_entries, 2u) << ::testing::PrintToString(zip.names());

  // Every part has a content type.
  std::set<std::string> defaults, overrides;
  for (auto& v : values(types, "//Default/@Extension")) defaults.insert(v);
  for (auto& v : values(types, "//Override/@PartName")) overrides.insert(v);
  for (const auto& name : zip.names()) {
    // The extension is the text after the last dot; a name without a dot gives npos+1, which wraps
    // to 0, so the whole name is looked up.
    std::string ext = name.substr(name.rfind('.') + 1);
    EXPECT_TRUE(defaults.count(ext) || overrides.count("/" + name)) << name;
  }
  EXPECT_TRUE(overrides.count("/word/footnotes.xml"));

  // Lists: each document its own list, every list id defined, abstract lists first.
  // (the paragraph of the numbered style is given its copy's list too)
  auto used = values(doc, "//w:numPr/w:numId/@w:val");
  // Five numbered paragraphs: the master's list item, plus in each copy the style-numbered
  // paragraph and the list item. Three distinct ids mean each copy's styled paragraph shares its
  // copy's list.
  ASSERT_EQ(used.size(), 5u);
  EXPECT_EQ(std::set<std::string>(used.begin(), used.end()).size(), 3u);
  auto defined = values(num, "//w:num/@w:numId");
  for (const auto& id : used)
    EXPECT_NE(std::find(defined.begin(), defined.end(), id), defined.end()) << id;
  EXPECT_TRUE(unique(values(num, "//w:abstractNum/@w:abstractNumId")));
  EXPECT_TRUE(unique(values(num, "//w:abstractNum/w:nsid/@w:val")));
  bool seen_num = false;
  // No w:abstractNum may follow the first w:num.
  for (auto n : num.document_element().children()) {
    if (std::string_view(n.name()) == "w:num") seen_num = true;
    if (std::string_view(n.name()) == "w:abstractNum") EXPECT_FALSE(seen_num);
  }
  // The style brought along points at a list that exists.
  ASSERT_EQ(styles.select_nodes("//w:style[@w:styleId='Особый']").size(), 1u);
  std::string style_num =
      styles.select_node("//w:style[@w:styleId='Особый']//w:numId/@w:val").attribute().value();
  EXPECT_NE(std::find(defined.begin(), defined.end(), style_num), defined.end());

  // Bookmarks, drawings and notes are renumbered.
  auto marks = values(doc, "//w:bookmarkStart/@w:id");
  EXPECT_EQ(marks.size(), 3u);
  EXPECT_TRUE(unique(marks));
  EXPECT_TRUE(unique(values(doc, "//w:bookmarkStart/@w:name")));
  // Ends must pair with starts in the same order, so both ends were renumbered like their starts.
  EXPECT_EQ(values(doc, "//w:bookmarkEnd/@w:id"), marks);
  auto drawings = values(doc, "//wp:docPr/@id");
  EXPECT_EQ(drawings.size(), 5u);
  EXPECT_TRUE(unique(drawings));
  auto note_refs = values(doc, "//w:footnoteReference/@w:id");
  ASSERT_EQ(note_refs.size(), 2u);
  EXPECT_TRUE(unique(note_refs));
  for (const auto& id : note_refs) {
    auto note = notes.select_node(("//w:footnote[@w:id='" + id + "']").c_str()).node();
    ASSERT_TRUE(note) << id;
  }
  EXPECT_NE(text_of(zip.read("word/footnotes.xml")).find("Сноска Второй\nСноска Третий"),
            std::string::npos);
  // Comment marks and references are gone from the body.
  EXPECT_EQ(doc.select_nodes("//w:commentReference | //w:commentRangeStart").size(), 0u);
}

// A list numbered through paragraph styles: "Пункт" inherits its list from "СписокНомер";
// "г" restarts the list with its own list id, and "д" goes on from it.
DocSpec styled_list_doc() {
  DocSpec d;
  // Builds a paragraph with style `style`; a non-empty `num` also gives it a direct w:numPr at
  // level 0.
  auto p = [](const std::string& style, const std::string& text, const std::string& num = "") {
    return R"(<w:p><w:pPr><w:pStyle w:val=")" + style + R"("/>)" +
           (num.empty()
                ? ""
                : R"(<w:numPr><w:ilvl w:val="0"/><w:numId w:val=")" + num + R"("/></w:numPr>)") +
           R"(</w:pPr><w:r><w:t>)" + text + "</w:t></w:r></w:p>";
  };
  // Paragraphs а, б, в, д are numbered only through their styles. г carries list id 2, which
  // restarts at 1 through its startOverride, and д goes on from г.
  d.body = p("СписокНомер", "а") + p("Пункт", "б") + p("СписокНомер", "в") +
           "<w:p><w:r><w:t>текст</w:t></w:r></w:p>" + p("СписокНомер", "г", "2") +
           p("СписокНомер", "д");
  d.parts["word/styles.xml"] =
      R"(<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style><w:style w:type="paragraph" w:styleId="СписокНомер"><w:name w:val="List Number"/><w:basedOn w:val="Normal"/><w:pPr><w:numPr><w:numId w:val="1"/></w:numPr></w:pPr></w:style><w:style w:type="paragraph" w:styleId="Пункт"><w:name w:val="Пункт"/><w:basedOn w:val="СписокНомер"/></w:style></w:styles>)";
  // Level 0 of the abstract list points back at the style "СписокНомер", which is the link a
  // style's copy of the list must keep.
  d.parts["word/numbering.xml"] =
      std::string("<w:numbering ") + kNamespaces +
      R"(><w:abstractNum w:abstractNumId="0"><w:nsid w:val="33333333"/><w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="decimal"/><w:pStyle w:val="СписокНомер"/><w:lvlText w:val="%1."/></w:lvl></w:abstractNum><w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num><w:num w:numId="2"><w:abstractNumId w:val="0"/><w:lvlOverride w:ilvl="0"><w:startOverride w:val="1"/></w:lvlOverride></w:num></w:numbering>)";
  d.rels = {
      R"(<Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering" Target="numbering.xml"/>)"};
  return d;
}

// The text the office suite reads from `docx` (list numbers included); empty without one.
std::string office_text(const fs::path& docx, const fs::path& work) {
  std::string office = testing::find_office();
  if (office.empty()) return {};
  // Paths are wrapped in single quotes for the shell. The profile directory under `work` keeps the
  // office suite's settings away from the user's own.
  std::string command = "'" + office + "' -env:UserInstallation=file://" +
                        (work / "profile").string() +
                        " --headless --convert-to txt:Text --outdir '" + work.string() + "' '" +
                        docx.string() + "' >/dev/null 2>&1";
  // A failed conversion returns text that can never match, so the test fails instead of being
  // skipped.
  if (std::system(command.c_str()) != 0) return "<conversion failed>";
  std::string text = read_file(work / path_from_utf8(path_to_utf8(docx.stem()) + ".txt"));
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  std::string out;  // without the indentation of list items
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    // find_first_not_of returns npos for a line of spaces only, and erase(0, npos) then empties
    // it.
    line.erase(0, line.find_first_not_of(' '));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out += line + "\n";
    at = end + 1;
  }
  return out;
}

TEST(DocxComposerTest, ListsNumberedThroughStylesRestartInEachAppendedDocument) {
  TempDir dir("compose-test");
  fs::path one = dir.path() / "one.docx", out = dir.path() / "out.docx";
  write_docx(one, styled_list_doc());
  DocxComposer composer(one);
  // The same file is the master and both copies, giving three identical copies of five styled
  // paragraphs each.
  for (int i = 0; i < 2; ++i) {
    composer.append_page_break();
    composer.append(one);
  }
  composer.save(out);

  ZipReader zip(out);
  pugi::xml_document doc, num;
  ASSERT_TRUE(doc.load_string(zip.read("word/document.xml").c_str()));
  ASSERT_TRUE(num.load_string(zip.read("word/numbering.xml").c_str()));
  auto abstract_of = [&](const std::string& id) {
    return std::string(
        num.select_node(("//w:num[@w:numId='" + id + "']/w:abstractNumId/@w:val").c_str())
            .attribute()
            .value());
  };
  // The list ids of а, б, в, г, д in each copy.
  std::vector<std::string> ids;
  for (auto p : doc.select_nodes("//w:p[w:pPr/w:pStyle]"))
    ids.push_back(p.node().select_node("w:pPr/w:numPr/w:numId/@w:val").attribute().value());
  // Five paragraphs with a style in each of the three copies.
  ASSERT_EQ(ids.size(), 15u);
  // The master is left as it was: its style-numbered paragraphs have no list of their own.
  EXPECT_EQ(std::vector<std::string>(ids.begin(), ids.begin() + 5),
            (std::vector<std::string>{"", "", "", "2", ""}));
  // Each copy's list must use an abstract list neither the master nor an earlier copy uses;
  // insert().second is false on a repeat.
  std::set<std::string> abstracts{abstract_of("1")};
  for (int copy = 1; copy < 3; ++copy) {
    auto at = ids.begin() + copy * 5;
    // `list` is paragraph а's id and `restart` is г's; every other paragraph of the copy must
    // share а's.
    const std::string list = at[0], restart = at[3];
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(std::vector<std::string>(at, at + 5),
              (std::vector<std::string>{list, list, list, restart, list}));
    EXPECT_NE(list, restart);
    // The restart and the style's list share the copy's own list definition.
    EXPECT_EQ(abstract_of(list), abstract_of(restart));
    EXPECT_TRUE(abstracts.insert(abstract_of(list)).second) << "copy " << copy;
  }
  // The list id comes after the style in the paragraph's properties.
  EXPECT_EQ(doc.select_nodes("//w:pPr[w:numPr and name(*[1]) != 'w:pStyle']").size(), 0u);

  std::string shown = office_text(out, dir.path());
  if (shown.empty()) GTEST_SKIP() << "no office suite installed";
  const std::string copy_text = "1. а\n2. б\n3. в\nтекст\n1. г\n2. д\n";
  // Each copy numbers from 1 again, and the copies are separated by one empty line.
  EXPECT_EQ(shown, copy_text + "\n" + copy_text + "\n" + copy_text);
}

const char* kHeaderType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/header";
const char* kFooterType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer";

// A document whose sections show headers and footers of the given texts ("" for none).
// Each section is {type, header, footer}; its content is one paragraph named `name`+index.
struct SectionSpec {
  std::string type, header, footer;
};
// Header and footer parts exist only for non-empty texts, and names come from the count of
// relationships so far. Example: a header then a footer in the first section give rIdH10 →
// header1.xml and rIdH11 → footer2.xml. Every section but the last ends in a paragraph's w:pPr;
// the last one's properties go to d.sect.
DocSpec sectioned_doc(const std::string& name, const std::vector<SectionSpec>& sections) {
  DocSpec d;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const auto& sec = sections[i];
    std::string sect = "<w:sectPr>";
    auto ref = [&](const char* element, const char* root, const char* type_uri,
                   const std::string& text) {
      if (text.empty()) return;
      std::string id = "rIdH" + std::to_string(d.rels.size() + 10);
      std::string part = std::string(root) + std::to_string(d.rels.size() + 1) + ".xml";
      d.parts["word/" + part] = std::string("<w:") + (root[0] == 'h' ? "hdr " : "ftr ") +
                                kNamespaces + "><w:p><w:r><w:t>" + text +
                                "</w:t></w:r></w:p></w:" + (root[0] == 'h' ? "hdr>" : "ftr>");
      d.rels.push_back(std::string(R"(<Relationship Id=")") + id + R"(" Type=")" + type_uri +
                       R"(" Target=")" + part + R"("/>)");
      sect += std::string("<w:") + element + R"( w:type="default" r:id=")" + id + R"("/>)";
    };
    ref("headerReference", "header", kHeaderType, sec.header);
    ref("footerReference", "footer", kFooterType, sec.footer);
    if (!sec.type.empty()) sect += R"(<w:type w:val=")" + sec.type + R"("/>)";
    sect += R"(<w:pgSz w:w="11906" w:h="16838"/></w:sectPr>)";
    std::string text = "<w:r><w:t>" + name + std::to_string(i + 1) + "</w:t></w:r>";
    if (i + 1 < sections.size())
      d.body += "<w:p><w:pPr>" + sect + "</w:pPr>" + text + "</w:p>";
    else
      d.body += "<w:p>" + text + "</w:p>", d.sect = sect;
  }
  return d;
}

// What each section of a composed document starts with and shows, in order: "type:
// header / footer", with the headers and footers a section inherits from the one before.
std::vector<std::string> shown_sections(const fs::path& docx) {
  ZipReader zip(docx);
  pugi::xml_document doc, rels;
  EXPECT_TRUE(doc.load_string(zip.read("word/document.xml").c_str()));
  EXPECT_TRUE(rels.load_string(zip.read("word/_rels/document.xml.rels").c_str()));
  auto text_of_rel = [&](const std::string& id) {
    auto rel = rels.select_node(("//Relationship[@Id='" + id + "']").c_str()).node();
    EXPECT_TRUE(rel) << id;
    std::string text = text_of(zip.read("word/" + std::string(rel.attribute("Target").value())));
    // text_of ends with a newline, which is cut off here.
    return text.empty() ? text : text.substr(0, text.size() - 1);
  };
  std::vector<std::string> out;
  std::string header, footer;
  for (auto s : doc.select_nodes("//w:sectPr")) {
    pugi::xml_node sect = s.node();
    if (auto h = sect.select_node("w:headerReference[@w:type='default']").node())
      header = text_of_rel(h.attribute("r:id").value());
    if (auto f = sect.select_node("w:footerReference[@w:type='default']").node())
      footer = text_of_rel(f.attribute("r:id").value());
    std::string type = sect.child("w:type").attribute("w:val").value();
    out.push_back((type.empty() ? "nextPage" : type) + ": " + header + " / " + footer);
  }
  return out;
}

TEST(DocxComposerTest, EveryDocumentKeepsItsSectionsHeadersAndFooters) {
  TempDir dir("compose-test");
  fs::path master = dir.path() / "master.docx", two = dir.path() / "two.docx",
           single = dir.path() / "single.docx";
  // The master's second section has its own header and a footer; the appended document's
  // first section shows neither header nor footer, its second one a continuous section.
  write_docx(master, sectioned_doc("м", {{"", "Шапка 1", ""}, {"", "Шапка 2", "Подвал"}}));
  write_docx(two, sectioned_doc("д", {{"continuous", "", ""},
                                      {"continuous", "Шапка Д", ""},
                                      {"continuous", "", "Подвал Д"}}));
  write_docx(single, sectioned_doc("о", {{"", "Чужая шапка", ""}}));
  struct Case {
    const char* name;
    bool page_breaks, then_single;
    std::string text;
    std::vector<std::string> sections;
  } cases[] = {
      {"page breaks, then a document of one section",
       true,
       true,
       "м1\nм2\nд1\nд2\nд3\nо1\n",
       {"nextPage: Шапка 1 / ", "nextPage: Шапка 2 / Подвал",
        // the page break asked for makes the first one start a page
        "nextPage:  / ", "continuous: Шапка Д / ", "continuous: Шапка Д / Подвал Д",
        // a single section joins the master's last one
        "nextPage: Шапка 2 / Подвал"}},
      {"joined as they are",
       false,
       false,
       "м1\nм2\nд1\nд2\nд3\n",
       {"nextPage: Шапка 1 / ", "nextPage: Шапка 2 / Подвал", "continuous:  / ",
        "continuous: Шапка Д / ", "continuous: Шапка Д / Подвал Д"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path out = dir.path() / "out.docx";
    DocxComposer composer(master);
    if (c.page_breaks) composer.append_page_break();
    composer.append(two);
    if (c.then_single) {
      if (c.page_breaks) composer.append_page_break();
      composer.append(single);
    }
    composer.save(out);
    std::string document_xml = read_part(out, "word/document.xml");
    // No page break is left: each one became the start of a section's page.
    EXPECT_EQ(text_of(document_xml), c.text);
    // No w:br remains at all, in either case.
    EXPECT_EQ(document_xml.find("w:br"), std::string::npos);
    EXPECT_EQ(shown_sections(out), c.sections);
    if (c.then_single) {
      std::string shown = office_text(out, dir.path());
      if (!shown.empty()) {
        EXPECT_EQ(shown, c.text);  // the office suite opens it
      }
    }
  }
}

// Combined mail merge joins copies of a template whose body ends in a page break.
TEST(DocxComposerTest, CopiesEndingInAPageBreakJoinWithoutExtraPagesOrParagraphs) {
  TempDir dir("compose-test");
  fs::path copy = dir.path() / "copy.docx", out = dir.path() / "out.docx";
  DocSpec d = sectioned_doc("т", {{"", "Шапка А", ""}, {"", "Шапка Б", "Подвал"}});
  // The template body ends in a page-break paragraph after its last section.
  d.body += R"(<w:p><w:r><w:br w:type="page"/></w:r></w:p>)";
  write_docx(copy, d);
  DocxComposer composer(copy);
  composer.append(copy);
  composer.append(copy);
  composer.save(out);
  // Each copy's page break ends its last section; the next copy goes on from there.
  EXPECT_EQ(text_of(read_part(out, "word/document.xml")), "т1\nт2\n\n\nт1\nт2\n\n\nт1\nт2\n\n\n");
  EXPECT_EQ(shown_sections(out),
            (std::vector<std::string>{"nextPage: Шапка А / ", "nextPage: Шапка Б / Подвал",
                                      "continuous: Шапка А / ", "nextPage: Шапка Б / Подвал",
                                      "continuous: Шапка А / ", "nextPage: Шапка Б / Подвал"}));
  // The copies' headers and footers equal the master's and are not stored again; an empty
  // footer keeps the master's footer off the copies' first sections.
  ZipReader zip(out);
  std::size_t parts = 0;
  for (const auto& name : zip.names())
    parts += name.rfind("word/header", 0) == 0 || name.rfind("word/footer", 0) == 0 ||
             name.find("_header") != std::string::npos || name.find("_footer") != std::string::npos;
  // The master's two headers and footer, plus one empty footer shared by the copies' first
  // sections; the copies' equal headers and footer add no part.
  EXPECT_EQ(parts, 4u);
}

// Copies of a mail merge whose headers and footers hold each row's values: appended as
// sections of their own, every copy shows its own; equal ones are stored once.
TEST(DocxComposerTest, DocumentsAppendedAsOwnSectionsKeepTheirHeadersAndFooters) {
  TempDir dir("compose-test");
  std::vector<fs::path> copies;
  for (const char* name : {"Иванов", "Петров", "Иванов"}) {
    copies.push_back(dir.path() / (std::to_string(copies.size()) + ".docx"));
    DocSpec d = sectioned_doc(name, {{"", std::string("Шапка ") + name, ""}});
    // The second copy alone gets a footer as well as a header.
    if (copies.size() == 2) d = sectioned_doc(name, {{"", "Шапка Петров", "Подвал Петров"}});
    write_docx(copies.back(), d);
  }
  fs::path out = dir.path() / "out.docx";
  DocxComposer composer(copies[0]);
  composer.append_page_break();
  for (std::size_t i = 1; i < copies.size(); ++i) {
    // Each copy is appended as its own section, followed by a page break.
    composer.append(copies[i], DocxComposer::Sections::Own);
    composer.append_page_break();
  }
  composer.save(out);

  std::string document_xml = read_part(out, "word/document.xml");
  // The page breaks between the copies became section breaks; the last one stays, in the
  // last copy's section, whose properties end the body.
  EXPECT_EQ(text_of(document_xml), "Иванов1\nПетров1\nИванов1\n\n\n");
  EXPECT_EQ(page_break_count(document_xml), 1u);
  // The one remaining break sits in the paragraph just before the body's final w:sectPr; 6 is the
  // length of "</w:p>".
  EXPECT_LT(document_xml.find("w:br"), document_xml.rfind("<w:sectPr"));
  EXPECT_EQ(document_xml.find("</w:p>", document_xml.find("w:br")) + 6,
            document_xml.rfind("<w:sectPr"));
  // The first copy shows no footer: the second's footer is kept off it and off the third.
  EXPECT_EQ(shown_sections(out), (std::vector<std::string>{"nextPage: Шапка Иванов / ",
                                                           "nextPage: Шапка Петров / Подвал Петров",
                                                           "nextPage: Шапка Иванов / "}));
  ZipReader zip(out);
  std::multiset<std::string> stored;
  for (const auto& name : zip.names())
    if (name.find("header") != std::string::npos || name.find("footer") != std::string::npos)
      if (name.find("_rels") == std::string::npos) stored.insert(text_of(zip.read(name)));
  // The first and third copies have equal headers and share one part; the "\n" entry is the empty
  // footer that keeps the second copy's footer off the third.
  EXPECT_EQ(stored, (std::multiset<std::string>{"Шапка Иванов\n", "Шапка Петров\n",
                                                "Подвал Петров\n", "\n"}));

  std::string shown = office_text(out, dir.path());
  if (!shown.empty())
    EXPECT_NE(shown.find("Иванов1\nПетров1\nИванов1"), std::string::npos) << shown;
}

// Styles are matched by name: the appended document gives the names «Пункт 1» and
// «Пункт1» each other's ids, names a character and a paragraph style with ids the master
// gives styles of other names, and brings a table style the master lacks.
TEST(DocxComposerTest, AppendedStylesAreMatchedByNameAndRenamedWhenTheirIdIsTaken) {
  TempDir dir("compose-test");
  auto style = [](const char* type, const char* id, const char* name,
                  const std::string& inner = "") {
    return std::string(R"(<w:style w:type=")") + type + R"(" w:styleId=")" + id +
           R"("><w:name w:val=")" + name + R"("/>)" + inner + "</w:style>";
  };
  auto styles = [](const std::string& inner) {
    return std::string("<w:styles ") + kNamespaces +
           R"(><w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>)" +
           inner + "</w:styles>";
  };
  DocSpec master;
  master.body = R"(<w:p><w:pPr><w:pStyle w:val="List1"/></w:pPr><w:r><w:t>м</w:t></w:r></w:p>)";
  master.parts["word/styles.xml"] =
      styles(style("paragraph", "List1", "Пункт 1", R"(<w:rPr><w:b/></w:rPr>)") +
             style("paragraph", "List10", "Пункт1") + style("character", "Accent", "Accent") +
             style("paragraph", "Quote", "Quote"));
  DocSpec appended;
  appended.body =
      R"(<w:p><w:pPr><w:pStyle w:val="List10"/></w:pPr><w:r><w:t>а</w:t></w:r></w:p>)"
      R"(<w:p><w:pPr><w:pStyle w:val="List1"/></w:pPr><w:r><w:t>б</w:t></w:r></w:p>)"
      R"(<w:p><w:pPr><w:pStyle w:val="Quote"/></w:pPr><w:r><w:rPr><w:rStyle w:val="Accent"/></w:rPr><w:t>в</w:t></w:r></w:p>)"
      R"(<w:tbl><w:tblPr><w:tblStyle w:val="Grid"/></w:tblPr><w:tr><w:tc><w:p><w:r><w:t>г</w:t></w:r></w:p></w:tc></w:tr></w:tbl>)";
  appended.parts["word/styles.xml"] = styles(
      style("paragraph", "List10", "Пункт 1", R"(<w:rPr><w:i/></w:rPr>)") +
      style("paragraph", "List1", "Пункт1") + style("character", "Accent", "Акцент") +
      style(
          "paragraph", "Quote", "Цитата",
          R"(<w:basedOn w:val="List10"/><w:next w:val="Quote"/><w:link w:val="QuoteChar"/><w:pPr><w:numPr><w:numId w:val="1"/></w:numPr></w:pPr>)") +
      style("character", "QuoteChar", "Цитата знак", R"(<w:link w:val="Quote"/>)") +
      style("table", "Grid", "Сетка"));
  appended.parts["word/numbering.xml"] =
      std::string("<w:numbering ") + kNamespaces +
      R"(><w:abstractNum w:abstractNumId="0"><w:nsid w:val="44444444"/><w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="decimal"/><w:pStyle w:val="Quote"/><w:lvlText w:val="%1."/></w:lvl></w:abstractNum><w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num></w:numbering>)";
  appended.rels = {
      R"(<Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering" Target="numbering.xml"/>)"};
  fs::path m = dir.path() / "master.docx", a = dir.path() / "appended.docx",
           out = dir.path() / "out.docx";
  write_docx(m, master);
  write_docx(a, appended);
  DocxComposer composer(m);
  composer.append(a);
  // The second append maps to the same ids, so the list of style ids below has nine entries, not
  // more.
  composer.append(a);  // the same styles part again: the same ids, nothing brought twice
  composer.save(out);

  ZipReader zip(out);
  pugi::xml_document doc, st, num;
  ASSERT_TRUE(doc.load_string(zip.read("word/document.xml").c_str()));
  ASSERT_TRUE(st.load_string(zip.read("word/styles.xml").c_str()));
  ASSERT_TRUE(num.load_string(zip.read("word/numbering.xml").c_str()));
  // Each copy maps List10 to the master's List1 (both named "Пункт 1") and List1 to List10 (both
  // named "Пункт1"). Its Quote gets the new id Quote1, because the master's Quote has another
  // name.
  EXPECT_EQ(values(doc, "//w:pStyle/@w:val"),
            (std::vector<std::string>{"List1", "List1", "List10", "Quote1", "List1", "List10",
                                      "Quote1"}));
  EXPECT_EQ(values(doc, "//w:rStyle/@w:val"), (std::vector<std::string>{"Accent1", "Accent1"}));
  // Grid's id is free in the master, so the style keeps it.
  EXPECT_EQ(values(doc, "//w:tblStyle/@w:val"), (std::vector<std::string>{"Grid", "Grid"}));

  // The master's styles keep their definitions; the brought ones point at each other and
  // at the master's styles by their ids in the composition.
  auto ids = values(st, "//w:style/@w:styleId");
  EXPECT_EQ(ids, (std::vector<std::string>{"Normal", "List1", "List10", "Accent", "Quote",
                                           "Accent1", "Quote1", "QuoteChar", "Grid"}));
  auto of = [&](const char* id, const char* what) {
    std::string xpath = std::string("//w:style[@w:styleId='") + id + "']/" + what;
    return std::string(st.select_node(xpath.c_str()).attribute().value());
  };
  EXPECT_EQ(of("List1", "w:name/@w:val"), "Пункт 1");
  EXPECT_TRUE(st.select_node("//w:style[@w:styleId='List1']/w:rPr/w:b"));
  // Styles matched by name keep the master's definition, so the appended italic never arrives.
  EXPECT_EQ(st.select_nodes("//w:rPr/w:i").size(), 0u);
  EXPECT_EQ(of("Accent1", "w:name/@w:val"), "Акцент");
  EXPECT_EQ(of("Quote1", "w:name/@w:val"), "Цитата");
  // basedOn pointed at the appended List10, which maps to the master's List1.
  EXPECT_EQ(of("Quote1", "w:basedOn/@w:val"), "List1");
  EXPECT_EQ(of("Quote1", "w:next/@w:val"), "Quote1");
  EXPECT_EQ(of("Quote1", "w:link/@w:val"), "QuoteChar");
  // QuoteChar keeps its id, but its link follows Quote to Quote1.
  EXPECT_EQ(of("QuoteChar", "w:link/@w:val"), "Quote1");
  EXPECT_EQ(of("Quote", "w:name/@w:val"), "Quote");
  // The list the style numbers with is brought, linked to the style's new id.
  std::string list = of("Quote1", "w:pPr/w:numPr/w:numId/@w:val");
  std::string abstract =
      num.select_node(("//w:num[@w:numId='" + list + "']/w:abstractNumId/@w:val").c_str())
          .attribute()
          .value();
  EXPECT_EQ(std::string(num.select_node(("//w:abstractNum[@w:abstractNumId='" + abstract +
                                         "']/w:lvl/w:pStyle/@w:val")
                                            .c_str())
                            .attribute()
                            .value()),
            "Quote1");
}

TEST(DocxComposerTest, AppendingMissingOrBrokenDocumentsFails) {
  TempDir dir("compose-test");
  fs::path master = dir.path() / "master.docx", out = dir.path() / "out.docx";
  write_docx(master, {.body = "<w:p><w:r><w:t>a</w:t></w:r></w:p>"});
  fs::path broken = dir.path() / "broken.docx";
  // The run is never closed, so this body is not well-formed XML.
  write_docx(broken, {.body = "<w:p><w:r><w:t>a</w:t></w:p>"});
  fs::path text = dir.path() / "text.docx";
  write_file_atomically(text, "не документ");
  // Sections whose header part is missing.
  fs::path no_header = dir.path() / "no_header.docx";
  DocSpec sections = sectioned_doc("н", {{"", "Шапка", ""}, {"", "", ""}});
  sections.parts.erase("word/header1.xml");
  write_docx(no_header, sections);
  DocxComposer composer(master);
  // A missing file, malformed XML, a file that is not a zip, and a document whose header
  // relationship points to no part must each fail with kind BadDocument.
  for (const fs::path& bad : {dir.path() / "missing.docx", broken, text, no_header}) {
    try {
      composer.append(bad);
      ADD_FAILURE() << bad;
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), "BadDocument") << e.what();
    }
  }
  EXPECT_THROW(DocxComposer{text}, DocumentError);
  // The master alone with a page break saves fine.
  composer.append_page_break();
  composer.save(out);
  std::string document_xml = read_part(out, "word/document.xml");
  EXPECT_EQ(text_of(document_xml), "a\n\n\n");
  // Equal first and last positions mean the failed appends added no second w:sectPr.
  EXPECT_EQ(document_xml.find("<w:sectPr"), document_xml.rfind("<w:sectPr"));
}

}  // namespace
}  // namespace zorvik::docx
