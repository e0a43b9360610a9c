// Damaged packages are refused when they are opened as templates or documents to compose;
// sound ones with unusual parts go through untouched.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/fs.h"
#include "office/docx/docx_composer.h"
#include "office/docx/docx_template.h"
#include "office/docx/docx_test_support.h"
#include "office/docx/office_suite_testing.h"
#include "office/zip/zip_stream.h"

namespace zorvik::docx {
namespace {

using testing::kNamespaces;
using testing::text_of;
using Entries = std::vector<std::pair<std::string, std::string>>;

// A 1×1 picture; its bytes are not UTF-8, as binary parts' bytes seldom are.
const std::string kPng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00"
    "\x01\x08\x02\x00\x00\x00\x90\x77\x53\xde\x00\x00\x00\x0c\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf"
    "\xc0\x00\x00\x03\x01\x01\x00\xc9\xfe\x92\xef\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    69);

// Prepended to every XML part that the helpers below build.
const std::string kDeclaration = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";

// prolog goes between the declaration and the root, so a case can add a <!DOCTYPE>. text goes raw
// into w:t, so it may carry references or bad bytes. The picture's r:embed rId3 and the header
// reference rId2 match the relationships in sound_package.
std::string document_xml(const std::string& prolog, const std::string& text) {
  return kDeclaration + prolog + "<w:document " + kNamespaces + "><w:body><w:p><w:r><w:t>" + text +
         R"(</w:t></w:r></w:p><w:p><w:r><w:drawing><wp:inline><wp:extent cx="95250" cy="95250"/><wp:docPr id="1" name="Точка"/><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:pic><pic:nvPicPr><pic:cNvPr id="1" name="image1.png"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed="rId3"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="95250" cy="95250"/></a:xfrm><a:prstGeom prst="rect"/></pic:spPr></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>)"
         R"(<w:sectPr><w:headerReference w:type="default" r:id="rId2"/><w:pgSz w:w="11906" w:h="16838"/></w:sectPr></w:body></w:document>)";
}

// text goes raw into a single run, as in document_xml, so a case can place bad bytes in the header
// alone.
std::string header_xml(const std::string& text) {
  return kDeclaration + "<w:hdr " + kNamespaces + "><w:p><w:r><w:t>" + text +
         "</w:t></w:r></w:p></w:hdr>";
}

// inside goes raw, so "<w:style>" leaves the part unclosed and not well-formed.
std::string styles_xml(const std::string& inside) {
  return kDeclaration +
         R"(<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)" +
         inside + "</w:styles>";
}

// A sound template with a header, a picture, a directory entry, a custom XML part with a
// byte order mark, comments and character data that look like faults, and a part whose
// content type makes it XML although its name does not.
Entries sound_package() {
  const std::string wml = "application/vnd.openxmlformats-officedocument.wordprocessingml.";
  // The PNG Default is upper case, so "image1.png" matches it only when extensions are compared
  // regardless of case. The Override for custom/data.bin makes that part XML by its content type
  // alone. customXml/item1.xml hides "&nbsp;", "<!DOCTYPE" and "&z;" inside a comment, a CDATA
  // section and a processing instruction, yet must pass. "word/" is a directory entry with no
  // data.
  return {
      {"[Content_Types].xml",
       kDeclaration +
           R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
           R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
           R"(<Default Extension="xml" ContentType="application/xml"/>)"
           R"(<Default Extension="PNG" ContentType="image/png"/>)"
           R"(<Override PartName="/word/document.xml" ContentType=")" +
           wml + R"(document.main+xml"/>)" +
           R"(<Override PartName="/word/styles.xml" ContentType=")" + wml + R"(styles+xml"/>)" +
           R"(<Override PartName="/word/header1.xml" ContentType=")" + wml + R"(header+xml"/>)" +
           R"(<Override PartName="/custom/data.bin" ContentType="application/vnd.zorvik.test+xml"/></Types>)"},
      {"_rels/.rels",
       kDeclaration +
           R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>)"},
      {"word/", ""},
      {"word/document.xml",
       document_xml("", "Справка: {{ ФИО }} &#x2014; &#1072;&amp;&lt;б&gt; &quot;в&apos;")},
      {"word/_rels/document.xml.rels",
       kDeclaration +
           R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
           R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
           R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/header" Target="header1.xml"/>)"
           R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="media/image1.png"/>)"
           "</Relationships>"},
      {"word/styles.xml",
       styles_xml(
           R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>)")},
      {"word/header1.xml", header_xml("Шапка {{ ФИО }}")},
      {"word/media/image1.png", kPng},
      {"customXml/item1.xml", "\xEF\xBB\xBF" + kDeclaration +
                                  "<данные><!-- &nbsp; <!DOCTYPE x> --><![CDATA[<!DOCTYPE y> &z; "
                                  "]]><?pi &q;?>Ёж\t&#9;</данные>"},
      {"custom/data.bin", "<a b='1'/>"},
  };
}

