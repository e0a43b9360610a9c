// The styles of appended documents, matched to the composition's by type and name.
#include <zip.h>

#include <unordered_set>

#include "office/docx/docx_compose_importer.h"

namespace zorvik::docx::composing {

namespace {

std::string style_type(pugi::xml_node style) {
  const char* type = style.attribute("w:type").value();
  return *type ? type : "paragraph";
}

// What a style is known by across documents: its type and its name; empty for a style
// without a name, which is known by its id alone.
std::string style_key(pugi::xml_node style) {
  const char* name = style.child("w:name").attribute("w:val").value();
  if (!*name) return {};
  return style_type(style) + '\n' + name;
}

// Learns the styles of the composition's own styles part.
void learn_styles(ComposerState& m) {
  for (auto style : m.styles->document_element().children("w:style")) {
    std::string id = style.attribute("w:styleId").value();
    m.style_ids.insert(id);
    if (is_on(style.attribute("w:default"))) m.default_style_types.insert(style_type(style));
    std::string key = style_key(style);
    if (key.empty()) continue;
    m.key_of_style.emplace(id, key);
    m.style_by_key.emplace(std::move(key), std::move(id));
  }
}

}  // namespace

void Importer::map_style(pugi::xml_attribute attr) const {
  if (!attr || !s_.style_ids) return;
  auto to = s_.style_ids->find(attr.value());
  if (to != s_.style_ids->end()) attr.set_value(to->second.c_str());
}

void Importer::import_styles() {
  const std::string part = "word/styles.xml";
  auto index = s_.zip->index_of(part);
  if (!index) return;
  zip_stat_t stat;
  if (zip_stat_index(s_.zip->handle(), *index, 0, &stat) != 0) return;
  const auto cache_key = std::make_pair(stat.crc, static_cast<std::uint64_t>(stat.size));
  auto known = m_.imported_styles.find(cache_key);
  if (known != m_.imported_styles.end()) {
    s_.style_lists = known->second.lists;
    s_.style_ids = known->second.ids;
    return;
  }
  pugi::xml_document source;
  load(source, s_.read(part), s_.shown + ": " + part);
  auto lists = std::make_shared<StyleLists>(read_style_lists(source));
  if (!lists->by_style.empty()) s_.style_lists = lists;
  if (!m_.styles) {
    auto text = m_.zip->read_if_present(part);
    if (!text) {
      m_.imported_styles[cache_key] = {s_.style_lists, nullptr};
      return;
    }
    m_.styles.emplace();
    load(*m_.styles, *text, part);
    learn_styles(m_);
  }

  pugi::xml_node source_root = source.document_element();
  std::unordered_set<std::string> source_ids;
  for (auto style : source_root.children("w:style"))
    source_ids.insert(style.attribute("w:styleId").value());
  // What each style becomes: the composition's style of its type and name, the same style
  // under its own id, or, when that id is taken by a style of another name, under a new one.
  auto ids = std::make_shared<StyleIds>();
  std::vector<std::pair<pugi::xml_node, std::string>> brought;  // style, id in the composition
  std::unordered_set<std::string> seen;
  for (auto style : source_root.children("w:style")) {
    std::string id = style.attribute("w:styleId").value();
    if (!seen.insert(id).second) continue;  // an id given twice: the first style is it
    std::string key = style_key(style);
    if (!key.empty()) {
      auto same = m_.style_by_key.find(key);
      if (same != m_.style_by_key.end()) {
        if (same->second != id) (*ids)[id] = same->second;
        continue;
      }
    }
    std::string to = id;
    if (m_.style_ids.count(id)) {
      // Known by its id alone when either has no name: the composition's style stays.
      if (key.empty() || !m_.key_of_style.count(id)) continue;
      for (int n = 1; m_.style_ids.count(to) || source_ids.count(to); ++n)
        to = id + std::to_string(n);
      (*ids)[id] = to;
    }
    m_.style_ids.insert(to);
    if (!key.empty()) {
      m_.key_of_style.emplace(to, key);
      m_.style_by_key.emplace(std::move(key), to);
    }
    brought.emplace_back(style, std::move(to));
  }
  if (!ids->empty()) s_.style_ids = ids;

  auto root = m_.styles->document_element();
  if (!brought.empty()) merge_namespaces(root, source_root);
  for (const auto& [style, id] : brought) {
    pugi::xml_node copy = root.append_copy(style);
    copy.attribute("w:styleId").set_value(id.c_str());
    for (const char* ref : {"w:basedOn", "w:next", "w:link"})
      map_style(copy.child(ref).attribute("w:val"));
    // One default style of each type: the composition's own.
    if (pugi::xml_attribute is_default = copy.attribute("w:default");
        is_on(is_default) && !m_.default_style_types.insert(style_type(copy)).second)
      copy.remove_attribute(is_default);
    for (auto num : copy.select_nodes(".//w:numId")) {
      auto val = num.node().attribute("w:val");
      val.set_value(import_num(val.value()).c_str());
    }
  }
  m_.imported_styles[cache_key] = {s_.style_lists, s_.style_ids};
}

}  // namespace zorvik::docx::composing
