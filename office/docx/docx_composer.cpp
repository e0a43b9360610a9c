#include "office/docx/docx_composer.h"

#include <fmt/format.h>
#include <zip.h>

#include <cstring>
#include <functional>
#include <map>
#include <pugixml.hpp>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "base/fs.h"
#include "office/zip/zip_archive.h"
#include "office/zip/zip_stream.h"

namespace zorvik::docx {

namespace {

constexpr std::string_view kRelationshipNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view kTypeBase =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
constexpr std::string_view kPackageRelsNs =
    "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr std::string_view kContentTypesNs =
    "http://schemas.openxmlformats.org/package/2006/content-types";
constexpr std::string_view kWordNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr std::string_view kBodyMarker = "zorvik-appended-body";
constexpr unsigned kParseOptions =
    pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata;

struct StringWriter : pugi::xml_writer {
  std::string* out;
  explicit StringWriter(std::string* s) : out(s) {}
  void write(const void* data, size_t size) override {
    out->append(static_cast<const char*>(data), size);
  }
};

std::string serialize(const pugi::xml_document& doc) {
  std::string out;
  StringWriter writer(&out);
  doc.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
  return out;
}

void load(pugi::xml_document& doc, const std::string& text, const std::string& what) {
  pugi::xml_parse_result parsed =
      doc.load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8);
  if (!parsed)
    throw DocumentError(fmt::format("{} is not well-formed XML ({} at byte {})", what,
                                    parsed.description(), parsed.offset));
}

std::string dir_of(std::string_view part) {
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
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

std::string rels_of(std::string_view part) {
  std::string dir = dir_of(part);
  return (dir.empty() ? "" : dir + "/") + "_rels/" + file_of(part) + ".rels";
}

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

std::string join_path(const std::vector<std::string>& pieces) {
  std::string out;
  for (const auto& p : pieces) out += (out.empty() ? "" : "/") + p;
  return out;
}

// The part a relationship of a part in `dir` points to.
std::string resolve(const std::string& dir, std::string_view target) {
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
  std::size_t slash = type.rfind('/');
  return std::string(slash == std::string_view::npos ? type : type.substr(slash + 1));
}

struct Rel {
  std::string type, target;
  bool external = false;
};

std::unordered_map<std::string, Rel> read_rels(const ZipReader& zip, const std::string& part) {
  std::unordered_map<std::string, Rel> rels;
  auto text = zip.read_if_present(rels_of(part));
  if (!text) return rels;
  pugi::xml_document doc;
  load(doc, *text, rels_of(part));
  for (auto rel : doc.document_element().children("Relationship"))
    rels[rel.attribute("Id").value()] = {
        rel.attribute("Type").value(), rel.attribute("Target").value(),
        std::strcmp(rel.attribute("TargetMode").value(), "External") == 0};
  return rels;
}

// A relationships part of the composed document.
struct RelsPart {
  std::string name;
  pugi::xml_document doc;
  std::unordered_set<std::string> ids;
  long next = 1;
  bool dirty = false;

  void init(const std::string& rels_name, const std::optional<std::string>& text) {
    name = rels_name;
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
      if (id.size() > 3 && id.compare(0, 3, "rId") == 0) {
        char* end = nullptr;
        long n = std::strtol(id.c_str() + 3, &end, 10);
        if (end && *end == '\0' && n >= next) next = n + 1;
      }
    }
  }

  std::string add(const std::string& type, const std::string& target, bool external) {
    std::string id;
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
};

// [Content_Types].xml of a package.
struct ContentTypes {
  pugi::xml_document doc;
  std::unordered_map<std::string, std::string> defaults;   // extension -> type
  std::unordered_map<std::string, std::string> overrides;  // "/part" -> type
  bool dirty = false;

  void init(const std::string& text) {
    load(doc, text, "[Content_Types].xml");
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

  std::string type_of(const std::string& part) const {
    auto o = overrides.find("/" + part);
    if (o != overrides.end()) return o->second;
    auto d = defaults.find(extension_of(part));
    return d != defaults.end() ? d->second : std::string();
  }

  // Declares `part` with `type`, by extension where that suffices.
  void declare(const std::string& part, const std::string& type) {
    if (type.empty()) return;
    std::string ext = extension_of(part);
    auto d = defaults.find(ext);
    if (d != defaults.end() && d->second == type) return;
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
};

long max_attribute(pugi::xml_node root, const char* element, const char* attribute) {
  long best = 0;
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
    if (name.rfind("xmlns:", 0) == 0 && !to.attribute(attr.name()))
      to.append_attribute(attr.name()) = attr.value();
  }
  auto ignorable = from.attribute("mc:Ignorable");
  if (!ignorable || !to.attribute("xmlns:mc")) return;
  auto mine = to.attribute("mc:Ignorable");
  if (!mine) mine = to.append_attribute("mc:Ignorable");
  std::string have = mine.value();
  std::set<std::string> tokens;
  std::string word;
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
  for (auto attr : root.attributes())
    if (kRelationshipNs == attr.value() && std::strncmp(attr.name(), "xmlns:", 6) == 0)
      return std::string(attr.name() + 6) + ":";
  return "r:";
}

}  // namespace

namespace {

struct ComposerState {
  std::unique_ptr<ZipReader> zip;
  std::unordered_set<std::string> entry_names;
  pugi::xml_document document;
  RelsPart document_rels;
  std::vector<std::string> fragments;
  std::size_t fragments_size = 0;
  std::size_t appended = 0;

  std::optional<ContentTypes> types;
  std::optional<pugi::xml_document> styles;
  std::unordered_set<std::string> style_ids;
  std::set<std::pair<std::uint32_t, std::uint64_t>> merged_styles;  // crc, size

  // Lists
  std::optional<pugi::xml_document> numbering;
  std::string numbering_part;
  pugi::xml_node last_abstract;
  long next_abstract = 0, next_num = 1;
  std::uint32_t next_nsid = 0x2A6B0000;

  // Notes: footnotes [0], endnotes [1]
  struct Notes {
    std::string part;
    std::optional<pugi::xml_document> doc;
    RelsPart rels;
    long next = 1;
  } notes[2];

  long next_bookmark = 0, next_docpr = 0;
  std::unordered_set<std::string> bookmark_names;

  // New parts: name -> bytes, in the order added.
  std::vector<std::pair<std::string, std::string>> new_parts;
  // Pictures by the hash of their bytes: name and bytes (the master's are read on demand).
  std::unordered_multimap<std::size_t, std::pair<std::string, std::string>> media;
  bool master_media_known = false;
  long next_part = 1;

  std::string read_master(const std::string& name) {
    try {
      return zip->read(name);
    } catch (const PackageError& e) {
      throw DocumentError(e.what());
    }
  }

  ContentTypes& content_types() {
    if (!types) {
      types.emplace();
      types->init(read_master("[Content_Types].xml"));
    }
    return *types;
  }

  std::string unique_name(const std::string& dir, const std::string& file) {
    std::string name;
    do name = dir + "/zorvik" + std::to_string(next_part++) + "_" + file;
    while (entry_names.count(name));
    entry_names.insert(name);
    return name;
  }

  std::string master_part_of_type(std::string_view tail, const std::string& fallback) {
    for (auto rel : document_rels.doc.document_element().children("Relationship"))
      if (type_tail(rel.attribute("Type").value()) == tail)
        return resolve("word", rel.attribute("Target").value());
    return fallback;
  }
};

// One appended document while it is being taken in.
struct Source {
  std::unique_ptr<ZipReader> zip;
  std::string shown;
  ContentTypes types;
  std::unordered_map<std::string, std::string> copied_parts;  // source part -> new part
  std::unordered_map<std::string, std::string> bookmarks;     // old id -> new id
  std::unordered_map<std::string, std::string> nums, abstracts;
  std::unordered_map<std::string, std::string> note_ids[2];
  std::optional<pugi::xml_document> numbering;
  std::unordered_map<std::string, pugi::xml_node> num_nodes, abstract_nodes;
  std::optional<pugi::xml_document> note_docs[2];
  std::unordered_map<std::string, pugi::xml_node> note_nodes[2];
  std::unordered_map<std::string, Rel> document_rels;
  std::string numbering_part, note_parts[2];

  std::string read(const std::string& name) {
    try {
      return zip->read(name);
    } catch (const PackageError& e) {
      throw DocumentError(e.what());
    }
  }
};

// How relationship ids of one source part map into one part of the composition.
struct RelContext {
  const std::unordered_map<std::string, Rel>* rels;
  std::string dir;  // folder of the source part
  RelsPart* sink;
  std::string sink_dir;
  std::unordered_map<std::string, std::string> done;
};

class Importer {
 public:
  Importer(ComposerState& m, Source& s) : m_(m), s_(s) {}

  // Rewrites the ids in `node` and below; collects elements that must go.
  void rewrite(pugi::xml_node node, RelContext& rels, std::vector<pugi::xml_node>& drop) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
      if (child.type() != pugi::node_element) continue;
      std::string_view name = child.name();
      if (name == "w:commentRangeStart" || name == "w:commentRangeEnd" ||
          name == "w:commentReference") {
        drop.push_back(child);
        continue;
      }
      if (name == "w:bookmarkStart" || name == "w:bookmarkEnd") {
        auto id = child.attribute("w:id");
        std::string& mapped = s_.bookmarks[id.value()];
        if (mapped.empty()) mapped = std::to_string(++m_.next_bookmark);
        id.set_value(mapped.c_str());
        if (auto bname = child.attribute("w:name")) {
          std::string unique = bname.value();
          for (int k = 2; m_.bookmark_names.count(unique); ++k)
            unique = std::string(bname.value()) + "_" + std::to_string(k);
          m_.bookmark_names.insert(unique);
          bname.set_value(unique.c_str());
        }
      } else if (name == "wp:docPr") {
        child.attribute("id").set_value(std::to_string(++m_.next_docpr).c_str());
      } else if (name == "w:footnoteReference" || name == "w:endnoteReference") {
        int kind = name == "w:footnoteReference" ? 0 : 1;
        auto id = child.attribute("w:id");
        id.set_value(import_note(kind, id.value()).c_str());
      } else if (name == "w:numId") {
        auto val = child.attribute("w:val");
        val.set_value(import_num(val.value()).c_str());
      } else if (name == "w:sectPr") {
        // Sections take the master's headers and footers.
        for (pugi::xml_node ref = child.first_child(); ref;) {
          pugi::xml_node next = ref.next_sibling();
          std::string_view rn = ref.name();
          if (rn == "w:headerReference" || rn == "w:footerReference") child.remove_child(ref);
          ref = next;
        }
      }
      for (auto attr : child.attributes()) {
        std::string_view an = attr.name();
        if (an.rfind(prefix_, 0) == 0 || an == "o:relid")
          attr.set_value(import_rel(rels, attr.value()).c_str());
      }
      rewrite(child, rels, drop);
    }
  }

  std::string prefix_ = "r:";

  std::string import_rel(RelContext& ctx, const std::string& old) {
    auto done = ctx.done.find(old);
    if (done != ctx.done.end()) return done->second;
    auto found = ctx.rels->find(old);
    if (found == ctx.rels->end()) return old;
    const Rel& rel = found->second;
    std::string id;
    if (rel.external) {
      id = ctx.sink->add(rel.type, rel.target, true);
    } else {
      std::string part = resolve(ctx.dir, rel.target);
      std::string tail = type_tail(rel.type);
      static const std::unordered_set<std::string> kDocumentWide = {
          "header",    "footer",   "comments",  "footnotes",   "endnotes", "styles",
          "numbering", "settings", "fontTable", "webSettings", "theme"};
      if (kDocumentWide.count(tail)) return old;
      std::string copy = tail == "image" ? import_media(part) : copy_part(part);
      id = ctx.sink->add(rel.type, relative(ctx.sink_dir, copy), false);
    }
    ctx.done[old] = id;
    return id;
  }

  // A picture, stored once however many documents show it.
  std::string import_media(const std::string& part) {
    auto done = s_.copied_parts.find(part);
    if (done != s_.copied_parts.end()) return done->second;
    if (!m_.master_media_known) {
      m_.master_media_known = true;
      for (const auto& name : m_.zip->names())
        if (name.rfind("word/media/", 0) == 0) {
          std::string data = m_.read_master(name);
          std::size_t hash = std::hash<std::string_view>{}(data);
          m_.media.emplace(hash, std::make_pair(name, std::move(data)));
        }
    }
    std::string bytes = s_.read(part);
    std::size_t hash = std::hash<std::string_view>{}(bytes);
    auto range = m_.media.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it)
      if (it->second.second == bytes) return s_.copied_parts[part] = it->second.first;
    std::string name = m_.unique_name("word/media", file_of(part));
    m_.content_types().declare(name, s_.types.type_of(part));
    m_.media.emplace(hash, std::make_pair(name, bytes));
    m_.new_parts.emplace_back(name, std::move(bytes));
    return s_.copied_parts[part] = name;
  }

