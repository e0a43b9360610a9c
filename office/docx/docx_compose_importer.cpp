/*
 * Copies the content of an appended document into the master package during composing. rewrite
 * walks an XML subtree and turns each reference it finds into one that is valid in the master.
 * Comment anchors are dropped, bookmark and drawing ids are renumbered, and note, numbering and
 * style references are mapped. Relationship-id attributes are passed to import_rel, which copies
 * the target part: pictures through import_media, which stores identical bytes once, and other
 * parts through copy_part, which follows their relationships recursively. Notes are appended to
 * the master's notes part, which master_notes loads or creates on first use.
 */
#include "office/docx/docx_compose_importer.h"

#include <fmt/format.h>

#include <cstring>
#include <functional>

#include "office/docx/package_check.h"

namespace zorvik::docx::composing {

// Comment anchors are collected in `drop` instead of being removed here, so this next_sibling walk
// is not disturbed; the caller removes them after the walk.
void Importer::rewrite(pugi::xml_node node, RelContext& rels, std::vector<pugi::xml_node>& drop) {
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    std::string_view name = child.name();
    if (name == "w:commentRangeStart" || name == "w:commentRangeEnd" ||
        name == "w:commentReference") {
      drop.push_back(child);
      continue;
    }
    if (name == "w:bookmarkStart" || name == "w:bookmarkEnd") {
      // The same old id always maps to the same new one, so a bookmark's start and end stay
      // paired. A name already in use gets a suffix: "Итог" becomes "Итог_2", or "Итог_3" if that
      // too is taken.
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
      // Every drawing gets the next value of one shared counter, so drawing ids do not collide
      // across the appended documents.
      child.attribute("id").set_value(std::to_string(++m_.next_docpr).c_str());
    } else if (name == "w:footnoteReference" || name == "w:endnoteReference") {
      int kind = name == "w:footnoteReference" ? 0 : 1;
      auto id = child.attribute("w:id");
      id.set_value(import_note(kind, id.value()).c_str());
    } else if (name == "w:numId") {
      auto val = child.attribute("w:val");
      val.set_value(import_num(val.value()).c_str());
    } else if (name == "w:p") {
      if (s_.style_lists) number_by_style(child);
    } else if (s_.style_ids && (name == "w:pStyle" || name == "w:rStyle" || name == "w:tblStyle")) {
      map_style(child.attribute("w:val"));
    } else if (name == "w:sectPr" && !s_.keep_sections) {
      // The section takes the headers and footers of the one it joins.
      for (pugi::xml_node ref = child.first_child(); ref;) {
        pugi::xml_node next = ref.next_sibling();
        std::string_view rn = ref.name();
        if (rn == "w:headerReference" || rn == "w:footerReference") child.remove_child(ref);
        ref = next;
      }
    }
    // An attribute whose name starts with prefix_, or o:relid, holds a relationship id of the
    // source part and is replaced with the id of the imported relationship.
    for (auto attr : child.attributes()) {
      std::string_view an = attr.name();
      if (an.rfind(prefix_, 0) == 0 || an == "o:relid")
        attr.set_value(import_rel(rels, attr.value()).c_str());
    }
    rewrite(child, rels, drop);
  }
}

std::string Importer::import_rel(RelContext& ctx, const std::string& old) {
  // Each old id is imported once per context; a repeated id returns the cached result, and an id
  // that has no relationship stays unchanged.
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
        "comments", "footnotes", "endnotes",    "styles", "numbering",
        "settings", "fontTable", "webSettings", "theme"};
    // Relationships to document-wide parts are not copied, and the id stays as it is.
    if (kDocumentWide.count(tail)) return old;
    if (tail == "header" || tail == "footer") {
      // Headers and footers are imported only when sections are kept; otherwise the id stays as it
      // is.
      if (!s_.keep_sections) return old;
      return ctx.done[old] = import_hdrftr(part, rel);
    }
    std::string copy = tail == "image" ? import_media(part) : copy_part(part);
    // The new relationship targets the copy relative to the directory of the part that now refers
    // to it.
    id = ctx.sink->add(rel.type, relative(ctx.sink_dir, copy), false);
  }
  ctx.done[old] = id;
  return id;
}

