/*
 * Shapes the sections of a composition when appended documents keep their own sections.
 * ComposerState carries the state: final_sect holds the open section's properties, open_empty and
 * before_open record that a document of several sections was just appended, and trailing
 * page-break fragments become section starts. close_open_section runs before such a document's
 * content, after_sections after it, and before_content before later single-section content.
 * Headers and footers are taken in by content through import_hdrftr, and empty ones are made once
 * by empty_hdrftr to blank out slots that would otherwise be inherited.
 */
#include <fmt/format.h>

#include <cstring>

#include "office/docx/docx_compose_importer.h"

namespace zorvik::docx::composing {

namespace {

// Re-added by close_open_section for each page break beyond the first; such fragments are flagged
// page_break.
constexpr std::string_view kPageBreak = "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>";

bool is_ref(std::string_view name) {
  return name == "w:headerReference" || name == "w:footerReference";
}

// Takes the value of any attribute whose name ends in ":id", so a reference is read under whatever
// prefix the part uses; it returns "" when there is none.
const char* ref_id(pugi::xml_node ref) {
  for (auto attr : ref.attributes()) {
    std::string_view name = attr.name();
    if (name.size() > 3 && name.substr(name.size() - 3) == ":id") return attr.value();
  }
  return "";
}

// Sets how section `sect` starts after the one before it ends: on a new page when a page
// break was asked for there (the section break replaces it), otherwise where the content
// before it ends. Odd- and even-page starts stay.
void start_section(pugi::xml_node sect, bool page_break) {
  pugi::xml_node type = sect.child("w:type");
  // A section without w:type starts on the next page.
  std::string_view now = type ? type.attribute("w:val").value() : "nextPage";
  if (now != "nextPage" && now != "continuous") return;
  if (!type) {
    pugi::xml_node after;
    for (pugi::xml_node c = sect.first_child(); c; c = c.next_sibling()) {
      std::string_view name = c.name();
      // w:type goes after the last header or footer reference or note property, which keeps schema
      // order.
      if (is_ref(name) || name == "w:footnotePr" || name == "w:endnotePr") after = c;
    }
    type = after ? sect.insert_child_after("w:type", after) : sect.prepend_child("w:type");
  }
  pugi::xml_attribute val = type.attribute("w:val");
  if (!val) val = type.append_attribute("w:val");
  val = page_break ? "nextPage" : "continuous";
}

bool is_empty_part(const ComposerState& m, const std::string& rel_id) {
  return rel_id == m.empty_rel[0] || rel_id == m.empty_rel[1];
}

// The master's final properties name every header and footer its last section shows,
// inherited ones included, so that sections put before them cannot change what it shows.
void split_master(ComposerState& m) {
  // Set once; close_open_section calls this only while the flag is false.
  m.sections_split = true;
  pugi::xml_node root = m.document.document_element();
  // Header and footer references are written with this prefix.
  if (!root.attribute("xmlns:r")) root.append_attribute("xmlns:r") = kRelationshipNs.data();
  pugi::xml_node body = root.child("w:body");
  // A master without body-level section properties gets an empty w:sectPr to fill.
  if (!m.final_sect) m.final_sect = body.append_child("w:sectPr");
  SectionRefs shown;
  // Later sections overwrite earlier slot entries, so shown ends up holding, for each slot, the
  // reference the last section inherits.
  for (pugi::xml_node p = body.first_child(); p; p = p.next_sibling())
    if (pugi::xml_node sect = p.child("w:pPr").child("w:sectPr"))
      for (const auto& [slot, id] : section_refs(sect)) shown[slot] = id;
  SectionRefs own = section_refs(m.final_sect);
  for (const auto& [slot, id] : shown)
    if (!own.count(slot)) add_section_ref(m.final_sect, slot, id);
}

// Ends the content so far with a section of properties `sect`.
void end_section_here(ComposerState& m, pugi::xml_node sect) {
  // With nothing appended yet, the properties go into the master's last element before the marker
  // when it is a paragraph that does not already end a section; otherwise a new empty paragraph is
  // inserted.
  if (m.fragments.empty()) {
    pugi::xml_node marker = m.body_marker;
    pugi::xml_node last = marker.previous_sibling();
    while (last && last.type() != pugi::node_element) last = last.previous_sibling();
    if (!last || std::strcmp(last.name(), "w:p") != 0 || last.child("w:pPr").child("w:sectPr"))
      last = marker.parent().insert_child_before("w:p", marker);
    put_sect_in_paragraph(last, sect);
    return;
  }
  Fragment& f = m.fragments.back();
  // The last fragment has no paragraph that can end a section, so a paragraph holding only the
  // properties is appended.
  if (f.last_p == std::string::npos) {
    Fragment added;
    added.xml = "<w:p><w:pPr>" + serialize(sect) + "</w:pPr></w:p>";
    m.fragments_size += added.xml.size();
    m.fragments.push_back(std::move(added));
    return;
  }
  pugi::xml_document p;
  load(p, f.xml.substr(f.last_p), "a composed paragraph");
  put_sect_in_paragraph(p.first_child(), sect);
  // The size is adjusted by the replaced tail. For example, with 100 bytes and last_p 60, 40 bytes
  // are subtracted and then the new tail's length is added. Resetting last_p stops the same
  // paragraph from being reused.
  m.fragments_size -= f.xml.size() - f.last_p;
  f.xml.resize(f.last_p);
  f.xml += serialize(p.first_child());
  m.fragments_size += f.xml.size() - f.last_p;
  f.last_p = std::string::npos;
}

}  // namespace

SectionRefs section_refs(pugi::xml_node sect) {
  SectionRefs refs;
  for (pugi::xml_node ref = sect.first_child(); ref; ref = ref.next_sibling()) {
    if (!is_ref(ref.name())) continue;
    const char* type = ref.attribute("w:type").value();
    // The key is the element name and w:type, for example "w:footerReference first", with
    // "default" when the type is missing; a repeated slot keeps its last id.
    refs[fmt::format("{} {}", ref.name(), *type ? type : "default")] = ref_id(ref);
  }
  return refs;
}

void add_section_ref(pugi::xml_node sect, const std::string& slot, const std::string& rel_id) {
  std::size_t space = slot.find(' ');
  // Prepending keeps references ahead of the other section properties. The slot must contain a
  // space.
  pugi::xml_node ref = sect.prepend_child(slot.substr(0, space).c_str());
  ref.append_attribute("w:type") = slot.substr(space + 1).c_str();
  ref.append_attribute("r:id") = rel_id.c_str();
}

std::string empty_hdrftr(ComposerState& m, bool footer) {
  std::string& rel = m.empty_rel[footer ? 1 : 0];
  // Cached per kind, so every empty header shares one part and one relationship.
  if (!rel.empty()) return rel;
  const char* kind = footer ? "footer" : "header";
  std::string name = m.unique_name("word", std::string(kind) + ".xml");
  m.new_parts.emplace_back(
      name, fmt::format("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                        "<w:{} xmlns:w=\"{}\"><w:p/></w:{}>",
                        footer ? "ftr" : "hdr", kWordNs, footer ? "ftr" : "hdr"));
  m.content_types().declare(
      name,
      fmt::format("application/vnd.openxmlformats-officedocument.wordprocessingml.{}+xml", kind));
  rel = m.document_rels.add(std::string(kTypeBase) + kind, relative("word", name), false);
  return rel;
}

void put_sect_in_paragraph(pugi::xml_node p, pugi::xml_node sect) {
  pugi::xml_node ppr = p.child("w:pPr");
  if (!ppr) ppr = p.prepend_child("w:pPr");
  // The section properties are placed before w:pPrChange, which stays the last child.
  if (pugi::xml_node change = ppr.child("w:pPrChange"))
    ppr.insert_copy_before(sect, change);
  else
    ppr.append_copy(sect);
}

SectionRefs close_open_section(ComposerState& m, pugi::xml_node first_sect) {
  if (!m.sections_split) split_master(m);
  std::size_t breaks = 0;
  // Trailing page breaks are removed and counted. If there are two, the section starts on a new
  // page and one break fragment is put back.
  while (!m.fragments.empty() && m.fragments.back().page_break) {
    m.fragments_size -= m.fragments.back().xml.size();
    m.fragments.pop_back();
    ++breaks;
  }
  SectionRefs before;
  // Nothing has been appended since the last section ended, so there is no content to close, and
  // the headers before come from before_open.
  if (m.open_empty) {
    before = m.before_open;
  } else {
    // A copy of the master's final properties ends the content so far; final_sect itself stays as
    // the open section's properties.
    end_section_here(m, m.final_sect);
    before = section_refs(m.final_sect);
  }
  start_section(first_sect, breaks > 0);
  if (breaks > 0) --breaks;
  for (; breaks > 0; --breaks) {
    Fragment f;
    f.xml = kPageBreak;
    f.page_break = true;
    m.fragments_size += f.xml.size();
    m.fragments.push_back(std::move(f));
  }
  return before;
}

void after_sections(ComposerState& m, const SectionRefs& last) {
  // Kept for a close_open_section that comes before any new content.
  m.before_open = last;
  m.open_empty = true;
  SectionRefs own = section_refs(m.final_sect);
  // Each slot the appended last section fills but the open section lacks gets an empty part, so
  // the open section does not inherit the appended headers.
  for (const auto& [slot, id] : last)
    if (!own.count(slot))
      add_section_ref(m.final_sect, slot, empty_hdrftr(m, slot.rfind("w:footerReference", 0) == 0));
}

void before_content(ComposerState& m) {
  // Acts only once after after_sections, for the first content that follows.
  if (!m.open_empty) return;
  m.open_empty = false;
  // A single trailing page break becomes the open section's page start and is dropped.
  bool page_break = !m.fragments.empty() && m.fragments.back().page_break;
  start_section(m.final_sect, page_break);
  if (page_break) {
    m.fragments_size -= m.fragments.back().xml.size();
    m.fragments.pop_back();
  }
}

void Importer::fix_first_section(pugi::xml_node first_sect, const SectionRefs& before) {
  SectionRefs own = section_refs(first_sect);
  // Slots that were filled before but are missing here get an empty part, unless the section
  // before was already showing an empty one.
  for (const auto& [slot, id] : before)
    if (!own.count(slot) && !is_empty_part(m_, id))
      add_section_ref(first_sect, slot, empty_hdrftr(m_, slot.rfind("w:footerReference", 0) == 0));
}

std::string Importer::import_hdrftr(const std::string& part, const Rel& rel) {
  // The first call indexes the master's headers and footers by their text and their relationships'
  // text, so an identical appended part reuses the master's relationship.
  if (!m_.master_hdrftr_known) {
    m_.master_hdrftr_known = true;
    for (auto r : m_.document_rels.doc.document_element().children("Relationship")) {
      std::string tail = type_tail(r.attribute("Type").value());
      if (tail != "header" && tail != "footer") continue;
      std::string name = resolve("word", r.attribute("Target").value());
      auto text = m_.zip->read_if_present(name);
      if (!text) continue;
      m_.hdrftr_rels.emplace(*text + '\0' + m_.zip->read_if_present(rels_of(name)).value_or(""),
                             r.attribute("Id").value());
    }
  }
  std::string bytes = s_.read(part);
  // The key joins the part's bytes and its relationships' text with '\0'; a part without
  // relationships adds "".
  std::string key = bytes + '\0' + s_.zip->read_if_present(rels_of(part)).value_or("");
  auto known = m_.hdrftr_rels.find(key);
  if (known != m_.hdrftr_rels.end()) return known->second;

  pugi::xml_document doc;
  load(doc, bytes, s_.shown + ": " + part);
  std::string name = m_.unique_name("word", file_of(part));
  RelsPart sink;
  sink.init(rels_of(name), std::nullopt);
  auto source_rels = read_rels(*s_.zip, part);
  RelContext ctx{&source_rels, dir_of(part), &sink, "word", {}};
  std::vector<pugi::xml_node> drop;
  rewrite(doc.document_element(), ctx, drop);
  // Dropped elements are removed only after the walk, so removing them does not disturb rewrite().
  for (auto node : drop) node.parent().remove_child(node);
  m_.new_parts.emplace_back(name, serialize(doc));
  // A relationships part is written only when some relationship was added to it.
  if (sink.doc.document_element().first_child())
    m_.new_parts.emplace_back(sink.name, serialize(sink.doc));
  m_.content_types().declare(name, s_.types.type_of(part));
  std::string id = m_.document_rels.add(rel.type, relative("word", name), false);
  // Storing the id under the key lets a later identical header or footer reuse it.
  return m_.hdrftr_rels[key] = id;
}

}  // namespace zorvik::docx::composing