  // Any other part (a chart, an embedded object), with the parts it refers to.
  std::string copy_part(const std::string& part) {
    auto done = s_.copied_parts.find(part);
    if (done != s_.copied_parts.end()) return done->second;
    if (!s_.zip->contains(part)) return s_.copied_parts[part] = part;
    std::string name = m_.unique_name(dir_of(part).empty() ? "word" : dir_of(part), file_of(part));
    s_.copied_parts[part] = name;
    m_.content_types().declare(name, s_.types.type_of(part));
    std::size_t index = m_.new_parts.size();
    m_.new_parts.emplace_back(name, s_.read(part));
    auto rels_text = s_.zip->read_if_present(rels_of(part));
    if (rels_text) {
      pugi::xml_document rels;
      load(rels, *rels_text, rels_of(part));
      for (auto rel : rels.document_element().children("Relationship")) {
        if (std::strcmp(rel.attribute("TargetMode").value(), "External") == 0) continue;
        std::string target = resolve(dir_of(part), rel.attribute("Target").value());
        std::string copy = copy_part(target);
        rel.attribute("Target").set_value(relative(dir_of(name), copy).c_str());
      }
      m_.new_parts.emplace_back(rels_of(name), serialize(rels));
    }
    (void)index;
    return name;
  }

  void load_numbering() {
    if (s_.numbering) return;
    s_.numbering.emplace();
    auto text = s_.zip->read_if_present(s_.numbering_part);
    if (!text) return;
    load(*s_.numbering, *text, s_.shown + ": " + s_.numbering_part);
    for (auto node : s_.numbering->document_element().children("w:num"))
      s_.num_nodes[node.attribute("w:numId").value()] = node;
    for (auto node : s_.numbering->document_element().children("w:abstractNum"))
      s_.abstract_nodes[node.attribute("w:abstractNumId").value()] = node;
    m_numbering(s_.numbering->document_element());
  }

