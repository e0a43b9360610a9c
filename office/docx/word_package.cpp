/*
 * Works out the package edits that turn a Word template or macro-enabled file into a plain
 * document. plain_document_changes reads [Content_Types].xml through ContentTypes and refuses a
 * package whose main part is neither a document nor one of the convertible types. It lists macro
 * parts and their own .rels parts as dropped, then rewrites every remaining relationships part to
 * drop internal links to them. For converted files it also removes external attached-template
 * links from the settings relationships, together with the matching w:attachedTemplate elements in
 * settings. The content types are rewritten last, because converted() needs the full dropped list.
 */
#include "office/docx/word_package.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>
#include <pugixml.hpp>

#include "office/docx/docx_template.h"
#include "office/docx/xml_scan.h"

namespace zorvik::docx {

namespace {

constexpr std::string_view kDocumentType =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
constexpr std::array<std::string_view, 3> kConvertedTypes = {
    "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml",
    "application/vnd.ms-word.document.macroenabled.main+xml",
    "application/vnd.ms-word.template.macroenabledtemplate.main+xml",
};
// Parts that hold macros or only make sense with them.
constexpr std::array<std::string_view, 4> kMacroTypes = {
    "application/vnd.ms-office.vbaproject",
    "application/vnd.ms-word.vbadata+xml",
    "application/vnd.ms-word.keymapcustomizations+xml",
    "application/vnd.ms-word.attachedtoolbars",
};
constexpr std::string_view kMainPart = "word/document.xml";

// Lowers ASCII letters only; every other byte is kept.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The type is lowered before the lookup, and every kMacroTypes entry is written in lower case.
bool is_macro_type(std::string_view type) {
  const std::string t = lower(type);
  return std::find(kMacroTypes.begin(), kMacroTypes.end(), t) != kMacroTypes.end();
}

struct StringWriter : pugi::xml_writer {
  std::string text;
  void write(const void* data, std::size_t size) override {
    text.append(static_cast<const char*>(data), size);
  }
};

std::string serialise(const pugi::xml_document& doc) {
  StringWriter out;
  // Raw format adds no indentation or line breaks, and no XML declaration is written.
  doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  return std::move(out.text);
}

// The package's content types: overrides by part name, defaults by extension, both
// compared without regard to letter case as the packaging rules want.
class ContentTypes {
 public:
  ContentTypes(const std::string& xml, std::string_view shown) {
    if (!doc_.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_declaration))
      throw DocumentError(
          fmt::format("'{}' is not a .docx document: [Content_Types].xml is not XML", shown));
    // If there is no Types element, root_ is a null node and every lookup below finds nothing.
    root_ = doc_.child("Types");
  }

  pugi::xml_node override_of(std::string_view part) const {
    // PartName values start with '/', so the part "word/document.xml" is compared as
    // "/word/document.xml".
    const std::string wanted = "/" + lower(part);
    for (pugi::xml_node o : root_.children("Override"))
      if (lower(o.attribute("PartName").value()) == wanted) return o;
    return {};
  }

  std::string type_of(std::string_view part) const {
    if (pugi::xml_node o = override_of(part)) return o.attribute("ContentType").value();
    // An extension counts only after the last slash, so "a.b/c" has none and gets no default type.
    const std::size_t dot = part.rfind('.'), slash = part.rfind('/');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
      return {};
    const std::string ext = lower(part.substr(dot + 1));
    for (pugi::xml_node d : root_.children("Default"))
      if (lower(d.attribute("Extension").value()) == ext) return d.attribute("ContentType").value();
    return {};
  }

  // The main part becomes a document; macro parts and their types go.
  std::string converted(const std::vector<std::string>& dropped) {
    pugi::xml_node main = override_of(kMainPart);
    // A main part without an override gets one, so its document type is stated explicitly.
    if (!main) {
      main = root_.append_child("Override");
      main.append_attribute("PartName") = "/word/document.xml";
      main.append_attribute("ContentType");
    }
    main.attribute("ContentType").set_value(std::string(kDocumentType).c_str());
    for (const std::string& part : dropped)
      if (pugi::xml_node o = override_of(part)) root_.remove_child(o);
    // next is taken before removal, so removing d does not end the walk.
    for (pugi::xml_node d = root_.child("Default"); d;) {
      pugi::xml_node next = d.next_sibling("Default");
      if (is_macro_type(d.attribute("ContentType").value())) root_.remove_child(d);
      d = next;
    }
    return serialise(doc_);
  }

 private:
  pugi::xml_document doc_;
  pugi::xml_node root_;
};

// The part a relationship of `rels` (a part "dir/_rels/name.rels") points at.
std::string target_part(std::string_view rels, std::string_view target) {
  // Example: rels "word/_rels/document.xml.rels" and target "../customXml/item1.xml" give base
  // "word/" and then "customXml/item1.xml", since ".." removes "word". A target starting with '/'
  // is taken from the package root.
  if (!target.empty() && target.front() == '/') return std::string(target.substr(1));
  std::string base;
  const std::size_t at = rels.rfind("_rels/");
  if (at != std::string_view::npos) base = std::string(rels.substr(0, at));
  std::vector<std::string> parts;
  std::string path = base + std::string(target);
  std::size_t from = 0;
  while (from <= path.size()) {
    std::size_t slash = path.find('/', from);
    if (slash == std::string::npos) slash = path.size();
    std::string piece = path.substr(from, slash - from);
    if (piece == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!piece.empty() && piece != ".") {
      parts.push_back(piece);
    }
    from = slash + 1;
  }
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : "/") + p;
  return out;
}