// Zips the entries in the order given, keeping duplicates, then writes the bytes to path and
// returns it so a case can write and name its file in one step.
fs::path write_package(const fs::path& path, const Entries& entries) {
  std::string bytes;
  ZipStreamWriter zip(bytes);
  for (const auto& [name, data] : entries) zip.add(name, data);
  zip.finish();
  write_file_atomically(path, bytes);
  return path;
}

// The sound package with parts replaced (by name) and entries added.
Entries damaged(const std::map<std::string, std::string>& replaced, const Entries& added) {
  // A replacement applies only to a name already in the sound package. Added entries go after the
  // sound ones, so a duplicate or case twin sits beside its original.
  Entries entries = sound_package();
  for (auto& [name, data] : entries)
    if (auto r = replaced.find(name); r != replaced.end()) data = r->second;
  entries.insert(entries.end(), added.begin(), added.end());
  return entries;
}

// Supplies the one value that the templates' {{ ФИО }} tags use.
jinja::Object person(const std::string& name) {
  jinja::Object o;
  o.set("ФИО", name);
  return o;
}

TEST(PackageCheckTest, DamagedPackagesAreRefusedNamingTheFaultAndThePart) {
  const std::string doc = "word/document.xml";
  // Every fragment in expected must appear in the message; an empty list checks only that the
  // package name appears.
  const struct {
    const char* name;
    Entries entries;
    std::vector<std::string> expected;  // in the message
    // Also refused when appended: the part is taken in, and it is parsed. References are
    // checked only where parts are copied as they are; parsing resolves them.
    bool appended_too;
  } cases[] = {
      {"a document type with an entity",
       damaged({{doc, document_xml(R"(<!DOCTYPE w:document [<!ENTITY x "boom">]>)", "&x;")}}, {}),
       {doc, "document type"},
       true},
      {"a document type without a subset",
       damaged(
           {{doc, document_xml(R"(<!DOCTYPE w:document SYSTEM "http://example.com/w.dtd">)", "a")}},
           {}),
       {doc, "document type"},
       true},
      {"an entity no document type defines",
       damaged({{doc, document_xml("", "&nbsp;")}}, {}),
       {doc, "'&nbsp;'"},
       false},
      {"a bare ampersand",
       damaged({{doc, document_xml("", "Ромашка & Ко")}}, {}),
       {doc, "'&' that begins no"},
       false},
      {"invalid UTF-8 in the document",
       damaged({{doc, document_xml("", "Иван\xD0")}}, {}),
       {doc, "not UTF-8", "byte"},
       true},
      {"a surrogate in the document",
       damaged({{doc, document_xml("", "\xED\xA0\x80")}}, {}),
       {doc, "not UTF-8"},
       true},
      {"a control character in the document",
       damaged({{doc, document_xml("", "a\x01")}}, {}),
       {doc, "U+0001", "XML forbids"},
       true},
      {"a forbidden character reference",
       damaged({{doc, document_xml("", "&#0;")}}, {}),
       {doc, "'&#0;'", "XML forbids"},
       false},
      // The header of a single-section document does not go into a composition.
      {"invalid UTF-8 in a header",
       damaged({{"word/header1.xml", header_xml("\xC3\x28")}}, {}),
       {"word/header1.xml", "not UTF-8"},
       false},
      {"styles that are not well-formed",
       damaged({{"word/styles.xml", styles_xml("<w:style>")}}, {}),
       {"word/styles.xml", "not well-formed"},
       true},
      {"relationships that are not well-formed",
       damaged({{"word/_rels/document.xml.rels", "<Relationships"}}, {}),
       {"word/_rels/document.xml.rels", "not well-formed"},
       true},
      {"content types that declare a document type",
       damaged({{"[Content_Types].xml", kDeclaration + "<!DOCTYPE Types><Types/>"}}, {}),
       {"[Content_Types].xml", "document type"},
       true},
      {"a part XML by its content type that is not XML",
       damaged({{"custom/data.bin", "<a>"}}, {}),
       {"custom/data.bin", "not well-formed"},
       false},
      {"the document twice",
       damaged({}, {{doc, document_xml("", "другой")}}),
       {doc, "appears twice"},
       true},
      {"names equal but for case",
       damaged({}, {{"Word/Document.XML", document_xml("", "")}}),
       {doc, "Word/Document.XML", "letter case"},
       true},
      {"a name going up", damaged({}, {{"../evil.xml", "<a/>"}}), {"../evil.xml", "'..'"}, true},
      {"a name going up inside",
       damaged({}, {{"word/../../evil.xml", "<a/>"}}),
       {"word/../../evil.xml", "'..'"},
       true},
      {"an absolute name",
       damaged({}, {{"/abs.xml", "<a/>"}}),
       {"/abs.xml", "starts with '/'"},
       true},
      {"a backslash", damaged({}, {{"word\\x.xml", "<a/>"}}), {"word\\x.xml", "backslash"}, true},
      {"a drive letter", damaged({}, {{"C:/x.xml", "<a/>"}}), {"C:/x.xml", "drive letter"}, true},
      {"an empty segment",
       damaged({}, {{"word//x.xml", "<a/>"}}),
       {"word//x.xml", "empty segment"},
       true},
      // Refused by the zip reader already, as the name is flagged UTF-8.
      {"a name that is not UTF-8", damaged({}, {{"word/\xFF.xml", "<a/>"}}), {}, true},
  };
  TempDir dir("package-check");
  // The sound package is the master onto which each damaged package is appended.
  const fs::path sound = write_package(dir.path() / "sound.docx", sound_package());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case overwrites the same Cyrillic file name, and every message must quote that name, so
    // non-ASCII package names must reach the errors intact.
    const fs::path path = write_package(dir.path() / path_from_utf8("Шаблон.docx"), c.entries);
    // Passes only when open throws DocumentError. Silent acceptance is reported as a failure, and
    // any other exception escapes and fails the test.
    auto expect_refused = [&](const char* how, auto open) {
      try {
        open();
        ADD_FAILURE() << how << ": accepted";
      } catch (const DocumentError& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("Шаблон.docx"), std::string::npos) << how << ": " << message;
        for (const auto& part : c.expected)
          EXPECT_NE(message.find(part), std::string::npos) << how << ": " << message;
      }
    };
    // Each package is tried three ways: as a template to render, as the master of a composition,
    // and, when appended_too is set, appended to the sound package. When appended_too is not set,
    // the append must succeed.
    expect_refused("template", [&] { DocxTemplate::open(path); });
    expect_refused("master", [&] { DocxComposer composer(path); });
    if (c.appended_too)
      expect_refused("appended", [&] { DocxComposer(sound).append(path); });
    else
      EXPECT_NO_THROW(DocxComposer(sound).append(path));
  }
}

TEST(PackageCheckTest, SoundPackageWithUnusualPartsRendersAndComposes) {
  TempDir dir("package-check");
  const fs::path in = write_package(dir.path() / "template.docx", sound_package());
  auto tmpl = DocxTemplate::open(in);
  const fs::path out = dir.path() / "out.docx";
  // Fills both tags, in the document and in the header, with the one value.
  tmpl.render_to_file(person("Иванова Анна"), out);
  {
    // Reads the rendered package back. The three parts named below carry no tags and must equal
    // their source bytes, including the byte order mark and the fake faults of
    // customXml/item1.xml.
    ZipReader zip(out);
    // The template's references come back decoded: &#x2014; as the dash, &#1072; as а, and the
    // five predefined entities as their characters. The two newlines follow the document's two
    // paragraphs, the second of which holds only the picture.
    EXPECT_EQ(text_of(zip.read("word/document.xml")), "Справка: Иванова Анна — а&<б> \"в'\n\n");
    EXPECT_EQ(text_of(zip.read("word/header1.xml")), "Шапка Иванова Анна\n");
    // Parts without tags are copied byte for byte.
    for (const auto& [name, data] : sound_package())
      if (name == "word/media/image1.png" || name == "customXml/item1.xml" ||
          name == "custom/data.bin")
        EXPECT_EQ(zip.read(name), data) << name;
  }

  // The rendered output is the master, and the unrendered template is appended after a page break.
  // The result must hold both the filled text and the raw tags.
  const fs::path composed = dir.path() / "composed.docx";
  DocxComposer composer(out);
  composer.append_page_break();
  composer.append(in);
  composer.save(composed);
  const std::string joined = text_of(testing::read_part(composed, "word/document.xml"));
  EXPECT_NE(joined.find("Справка: Иванова Анна"), std::string::npos) << joined;
  EXPECT_NE(joined.find("Справка: {{ ФИО }}"), std::string::npos) << joined;

  // The checks below need an installed office suite and are skipped without one.
  const std::string office = testing::find_office();
  if (office.empty()) GTEST_SKIP() << "no office suite installed";
  const fs::path txt = dir.path() / "txt";
  fs::create_directories(txt);
  // One run converts both packages to plain text; each output takes its input's name with .txt.
  testing::convert(office, dir.path(), "txt:Text", {out, composed}, txt);
  std::string text = read_file(txt / "out.txt");
  // The suite must read the escaped characters the same way text_of did, so the output holds the
  // dash, the ampersand, the angle brackets and both quotes.
  EXPECT_NE(text.find("Справка: Иванова Анна — а&<б> \"в'"), std::string::npos) << text;
  text = read_file(txt / "composed.txt");
  // The composed text must hold both copies, the filled one and the one whose tags were left as
  // written.
  EXPECT_NE(text.find("Справка: Иванова Анна"), std::string::npos) << text;
  EXPECT_NE(text.find("Справка: {{ ФИО }}"), std::string::npos) << text;
}

}  // namespace
}  // namespace zorvik::docx