  // The composition's numbering part, created from `like` when the master has none.
  void m_numbering(pugi::xml_node like) {
    if (m_.numbering) {
      merge_namespaces(m_.numbering->document_element(), like);
      return;
    }
    m_.numbering.emplace();
    m_.numbering_part = m_.master_part_of_type("numbering", "");
    std::optional<std::string> text;
    if (!m_.numbering_part.empty()) text = m_.zip->read_if_present(m_.numbering_part);
    if (text) {
      load(*m_.numbering, *text, m_.numbering_part);
    } else {
      m_.numbering_part = "word/numbering.xml";
      m_.entry_names.insert(m_.numbering_part);
      m_.numbering->append_child(pugi::node_declaration).append_attribute("version") = "1.0";
      auto root = m_.numbering->append_child("w:numbering");
      for (auto attr : like.attributes())
        if (std::strncmp(attr.name(), "xmlns", 5) == 0 ||
            std::strcmp(attr.name(), "mc:Ignorable") == 0)
          root.append_attribute(attr.name()) = attr.value();
      m_.document_rels.add(std::string(kTypeBase) + "numbering", "numbering.xml", false);
      m_.content_types().declare(
          m_.numbering_part,
          "application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml");
    }
    auto root = m_.numbering->document_element();
    merge_namespaces(root, like);
    for (auto node : root.children("w:abstractNum")) {
      m_.last_abstract = node;
      m_.next_abstract =
          std::max(m_.next_abstract,
                   std::strtol(node.attribute("w:abstractNumId").value(), nullptr, 10) + 1);
    }
    for (auto node : root.children("w:num"))
      m_.next_num =
          std::max(m_.next_num, std::strtol(node.attribute("w:numId").value(), nullptr, 10) + 1);
  }