// Turns a package read error into a DocumentError that names the file as the user sees it.
std::string read_part(const ZipReader& zip, std::string_view name, std::string_view shown) {
  try {
    return zip.read(name);
  } catch (const PackageError& e) {
    throw DocumentError(fmt::format("'{}' is damaged: {}", shown, e.what()));
  }
}

// Removes the relationships of `rels` that `drop` picks; true when any went.
template <class Pick>
bool drop_relationships(pugi::xml_document& rels, Pick drop) {
  bool changed = false;
  pugi::xml_node root = rels.child("Relationships");
  // As in converted(), next is fetched before a removal.
  for (pugi::xml_node r = root.child("Relationship"); r;) {
    pugi::xml_node next = r.next_sibling("Relationship");
    if (drop(r)) {
      root.remove_child(r);
      changed = true;
    }
    r = next;
  }
  return changed;
}

bool is_external(pugi::xml_node relationship) {
  return lower(relationship.attribute("TargetMode").value()) == "external";
}

}  // namespace

PackageChanges plain_document_changes(const ZipReader& zip, std::string_view shown) {
  std::optional<std::string> types_xml;
  try {
    types_xml = zip.read_if_present("[Content_Types].xml");
  } catch (const PackageError& e) {
    throw DocumentError(fmt::format("'{}' is damaged: {}", shown, e.what()));
  }
  if (!types_xml)
    throw DocumentError(fmt::format("'{}' is not a .docx document: no [Content_Types].xml", shown));
  ContentTypes types(*types_xml, shown);
  const std::string main_type = lower(types.type_of(kMainPart));
  // The type is compared in lower case; the message below shows it as written.
  const bool document = main_type == kDocumentType;
  if (!document &&
      std::find(kConvertedTypes.begin(), kConvertedTypes.end(), main_type) == kConvertedTypes.end())
    throw DocumentError(
        fmt::format("'{}' is not a .docx document: its main part is of type '{}'", shown,
                    main_type.empty() ? std::string("(none)") : types.type_of(kMainPart)));

  PackageChanges changes;
  for (const std::string& name : zip.names())
    if (is_macro_type(types.type_of(name))) changes.dropped.push_back(name);
  // A document needs changes only when it carries macros, which no document may.
  if (document && changes.dropped.empty()) return {};
  // The relationships of dropped parts go with them.
  const std::size_t macro_parts = changes.dropped.size();
  for (std::size_t i = 0; i < macro_parts; ++i) {
    const std::string& part = changes.dropped[i];
    const std::size_t slash = part.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : part.substr(0, slash + 1);
    // Example: "word/vbaProject.bin" gives "word/_rels/vbaProject.bin.rels".
    const std::string rels = dir + "_rels/" + part.substr(dir.size()) + ".rels";
    if (zip.contains(rels)) changes.dropped.push_back(rels);
  }
  // Checks whether a part is dropped, comparing names without regard to letter case.
  auto dropped = [&](const std::string& part) {
    const std::string wanted = lower(part);
    return std::any_of(changes.dropped.begin(), changes.dropped.end(),
                       [&](const std::string& d) { return lower(d) == wanted; });
  };

  // Attached templates outside the package, by relationship id of the settings part.
  std::vector<std::string> attached;
  const std::string settings = "word/settings.xml", settings_rels = "word/_rels/settings.xml.rels";

  for (const std::string& name : zip.names()) {
    if (name.size() < 5 || name.substr(name.size() - 5) != ".rels" || dropped(name)) continue;
    const std::string text = read_part(zip, name, shown);
    pugi::xml_document rels;
    if (!rels.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_declaration))
      continue;  // not ours to judge: the package check refuses it
    bool changed = drop_relationships(rels, [&](pugi::xml_node r) {
      // External relationships are kept; an internal target is resolved against the folder of the
      // .rels part before the check.
      return !is_external(r) && dropped(target_part(name, r.attribute("Target").value()));
    });
    // Only converted files lose their attached template; a document that only had macros keeps it.
    if (name == settings_rels && !document)
      changed |= drop_relationships(rels, [&](pugi::xml_node r) {
        std::string_view type = r.attribute("Type").value();
        // 17 is the length of "/attachedTemplate"; the removed ids let the settings part lose the
        // matching elements.
        bool go = is_external(r) && type.size() >= 17 &&
                  type.substr(type.size() - 17) == "/attachedTemplate";
        if (go) attached.emplace_back(r.attribute("Id").value());
        return go;
      });
    if (changed) changes.replaced.emplace_back(name, serialise(rels));
  }

  if (!attached.empty() && zip.contains(settings)) {
    const std::string text = read_part(zip, settings, shown);
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (const xml::Token& tok : xml::scan(text)) {
      // Only self-closing w:attachedTemplate elements whose r:id was removed are cut out; all
      // other bytes are copied as they are.
      if (tok.kind != xml::Token::Empty || tok.name != "w:attachedTemplate") continue;
      std::string_view tag(text.data() + tok.begin, tok.end - tok.begin), id;
      if (!xml::attribute(tag, "r:id", id) ||
          std::find(attached.begin(), attached.end(), id) == attached.end())
        continue;
      out.append(text, copied, tok.begin - copied);
      copied = tok.end;
    }
    out.append(text, copied);
    changes.replaced.emplace_back(settings, std::move(out));
  }

  // Reached only when something changes, so the content types are always rewritten here, with the
  // main part as a document and the dropped parts and macro defaults gone.
  changes.replaced.emplace_back("[Content_Types].xml", types.converted(changes.dropped));
  return changes;
}

}  // namespace zorvik::docx
