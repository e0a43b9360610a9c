/*
 * Helpers for editing the parts of a .docx package: path arithmetic for part names and
 * relationship targets, XML loading and raw serialization with character and doctype checks, and
 * lookups of relationships and content types. A part's relationships live in the part that rels_of
 * names, and resolve turns their targets into part names while relative turns part names back into
 * targets. RelsPart and ContentTypes each hold one parsed XML document plus lookup sets kept in
 * step with it. Their init must run before add, type_of or declare, and every change they make
 * sets their dirty flag. merge_namespaces and rel_prefix help when XML from one document's root is
 * placed under another's.
 */
#include "office/docx/docx_package.h"

#include <fmt/format.h>

#include <cstring>
#include <set>

#include "base/fs.h"
#include "office/docx/docx_template.h"
#include "office/docx/package_check.h"

namespace zorvik::docx::composing {

namespace {

// Doctype nodes are kept in the tree because pugixml drops them by default, and check_no_doctype
// must be able to find them; whitespace-only text nodes are kept so that text made only of spaces
// survives a load and save.
constexpr unsigned kParseOptions =
    pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata | pugi::parse_doctype;

// Normalises a part path: empty and "." pieces are dropped and ".." removes the previous piece, or
// nothing at the top. For example "word/../media/./a.png" gives [media, a.png]. A leading slash
// only adds an empty piece, so absolute and relative forms normalise the same way.
std::vector<std::string> split_path(std::string_view path) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t slash = path.find('/', i);
    if (slash == std::string_view::npos) slash = path.size();
    std::string piece(path.substr(i, slash - i));
    if (piece == "..") {
      if (!out.empty()) out.pop_back();
    } else if (!piece.empty() && piece != ".") {
      out.push_back(std::move(piece));
    }
    i = slash + 1;
  }
  return out;
}

// The pieces are joined with "/" and no leading slash; no pieces give "".
std::string join_path(const std::vector<std::string>& pieces) {
  std::string out;
  for (const auto& p : pieces) out += (out.empty() ? "" : "/") + p;
  return out;
}

}  // namespace

std::string serialize(const pugi::xml_document& doc) {
  std::string out;
  StringWriter writer(&out);
  // Raw format adds no indentation or newlines, so the whitespace inside text runs is written
  // exactly as loaded.
  doc.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
  return out;
}

std::string serialize(pugi::xml_node node) {
  std::string out;
  StringWriter writer(&out);
  node.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
  return out;
}

void load(pugi::xml_document& doc, const std::string& text, const std::string& what) {
  // Characters are checked before parsing and the doctype after it; any failure throws an error
  // that names `what`, and for parse errors also the byte offset.
  check_xml_characters(text, what);
  pugi::xml_parse_result parsed =
      doc.load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8);
  if (!parsed)
    throw DocumentError(fmt::format("{} is not well-formed XML ({} at byte {})", what,
                                    parsed.description(), parsed.offset));
  check_no_doctype(doc, what);
}

std::string dir_of(std::string_view part) {
  // For example "word/document.xml" gives "word", and a name without a slash gives "".
  std::size_t slash = part.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash));
}

std::string file_of(std::string_view part) {
  std::size_t slash = part.rfind('/');
  return std::string(slash == std::string_view::npos ? part : part.substr(slash + 1));
}