  std::string import_num(const std::string& old) {
    if (old == "0") return old;
    auto done = s_.nums.find(old);
    if (done != s_.nums.end()) return done->second;
    load_numbering();
    auto found = s_.num_nodes.find(old);
    if (found == s_.num_nodes.end()) return old;
    pugi::xml_node num = found->second;
    std::string abstract = import_abstract(num.child("w:abstractNumId").attribute("w:val").value());
    std::string id = std::to_string(m_.next_num++);
    pugi::xml_node copy = m_.numbering->document_element().append_copy(num);
    copy.attribute("w:numId").set_value(id.c_str());
    copy.child("w:abstractNumId").attribute("w:val").set_value(abstract.c_str());
    return s_.nums[old] = id;
  }

  std::string import_abstract(const std::string& old) {
    auto done = s_.abstracts.find(old);
    if (done != s_.abstracts.end()) return done->second;
    auto found = s_.abstract_nodes.find(old);
    if (found == s_.abstract_nodes.end()) return old;
    std::string id = std::to_string(m_.next_abstract++);
    auto root = m_.numbering->document_element();
    pugi::xml_node copy = m_.last_abstract ? root.insert_copy_after(found->second, m_.last_abstract)
                                           : root.prepend_copy(found->second);
    m_.last_abstract = copy;
    copy.attribute("w:abstractNumId").set_value(id.c_str());
    // A list is known by its nsid: a fresh one keeps this copy's numbering its own.
    if (auto nsid = copy.child("w:nsid"))
      nsid.attribute("w:val").set_value(fmt::format("{:08X}", m_.next_nsid++).c_str());
    return s_.abstracts[old] = id;
  }

