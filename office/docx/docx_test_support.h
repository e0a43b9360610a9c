// Small .docx files for the document engine's tests.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "office/zip/zip_archive.h"

namespace zorvik::docx::testing {

namespace fs = std::filesystem;

// Namespace declarations that write_docx puts into the w:document start tag; tests building other
// parts, such as a footer, splice them in too so that the prefixed elements parse.
inline constexpr const char* kNamespaces =
    R"(xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" )"
    R"(xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" )"
    R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
    R"(xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture")";

// Describes one test package; write_docx wraps body and sect into document.xml, copies parts as
// given and appends rels after the fixed rId1 styles relationship, so added relationships need
// other Ids.
struct DocSpec {
  std::string body;  // inside <w:body>, before the sectPr
  std::string sect = R"(<w:sectPr><w:pgSz w:w="11906" w:h="16838"/></w:sectPr>)";
  // Keyed by zip entry name; a "word/styles.xml" here replaces the default styles, while any
  // "word/document.xml" is overwritten.
  std::map<std::string, std::string> parts;  // further parts, by name
  std::vector<std::string> rels;             // <Relationship …/> of the document
};

// Gives the Override content type for known WordprocessingML parts. An empty result means the part
// gets no Override and falls back to a Default by extension. Example: "word/header2.xml" matches
// the "word/header" prefix and yields the header+xml type.
inline std::string content_type(const std::string& name) {
  const std::string base = "application/vnd.openxmlformats-officedocument.wordprocessingml.";
  if (name == "word/document.xml") return base + "document.main+xml";
  for (const char* kind : {"styles", "numbering", "footnotes", "endnotes", "settings"})
    if (name == std::string("word/") + kind + ".xml") return base + kind + "+xml";
  // find(...) == 0 is a prefix test, so any numbered header or footer part matches.
  if (name.find("word/header") == 0) return base + "header+xml";
  if (name.find("word/footer") == 0) return base + "footer+xml";
  return {};
}

inline void write_docx(const fs::path& path, const DocSpec& spec) {
  // A copy, so the caller's spec is left unchanged while the main part and default styles are
  // added.
  std::map<std::string, std::string> parts = spec.parts;
  parts["word/document.xml"] =
      std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document )") +
      kNamespaces + "><w:body>" + spec.body + spec.sect + "</w:body></w:document>";
  // rId1 always targets styles.xml, so a styles part must exist whenever the caller supplies none.
  if (!parts.count("word/styles.xml"))
    parts["word/styles.xml"] =
        R"(<?xml version="1.0" encoding="UTF-8"?><w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style></w:styles>)";
  std::string rels =
      R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
      R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)";
  // Caller relationships are appended verbatim, with no checking.
  for (const auto& r : spec.rels) rels += r;
  rels += "</Relationships>";
  std::string types =
      R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
      R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
      R"(<Default Extension="xml" ContentType="application/xml"/><Default Extension="png" ContentType="image/png"/>)";
  // Each part with a known type is listed, including the generated document.xml and styles.xml.
  for (const auto& [name, text] : parts)
    if (!content_type(name).empty())
      types += "<Override PartName=\"/" + name + "\" ContentType=\"" + content_type(name) + "\"/>";
  types += "</Types>";
  ZipWriter zip(path);
  zip.add("[Content_Types].xml", types);
  zip.add(
      "_rels/.rels",
      R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>)");
  zip.add("word/_rels/document.xml.rels", rels);
  for (const auto& [name, text] : parts) zip.add(name, text);
  // All entries are added before commit finishes the archive.
  zip.commit();
}

inline std::string read_part(const fs::path& docx, const std::string& part) {
  ZipReader zip(docx);
  return zip.read(part);
}

// The text of a WordprocessingML part: paragraphs end in "\n", breaks are "\n", tabs
// "\t". Fails the test's expectations with an empty result when the XML is malformed.
inline std::string text_of(const std::string& xml, bool* well_formed = nullptr) {
  pugi::xml_document doc;
  // parse_ws_pcdata keeps whitespace-only text nodes, so a w:t holding only blanks still
  // contributes them.
  bool ok = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata);
  if (well_formed) *well_formed = ok;
  // The marker text makes any expected-text comparison fail.
  if (!ok) return "<malformed XML>";
  std::string out;
  // Collects w:t text, a newline per w:br, and a tab only for w:tab inside a run; a w:tab
  // elsewhere, such as a tab stop, adds nothing.
  struct Walker : pugi::xml_tree_walker {
    std::string* out;
    bool for_each(pugi::xml_node& node) override {
      std::string_view name = node.name();
      if (node.type() == pugi::node_pcdata && std::string_view(node.parent().name()) == "w:t")
        *out += node.value();
      else if (name == "w:br")
        *out += "\n";
      else if (name == "w:tab" && std::string_view(node.parent().name()) == "w:r")
        *out += "\t";
      // Returning true lets the traversal continue through every descendant.
      return true;
    }
  } walker;
  walker.out = &out;
  // Paragraph ends are added by visiting paragraphs in order.
  for (auto p : doc.select_nodes("//w:p")) {
    // Nested paragraphs are reached by their host's traversal; counting them again would repeat
    // their text.
    if (p.node().select_node("ancestor::w:p")) continue;  // text boxes count with their host
    std::string text;
    walker.out = &text;
    p.node().traverse(walker);
    // Example: a paragraph with run text "a", a w:br, then "b" adds "a\nb\n".
    out += text + "\n";
  }
  return out;
}

}  // namespace zorvik::docx::testing