std::string extension_of(std::string_view part) {
  std::string file = file_of(part);
  std::size_t dot = file.rfind('.');
  std::string ext = dot == std::string::npos ? std::string() : file.substr(dot + 1);
  // The extension is lower-cased so that lookups ignore case: "media/IMG.PNG" gives "png", and a
  // name without a dot gives "".
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

std::string rels_of(std::string_view part) {
  // For example "word/document.xml" gives "word/_rels/document.xml.rels", and "" gives
  // "_rels/.rels", the rels part of the package itself.
  std::string dir = dir_of(part);
  return (dir.empty() ? "" : dir + "/") + "_rels/" + file_of(part) + ".rels";
}

// The part a relationship of a part in `dir` points to.
std::string resolve(const std::string& dir, std::string_view target) {
  // Normalising handles both forms: with dir "word", "../customXml/item1.xml" becomes
  // "customXml/item1.xml", and "/word/x.xml" becomes "word/x.xml". An empty dir only adds a
  // leading slash, which is dropped.
  if (!target.empty() && target[0] == '/') return join_path(split_path(target));
  return join_path(split_path(dir + "/" + std::string(target)));
}

// `part` as a relationship target seen from folder `dir`.
std::string relative(const std::string& dir, const std::string& part) {
  auto from = split_path(dir), to = split_path(part);
  std::size_t common = 0;
  while (common < from.size() && common + 1 < to.size() && from[common] == to[common]) ++common;
  std::string out;
  for (std::size_t i = common; i < from.size(); ++i) out += "../";
  for (std::size_t i = common; i < to.size(); ++i) out += (i > common ? "/" : "") + to[i];
  return out;
}

std::string type_tail(std::string_view type) {
  // Returns the text after the last slash of a relationship type, or the whole string if there is
  // no slash.
  std::size_t slash = type.rfind('/');
  return std::string(slash == std::string_view::npos ? type : type.substr(slash + 1));
}

std::unordered_map<std::string, Rel> read_rels(const ZipReader& zip, const std::string& part) {
  std::unordered_map<std::string, Rel> rels;
  // A part without a rels part has no relationships, so the result is an empty map. Entries are
  // keyed by Id, and a repeated Id keeps the later entry.
  auto text = zip.read_if_present(rels_of(part));
  if (!text) return rels;
  pugi::xml_document doc;
  load(doc, *text, path_to_utf8(zip.path()) + ": " + rels_of(part));
  for (auto rel : doc.document_element().children("Relationship"))
    rels[rel.attribute("Id").value()] = {
        rel.attribute("Type").value(), rel.attribute("Target").value(),
        std::strcmp(rel.attribute("TargetMode").value(), "External") == 0};
  return rels;
}

void RelsPart::init(const std::string& rels_name, const std::optional<std::string>& text) {
  name = rels_name;
  // When there is no text, an empty Relationships root is built, and the part is marked dirty so
  // that it gets written out.
  if (text) {
    load(doc, *text, rels_name);
  } else {
    doc.append_child(pugi::node_declaration).append_attribute("version") = "1.0";
    doc.append_child("Relationships").append_attribute("xmlns") = kPackageRelsNs.data();
    dirty = true;
  }
  for (auto rel : doc.document_element().children("Relationship")) {
    std::string id = rel.attribute("Id").value();
    ids.insert(id);
    // `next` is moved past the highest id of the form "rId" followed only by a number: "rId7"
    // makes it at least 8, while "rId" and "rIdX" are ignored.
    if (id.size() > 3 && id.compare(0, 3, "rId") == 0) {
      char* end = nullptr;
      long n = std::strtol(id.c_str() + 3, &end, 10);
      if (end && *end == '\0' && n >= next) next = n + 1;
    }
  }
}

std::string RelsPart::add(const std::string& type, const std::string& target, bool external) {
  std::string id;
  // Numbers already taken by an id are skipped, so the returned id is never one that is already in
  // `ids`.
  do id = "rId" + std::to_string(next++);
  while (ids.count(id));
  ids.insert(id);
  auto rel = doc.document_element().append_child("Relationship");
  rel.append_attribute("Id") = id.c_str();
  rel.append_attribute("Type") = type.c_str();
  rel.append_attribute("Target") = target.c_str();
  if (external) rel.append_attribute("TargetMode") = "External";
  dirty = true;
  return id;
}

void ContentTypes::init(const std::string& text, const std::string& what) {
  load(doc, text, what);
  // Default extensions are lower-cased just as extension_of does, while Override part names are
  // stored as written, with their leading slash.
  for (auto node : doc.document_element().children()) {
    if (std::strcmp(node.name(), "Default") == 0) {
      std::string ext = node.attribute("Extension").value();
      for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      defaults[ext] = node.attribute("ContentType").value();
    } else if (std::strcmp(node.name(), "Override") == 0) {
      overrides[node.attribute("PartName").value()] = node.attribute("ContentType").value();
    }
  }
}

std::string ContentTypes::type_of(const std::string& part) const {
  // An Override for the exact part comes first, then the Default for its extension; an unknown
  // part gives an empty type.
  auto o = overrides.find("/" + part);
  if (o != overrides.end()) return o->second;
  auto d = defaults.find(extension_of(part));
  return d != defaults.end() ? d->second : std::string();
}

void ContentTypes::declare(const std::string& part, const std::string& type) {
  // An empty type declares nothing, and a type that the extension's Default already gives needs no
  // entry.
  if (type.empty()) return;
  std::string ext = extension_of(part);
  auto d = defaults.find(ext);
  if (d != defaults.end() && d->second == type) return;
  // An image type whose extension has no Default yet becomes a new Default, prepended so that
  // Defaults stay ahead of Overrides: "word/media/image5.png" with "image/png" adds png. Any other
  // case gets an Override for that part alone, so an extension that already has a different
  // Default is left unchanged.
  if (d == defaults.end() && !ext.empty() && type.rfind("image/", 0) == 0) {
    auto node = doc.document_element().prepend_child("Default");
    node.append_attribute("Extension") = ext.c_str();
    node.append_attribute("ContentType") = type.c_str();
    defaults[ext] = type;
  } else {
    auto node = doc.document_element().append_child("Override");
    node.append_attribute("PartName") = ("/" + part).c_str();
    node.append_attribute("ContentType") = type.c_str();
    overrides["/" + part] = type;
  }
  dirty = true;
}

long max_attribute(pugi::xml_node root, const char* element, const char* attribute) {
  long best = 0;
  // Element and attribute names are matched as written, prefix included. A value that does not
  // start with a number counts as 0, and the result is 0 when there is no match.
  for (auto node : root.select_nodes(fmt::format("//{}[@{}]", element, attribute).c_str())) {
    long v = std::strtol(node.node().attribute(attribute).value(), nullptr, 10);
    best = std::max(best, v);
  }
  return best;
}

// Adds to `to` the namespace declarations of `from` that it lacks, and the ignorable
// prefixes.
void merge_namespaces(pugi::xml_node to, pugi::xml_node from) {
  for (auto attr : from.attributes()) {
    std::string_view name = attr.name();
    // A prefix that `to` already declares keeps its declaration in `to`.
    if (name.rfind("xmlns:", 0) == 0 && !to.attribute(attr.name()))
      to.append_attribute(attr.name()) = attr.value();
  }
  auto ignorable = from.attribute("mc:Ignorable");
  // Ignorable prefixes are merged only when `from` lists some and `to` declares the mc prefix that
  // the attribute name uses.
  if (!ignorable || !to.attribute("xmlns:mc")) return;
  auto mine = to.attribute("mc:Ignorable");
  if (!mine) mine = to.append_attribute("mc:Ignorable");
  std::string have = mine.value();
  std::set<std::string> tokens;
  std::string word;
  // The appended space ends the last word, so every token is collected and `word` is empty again
  // after the loop.
  for (char c : have + " ") {
    if (c == ' ') {
      if (!word.empty()) tokens.insert(word);
      word.clear();
    } else {
      word += c;
    }
  }
  std::string add = std::string(ignorable.value()) + " ";
  for (char c : add) {
    if (c == ' ') {
      // A prefix from `from` is added only if it is not listed yet and `to` now declares it: with
      // "w14" already listed and xmlns:w15 present, "w14 w15" adds w15.
      if (!word.empty() && !tokens.count(word) && to.attribute(("xmlns:" + word).c_str())) {
        have += (have.empty() ? "" : " ") + word;
        tokens.insert(word);
      }
      word.clear();
    } else {
      word += c;
    }
  }
  mine.set_value(have.c_str());
}

std::string rel_prefix(pugi::xml_node root) {
  // Returns the prefix bound to the relationship namespace on the root, such as "r:" for xmlns:r,
  // or "r:" when the root does not bind that namespace.
  for (auto attr : root.attributes())
    if (kRelationshipNs == attr.value() && std::strncmp(attr.name(), "xmlns:", 6) == 0)
      return std::string(attr.name() + 6) + ":";
  return "r:";
}

}  // namespace zorvik::docx::composing