  std::string import_note(int kind, const std::string& old) {
    auto done = s_.note_ids[kind].find(old);
    if (done != s_.note_ids[kind].end()) return done->second;
    const char* element = kind == 0 ? "w:footnote" : "w:endnote";
    if (!s_.note_docs[kind]) {
      s_.note_docs[kind].emplace();
      if (auto text = s_.zip->read_if_present(s_.note_parts[kind])) {
        load(*s_.note_docs[kind], *text, s_.shown + ": " + s_.note_parts[kind]);
        for (auto node : s_.note_docs[kind]->document_element().children(element))
          s_.note_nodes[kind][node.attribute("w:id").value()] = node;
      }
    }
    auto found = s_.note_nodes[kind].find(old);
    if (found == s_.note_nodes[kind].end()) return old;
    auto& notes = master_notes(kind, s_.note_docs[kind]->document_element());
    std::string id = std::to_string(notes.next++);
    pugi::xml_node copy = notes.doc->document_element().append_copy(found->second);
    copy.attribute("w:id").set_value(id.c_str());
    auto source_rels = read_rels(*s_.zip, s_.note_parts[kind]);
    RelContext ctx{&source_rels, dir_of(s_.note_parts[kind]), &notes.rels, dir_of(notes.part), {}};
    std::vector<pugi::xml_node> drop;
    rewrite(copy, ctx, drop);
    for (auto node : drop) node.parent().remove_child(node);
    return s_.note_ids[kind][old] = id;
  }