// A picture, stored once however many documents show it.
std::string Importer::import_media(const std::string& part) {
  auto done = s_.copied_parts.find(part);
  if (done != s_.copied_parts.end()) return done->second;
  // On the first call, every master picture under word/media/ is read once and indexed by the hash
  // of its bytes.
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
  // A hash match is confirmed by comparing the bytes, since different pictures can share a hash; a
  // match reuses the existing name and nothing new is written.
  for (auto it = range.first; it != range.second; ++it)
    if (it->second.second == bytes) return s_.copied_parts[part] = it->second.first;
  std::string name = m_.unique_name("word/media", file_of(part));
  m_.content_types().declare(name, s_.types.type_of(part));
  // A new picture joins the index, so an identical one from a later document reuses it.
  m_.media.emplace(hash, std::make_pair(name, bytes));
  m_.new_parts.emplace_back(name, std::move(bytes));
  return s_.copied_parts[part] = name;
}

// Any other part (a chart, an embedded object), with the parts it refers to.
std::string Importer::copy_part(const std::string& part) {
  auto done = s_.copied_parts.find(part);
  if (done != s_.copied_parts.end()) return done->second;
  // A part the source package does not hold keeps its own name.
  if (!s_.zip->contains(part)) return s_.copied_parts[part] = part;
  std::string name = m_.unique_name(dir_of(part).empty() ? "word" : dir_of(part), file_of(part));
  // The name is recorded before the part's relationships are followed, so a cycle of references
  // returns this name instead of recursing without end.
  s_.copied_parts[part] = name;
  m_.content_types().declare(name, s_.types.type_of(part));
  std::size_t index = m_.new_parts.size();
  std::string bytes = s_.read(part);
  // Copied as it is: an XML part must be sound on its own.
  if (is_xml_part(part, s_.types.type_of(part))) check_xml_part(bytes, part, s_.shown);
  m_.new_parts.emplace_back(name, std::move(bytes));
  auto rels_text = s_.zip->read_if_present(rels_of(part));
  if (rels_text) {
    pugi::xml_document rels;
    load(rels, *rels_text, s_.shown + ": " + rels_of(part));
    for (auto rel : rels.document_element().children("Relationship")) {
      // External targets stay as they are. Internal targets are copied in turn and retargeted
      // relative to the new part's directory, and the relationships are stored under the new
      // part's name.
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

std::string Importer::import_note(int kind, const std::string& old) {
  auto done = s_.note_ids[kind].find(old);
  if (done != s_.note_ids[kind].end()) return done->second;
  const char* element = kind == 0 ? "w:footnote" : "w:endnote";
  // The source's notes part of this kind is loaded once and indexed by w:id; kind 0 means
  // footnotes and 1 endnotes.
  if (!s_.note_docs[kind]) {
    s_.note_docs[kind].emplace();
    if (auto text = s_.zip->read_if_present(s_.note_parts[kind])) {
      load(*s_.note_docs[kind], *text, s_.shown + ": " + s_.note_parts[kind]);
      for (auto node : s_.note_docs[kind]->document_element().children(element))
        s_.note_nodes[kind][node.attribute("w:id").value()] = node;
    }
  }
  auto found = s_.note_nodes[kind].find(old);
  // A reference to a note that the source lacks stays unchanged.
  if (found == s_.note_nodes[kind].end()) return old;
  auto& notes = master_notes(kind, s_.note_docs[kind]->document_element());
  // The copy takes the master's next note id. Its own references are then rewritten from the
  // source notes part's relationships into the master notes part's.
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

// Later calls only merge the namespace declarations of `like` into the master root, so the
// prefixes of copied notes stay declared. The first call loads the master's notes part if there is
// one. Otherwise it builds word/footnotes.xml or word/endnotes.xml from `like`, keeping only the
// children that have w:type, and registers the part, its relationship and its content type.
ComposerState::Notes& Importer::master_notes(int kind, pugi::xml_node like) {
  auto& notes = m_.notes[kind];
  const char* tail = kind == 0 ? "footnotes" : "endnotes";
  const char* element = kind == 0 ? "w:footnote" : "w:endnote";
  if (notes.doc) {
    merge_namespaces(notes.doc->document_element(), like);
    return notes;
  }
  notes.doc.emplace();
  // An empty part name means the master has no such part, and none is read.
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
    notes.next = std::max(notes.next, std::strtol(node.attribute("w:id").value(), nullptr, 10) + 1);
  return notes;
}

}  // namespace zorvik::docx::composing
