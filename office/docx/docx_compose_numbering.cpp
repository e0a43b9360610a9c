/*
 * Resolves which list each paragraph style numbers its paragraphs with, and carries an appended
 * document's lists into the composition's numbering part. read_style_lists follows w:basedOn
 * chains to fill StyleLists. number_by_style uses that result to write an explicit w:numPr into a
 * paragraph, whose w:numId rewrite() then maps through import_num. import_num copies a w:num, and
 * through import_abstract its w:abstractNum, under fresh ids, and remembers each mapping in the
 * Source so a list is copied once per appended document. load_numbering must run before the
 * source's node maps are read, and it also makes sure the composition has a numbering part.
 */
#include "office/docx/docx_compose_importer.h"

#include <fmt/format.h>

#include <cstring>

namespace zorvik::docx::composing {

bool is_on(pugi::xml_attribute attr) {
  std::string_view v = attr.value();
  // The comparison is exact and case-sensitive, and a missing attribute has an empty value, so it
  // counts as off.
  return v == "1" || v == "true" || v == "on";
}

namespace {

// Paragraph properties that come before w:numPr.
bool before_numpr(std::string_view name) {
  // number_by_style skips a leading run of these children so that a new w:numPr is inserted after
  // them, in schema order.
  return name == "w:pStyle" || name == "w:keepNext" || name == "w:keepLines" ||
         name == "w:pageBreakBefore" || name == "w:framePr" || name == "w:widowControl";
}

}  // namespace

// Works in two passes: the first records each paragraph style's own numId, ilvl and basedOn, and
// the second resolves every style up its chain.
StyleLists read_style_lists(const pugi::xml_document& styles) {
  struct Own {
    std::string based_on;
    std::optional<std::string> num_id, ilvl;
  };
  std::unordered_map<std::string, Own> own;
  StyleLists out;
  for (auto style : styles.document_element().children("w:style")) {
    std::string_view type = style.attribute("w:type").value();
    // A style without w:type is treated as a paragraph style.
    if (!type.empty() && type != "paragraph") continue;
    std::string id = style.attribute("w:styleId").value();
    Own o;
    o.based_on = style.child("w:basedOn").attribute("w:val").value();
    pugi::xml_node numpr = style.child("w:pPr").child("w:numPr");
    // std::optional separates a missing w:numId from one that is present, so a child's explicit
    // "0" stops the walk before it reaches a parent's list.
    if (auto n = numpr.child("w:numId")) o.num_id = n.attribute("w:val").value();
    if (auto l = numpr.child("w:ilvl")) o.ilvl = l.attribute("w:val").value();
    if (is_on(style.attribute("w:default"))) out.default_style = id;
    own.emplace(std::move(id), std::move(o));
  }
  // numId and ilvl each come from the nearest style in the chain that sets them. For example, if A
  // is based on B, A sets ilvl 1 and B sets numId 5, then A gets {5, 1}.
  for (const auto& [id, o] : own) {
    std::optional<std::string> num_id, ilvl;
    const Own* at = &o;
    // Follows w:basedOn; a chain longer than any real one is a loop.
    for (int depth = 0; at && depth < 32; ++depth) {
      if (!num_id) num_id = at->num_id;
      if (!ilvl) ilvl = at->ilvl;
      if (num_id && ilvl) break;
      auto parent = own.find(at->based_on);
      at = parent == own.end() ? nullptr : &parent->second;
    }
    if (num_id && !num_id->empty() && *num_id != "0")
      out.by_style[id] = {*num_id, ilvl.value_or("")};
  }
  return out;
}

void Importer::number_by_style(pugi::xml_node paragraph) {
  // Callers must only call this when s_.style_lists is set, because it is dereferenced here.
  const StyleLists& lists = *s_.style_lists;
  pugi::xml_node ppr = paragraph.child("w:pPr");
  std::string_view style = ppr.child("w:pStyle").attribute("w:val").value();
  // A paragraph without w:pStyle takes the list of the default paragraph style.
  auto list = lists.by_style.find(style.empty() ? lists.default_style : std::string(style));
  if (list == lists.by_style.end()) return;
  pugi::xml_node numpr = ppr.child("w:numPr");
  // A paragraph that names its own numId, "0" included, keeps it.
  if (numpr.child("w:numId")) return;
  load_numbering();
  if (!s_.num_nodes.count(list->second.num_id)) return;  // a list the document lacks
  if (!ppr) ppr = paragraph.prepend_child("w:pPr");
  if (!numpr) {
    pugi::xml_node after;
    for (pugi::xml_node c = ppr.first_child(); c && before_numpr(c.name()); c = c.next_sibling())
      after = c;
    numpr = after ? ppr.insert_child_after("w:numPr", after) : ppr.prepend_child("w:numPr");
  }
  if (!numpr.child("w:ilvl") && !list->second.ilvl.empty())
    numpr.append_child("w:ilvl").append_attribute("w:val") = list->second.ilvl.c_str();
  // The source's list id: rewrite() maps it to this document's copy of the list.
  numpr.append_child("w:numId").append_attribute("w:val") = list->second.num_id.c_str();
}

void Importer::load_numbering() {
  if (s_.numbering) return;
  // Emplacing before reading marks the source as loaded even when it has no numbering part; later
  // calls return at once and the node maps stay empty.
  s_.numbering.emplace();
  auto text = s_.zip->read_if_present(s_.numbering_part);
  if (!text) return;
  load(*s_.numbering, *text, s_.shown + ": " + s_.numbering_part);
  for (auto node : s_.numbering->document_element().children("w:num"))
    s_.num_nodes[node.attribute("w:numId").value()] = node;
  for (auto node : s_.numbering->document_element().children("w:abstractNum"))
    s_.abstract_nodes[node.attribute("w:abstractNumId").value()] = node;
  // Runs on the first load only, so that the composition's part exists and knows this source's
  // namespaces before any list is copied into it.
  m_numbering(s_.numbering->document_element());
}

// The composition's numbering part, created from `like` when the master has none.
void Importer::m_numbering(pugi::xml_node like) {
  if (m_.numbering) {
    // Later sources only add their namespace declarations, which keeps the prefixes of copied
    // lists declared.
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
    // When the master has no numbering part, a new one is made; entry_names keeps unique_name from
    // handing out the same name.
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
  // The counters start above the highest existing ids; for example, abstract ids 0 and 3 give
  // next_abstract 4. last_abstract ends on the final w:abstractNum, and new ones are inserted
  // after it.
  for (auto node : root.children("w:abstractNum")) {
    m_.last_abstract = node;
    m_.next_abstract = std::max(
        m_.next_abstract, std::strtol(node.attribute("w:abstractNumId").value(), nullptr, 10) + 1);
  }
  for (auto node : root.children("w:num"))
    m_.next_num =
        std::max(m_.next_num, std::strtol(node.attribute("w:numId").value(), nullptr, 10) + 1);
}

std::string Importer::import_num(const std::string& old) {
  // "0" means no numbering. An id the source does not define is returned unchanged.
  if (old == "0") return old;
  auto done = s_.nums.find(old);
  if (done != s_.nums.end()) return done->second;
  load_numbering();
  auto found = s_.num_nodes.find(old);
  if (found == s_.num_nodes.end()) return old;
  pugi::xml_node num = found->second;
  std::string abstract = import_abstract(num.child("w:abstractNumId").attribute("w:val").value());
  // For example, if the master's highest numId is 7, the first imported list becomes "8".
  std::string id = std::to_string(m_.next_num++);
  pugi::xml_node copy = m_.numbering->document_element().append_copy(num);
  copy.attribute("w:numId").set_value(id.c_str());
  copy.child("w:abstractNumId").attribute("w:val").set_value(abstract.c_str());
  return s_.nums[old] = id;
}

std::string Importer::import_abstract(const std::string& old) {
  auto done = s_.abstracts.find(old);
  if (done != s_.abstracts.end()) return done->second;
  auto found = s_.abstract_nodes.find(old);
  if (found == s_.abstract_nodes.end()) return old;
  std::string id = std::to_string(m_.next_abstract++);
  auto root = m_.numbering->document_element();
  // Inserting after the last w:abstractNum, or at the front when there is none, keeps every
  // w:abstractNum ahead of the w:num elements.
  pugi::xml_node copy = m_.last_abstract ? root.insert_copy_after(found->second, m_.last_abstract)
                                         : root.prepend_copy(found->second);
  m_.last_abstract = copy;
  copy.attribute("w:abstractNumId").set_value(id.c_str());
  // A list is known by its nsid: a fresh one keeps this copy's numbering its own.
  if (auto nsid = copy.child("w:nsid"))
    nsid.attribute("w:val").set_value(fmt::format("{:08X}", m_.next_nsid++).c_str());
  // The styles a list is linked to and numbers paragraphs of.
  if (s_.style_ids)
    for (auto ref : copy.select_nodes(".//w:pStyle | w:styleLink | w:numStyleLink"))
      map_style(ref.node().attribute("w:val"));
  return s_.abstracts[old] = id;
}

}  // namespace zorvik::docx::composing