  ComposerState::Notes& master_notes(int kind, pugi::xml_node like) {
    auto& notes = m_.notes[kind];
    const char* tail = kind == 0 ? "footnotes" : "endnotes";
    const char* element = kind == 0 ? "w:footnote" : "w:endnote";
    if (notes.doc) {
      merge_namespaces(notes.doc->document_element(), like);
      return notes;
    }
    notes.doc.emplace();
    notes.part = m_.master_part_of_type(tail, "");
    std::optional<std::string> text;
    if (!notes.part.empty()) text = m_.zip->read_if_present(notes.part);
    if (text) {
      load(*notes.doc, *text, notes.part);
      notes.rels.init(rels_of(notes.part), m_.zip->read_if_present(rels_of(notes.part)));
    } else {
      // Start from the appended document's notes part with only its separators.
      notes.part = std::string("word/") + tail + ".xml";
      m_.entry_names.insert(notes.part);
      notes.doc->append_child(pugi::node_declaration).append_attribute("version") = "1.0";
      auto root = notes.doc->append_copy(like);
      for (pugi::xml_node node = root.first_child(); node;) {
        pugi::xml_node next = node.next_sibling();
        if (!node.attribute("w:type")) root.remove_child(node);
        node = next;
      }
      notes.rels.init(rels_of(notes.part), std::nullopt);
      m_.document_rels.add(std::string(kTypeBase) + tail, file_of(notes.part), false);
      m_.content_types().declare(notes.part,
                                 fmt::format("application/vnd.openxmlformats-officedocument."
                                             "wordprocessingml.{}+xml",
                                             tail));
    }
    merge_namespaces(notes.doc->document_element(), like);
    for (auto node : notes.doc->document_element().children(element))
      notes.next =
          std::max(notes.next, std::strtol(node.attribute("w:id").value(), nullptr, 10) + 1);
    return notes;
  }

  // Styles the master lacks. Documents made from one template share their styles part,
  // which is then taken in once.
  void import_styles() {
    std::string part = "word/styles.xml";
    auto index = s_.zip->index_of(part);
    if (!index) return;
    zip_stat_t stat;
    if (zip_stat_index(s_.zip->handle(), *index, 0, &stat) != 0) return;
    auto key = std::make_pair(stat.crc, static_cast<std::uint64_t>(stat.size));
    if (m_.merged_styles.count(key)) return;
    m_.merged_styles.insert(key);
    if (!m_.styles) {
      auto text = m_.zip->read_if_present(part);
      if (!text) return;
      m_.styles.emplace();
      load(*m_.styles, *text, part);
      for (auto style : m_.styles->document_element().children("w:style"))
        m_.style_ids.insert(style.attribute("w:styleId").value());
    }
    pugi::xml_document source;
    load(source, s_.read(part), s_.shown + ": " + part);
    auto root = m_.styles->document_element();
    for (auto style : source.document_element().children("w:style")) {
      std::string id = style.attribute("w:styleId").value();
      if (m_.style_ids.count(id)) continue;
      m_.style_ids.insert(id);
      merge_namespaces(root, source.document_element());
      pugi::xml_node copy = root.append_copy(style);
      for (auto num : copy.select_nodes(".//w:numId")) {
        auto val = num.node().attribute("w:val");
        val.set_value(import_num(val.value()).c_str());
      }
    }
  }

 private:
  ComposerState& m_;
  Source& s_;
};

}  // namespace

struct DocxComposer::Impl : ComposerState {};

namespace {

// Opens a document to compose, from a file or from memory.
template <typename Open>
std::unique_ptr<ZipReader> open_document(const std::string& shown, Open open) {
  try {
    return open();
  } catch (const Error& e) {
    throw DocumentError(fmt::format("'{}' is not a .docx document: {}", shown, e.what()));
  }
}

}  // namespace

DocxComposer::DocxComposer(const fs::path& first) : impl_(std::make_unique<Impl>()) {
  const std::string shown = path_to_utf8(first);
  start(open_document(shown, [&] { return std::make_unique<ZipReader>(first); }), shown);
}

DocxComposer::DocxComposer(std::string first, const std::string& shown)
    : impl_(std::make_unique<Impl>()) {
  start(open_document(shown, [&] { return ZipReader::in_memory(std::move(first), shown); }), shown);
}

void DocxComposer::start(std::unique_ptr<ZipReader> zip, const std::string& shown) {
  Impl& m = *impl_;
  m.zip = std::move(zip);
  if (!m.zip->contains("word/document.xml"))
    throw DocumentError(fmt::format("'{}' is not a .docx document: no word/document.xml", shown));
  for (const auto& name : m.zip->names()) m.entry_names.insert(name);
  load(m.document, m.read_master("word/document.xml"), shown + ": word/document.xml");
  m.document_rels.init(rels_of("word/document.xml"),
                       m.zip->read_if_present(rels_of("word/document.xml")));
  pugi::xml_node body = m.document.document_element().child("w:body");
  if (!body) throw DocumentError(fmt::format("'{}' has no document body", shown));
  pugi::xml_node last = body.last_child();
  while (last && last.type() != pugi::node_element) last = last.previous_sibling();
  if (last && std::strcmp(last.name(), "w:sectPr") == 0)
    body.insert_child_before(pugi::node_pi, last).set_name(kBodyMarker.data());
  else
    body.append_child(pugi::node_pi).set_name(kBodyMarker.data());

  m.next_bookmark = max_attribute(m.document, "w:bookmarkStart", "w:id");
  for (auto node : m.document.select_nodes("//w:bookmarkStart[@w:name]"))
    m.bookmark_names.insert(node.node().attribute("w:name").value());
  m.next_docpr = max_attribute(m.document, "wp:docPr", "id");
  // Drawings in headers and footers share the document's drawing ids.
  for (const auto& name : m.zip->names()) {
    if (name.rfind("word/header", 0) != 0 && name.rfind("word/footer", 0) != 0) continue;
    std::string text = m.read_master(name);
    for (std::size_t at = text.find("docPr "); at != std::string::npos;
         at = text.find("docPr ", at + 1)) {
      std::size_t id = text.find(" id=\"", at);
      if (id != std::string::npos && id < text.find('>', at))
        m.next_docpr = std::max(m.next_docpr, std::strtol(text.c_str() + id + 5, nullptr, 10));
    }
  }
}

DocxComposer::~DocxComposer() = default;

std::size_t DocxComposer::appended_count() const {
  return impl_->appended;
}

void DocxComposer::append_page_break() {
  impl_->fragments.emplace_back("<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>");
}

void DocxComposer::append(const fs::path& path) {
  const std::string shown = path_to_utf8(path);
  append(open_document(shown, [&] { return std::make_unique<ZipReader>(path); }), shown);
}

void DocxComposer::append(std::string document, const std::string& shown) {
  append(open_document(shown, [&] { return ZipReader::in_memory(std::move(document), shown); }),
         shown);
}

void DocxComposer::append(std::unique_ptr<ZipReader> zip, const std::string& shown) {
  Impl& m = *impl_;
  Source s;
  s.shown = shown;
  s.zip = std::move(zip);
  if (!s.zip->contains("word/document.xml"))
    throw DocumentError(fmt::format("'{}' is not a .docx document: no word/document.xml", s.shown));
  pugi::xml_document doc;
  load(doc, s.read("word/document.xml"), s.shown + ": word/document.xml");
  s.types.init(s.read("[Content_Types].xml"));
  s.document_rels = read_rels(*s.zip, "word/document.xml");
  s.numbering_part = "word/numbering.xml";
  s.note_parts[0] = "word/footnotes.xml";
  s.note_parts[1] = "word/endnotes.xml";
  for (const auto& [id, rel] : s.document_rels) {
    std::string tail = type_tail(rel.type);
    if (tail == "numbering") s.numbering_part = resolve("word", rel.target);
    if (tail == "footnotes") s.note_parts[0] = resolve("word", rel.target);
    if (tail == "endnotes") s.note_parts[1] = resolve("word", rel.target);
  }

  pugi::xml_node root = doc.document_element();
  pugi::xml_node body = root.child("w:body");
  if (!body) throw DocumentError(fmt::format("'{}' has no document body", s.shown));
  merge_namespaces(m.document.document_element(), root);

  Importer importer(m, s);
  importer.prefix_ = rel_prefix(root);
  importer.import_styles();

  pugi::xml_node end = body.last_child();
  while (end && end.type() != pugi::node_element) end = end.previous_sibling();
  if (end && std::strcmp(end.name(), "w:sectPr") == 0) body.remove_child(end);

  RelContext ctx{&s.document_rels, "word", &m.document_rels, "word", {}};
  std::vector<pugi::xml_node> drop;
  importer.rewrite(body, ctx, drop);
  for (auto node : drop) node.parent().remove_child(node);

  std::string fragment;
  StringWriter writer(&fragment);
  for (pugi::xml_node child = body.first_child(); child; child = child.next_sibling())
    child.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
  m.fragments_size += fragment.size();
  m.fragments.push_back(std::move(fragment));
  ++m.appended;
}

void DocxComposer::save(const fs::path& out) const {
  const Impl& m = *impl_;
  std::map<std::string, std::string> changed;
  {
    std::string text = serialize(m.document);
    std::string marker = fmt::format("<?{}?>", kBodyMarker);
    std::size_t at = text.find(marker);
    std::string joined;
    joined.reserve(text.size() + m.fragments_size + m.fragments.size() * 64);
    joined.append(text, 0, at);
    for (const auto& f : m.fragments) joined += f;
    joined.append(text, at + marker.size());
    changed["word/document.xml"] = std::move(joined);
  }
  if (m.document_rels.dirty) changed[m.document_rels.name] = serialize(m.document_rels.doc);
  if (m.types && m.types->dirty) changed["[Content_Types].xml"] = serialize(m.types->doc);
  if (m.styles) changed["word/styles.xml"] = serialize(*m.styles);
  if (m.numbering) changed[m.numbering_part] = serialize(*m.numbering);
  for (const auto& notes : m.notes) {
    if (!notes.doc) continue;
    changed[notes.part] = serialize(*notes.doc);
    if (notes.rels.dirty) changed[notes.rels.name] = serialize(notes.rels.doc);
  }
  std::string bytes;
  ZipStreamWriter writer(bytes);
  for (const auto& name : m.zip->names()) {
    auto it = changed.find(name);
    if (it != changed.end()) {
      writer.add(name, it->second);
      changed.erase(it);
    } else {
      writer.copy_raw(*m.zip, name);
    }
  }
  for (auto& [name, data] : changed) writer.add(name, data);
  for (const auto& [name, data] : m.new_parts) writer.add(name, data);
  writer.finish();
  write_file_atomically(out, bytes);
}

}  // namespace zorvik::docx
