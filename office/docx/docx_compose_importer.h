// What a composition holds while documents are appended to it, and the importer that
// takes one appended document's body and the parts it uses into it.
//
// The importer walks the appended body once (rewrite()), renumbering every id that must
// be unique in the composition and taking along what the body refers to: relationships
// and their parts (docx_compose_importer.cpp), styles (docx_compose_styles.cpp), lists
// (docx_compose_numbering.cpp) and, for documents that keep their sections, headers and
// footers (docx_compose_sections.cpp).
//
// Failures: docx::DocumentError (kind "BadDocument") when a part is missing or not
// well-formed.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "office/docx/docx_package.h"
#include "office/docx/docx_template.h"
#include "office/zip/zip_archive.h"

namespace zorvik::docx::composing {

// The list each paragraph style numbers its paragraphs with (through w:basedOn),
// by style id. A numId of "0" means the style turns numbering off.
struct StyleLists {
  struct List {
    std::string num_id, ilvl;  // ilvl empty when the style names none
  };
  std::unordered_map<std::string, List> by_style;
  std::string default_style;  // the default paragraph style's id
};
StyleLists read_style_lists(const pugi::xml_document& styles);

// An on/off attribute that is on ("1", "true", "on").
bool is_on(pugi::xml_attribute attr);

// The ids an appended document's styles take in the composition, by their own id: only
// those that change.
using StyleIds = std::unordered_map<std::string, std::string>;

// One piece of the composed body after the master's own content.
struct Fragment {
  std::string xml;
  bool page_break = false;
  // Where the last top-level paragraph starts, npos when the fragment does not end in one
  // that could end a section.
  std::size_t last_p = std::string::npos;
  // A fragment that ends a section: its last paragraph without the section properties,
  // and those properties, for when nothing follows and they become the body's own.
  std::string plain_last_p, closing_sect;
};

// A header or footer slot of a section: "w:headerReference default", "w:footerReference
// first"…, and the relationship id it refers to.
using SectionRefs = std::map<std::string, std::string>;

struct ComposerState {
  std::unique_ptr<ZipReader> zip;
  std::unordered_set<std::string> entry_names;
  pugi::xml_document document;
  pugi::xml_node body_marker;  // where the appended fragments go, in `document`'s body
  RelsPart document_rels;
  std::vector<Fragment> fragments;
  std::size_t fragments_size = 0;
  std::size_t appended = 0;

  std::optional<ContentTypes> types;
  // Styles (docx_compose_styles.cpp): the composition's styles part, once an appended
  // document's is read; its style ids; by style_key() the id of the first style of each
  // type and name, which an appended style of that type and name becomes; the key of
  // each id; the types that have a default style.
  std::optional<pugi::xml_document> styles;
  std::unordered_set<std::string> style_ids;
  std::unordered_map<std::string, std::string> style_by_key;
  std::unordered_map<std::string, std::string> key_of_style;
  std::unordered_set<std::string> default_style_types;
  // The styles parts taken in, by their crc and size: the lists their styles number
  // paragraphs with and the ids their styles take in the composition.
  struct ImportedStyles {
    std::shared_ptr<const StyleLists> lists;  // null when no style numbers paragraphs
    std::shared_ptr<const StyleIds> ids;      // null when every style keeps its id
  };
  std::map<std::pair<std::uint32_t, std::uint64_t>, ImportedStyles> imported_styles;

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

  // Sections. The body ends in the open section, whose properties are the master's final
  // ones (final_sect). Appending a document of several sections first closes the open
  // section where the content so far ends; the document's own sections follow.
  pugi::xml_node final_sect;
  bool sections_split = false;  // the master's final properties name all their headers
  bool open_empty = false;      // nothing appended since the last section ended
  SectionRefs before_open;      // the headers and footers of the section before the open one
  // Header and footer parts taken in, by their text and their relationships' text.
  std::unordered_map<std::string, std::string> hdrftr_rels;
  bool master_hdrftr_known = false;
  std::string empty_rel[2];  // an empty header [0] and footer [1], once made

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
  std::shared_ptr<const StyleLists> style_lists;  // null when no style numbers paragraphs
  std::shared_ptr<const StyleIds> style_ids;      // null when every style keeps its id
  // Several sections, or one appended as a section of its own: they keep their headers
  // and footers.
  bool keep_sections = false;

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
  Importer(ComposerState& m, Source& s, pugi::xml_node root)
      : m_(m), s_(s), prefix_(rel_prefix(root)) {}

  // Rewrites the ids in `node` and below; collects elements that must go.
  void rewrite(pugi::xml_node node, RelContext& rels, std::vector<pugi::xml_node>& drop);

  // The appended document's styles (docx_compose_styles.cpp). Styles are matched by type
  // and name (w:name), as word processors do, not by id: a style of the name of one the
  // composition has becomes that style (whose definition stays), and its references take
  // that style's id. A style the composition lacks is brought along, under a new id when
  // its own is taken by a style of another name; references to it (paragraph, run and
  // table styles, w:basedOn, w:next and w:link of styles, style links and paragraph
  // styles of lists) are rewritten. A style without a name is known by its id. Documents
  // made from one template share their styles part, which is then taken in once. Also
  // learns which styles number their paragraphs.
  void import_styles();
  // `attr` holds a style id of the appended document: it becomes the composition's.
  void map_style(pugi::xml_attribute attr) const;

  // Sections of an appended body of several sections (its final properties already moved
  // into its last paragraph), after rewrite(): the first one shows no header of the
  // section before it (`before`) unless it has its own.
  void fix_first_section(pugi::xml_node first_sect, const SectionRefs& before);

 private:
  std::string import_rel(RelContext& ctx, const std::string& old);
  std::string import_media(const std::string& part);
  std::string copy_part(const std::string& part);
  std::string import_hdrftr(const std::string& part, const Rel& rel);

  // Gives a paragraph numbered only through its style the style's list explicitly, so
  // that the list is this document's own and restarts in it.
  void number_by_style(pugi::xml_node paragraph);
  void load_numbering();
  void m_numbering(pugi::xml_node like);
  std::string import_num(const std::string& old);
  std::string import_abstract(const std::string& old);

  std::string import_note(int kind, const std::string& old);
  ComposerState::Notes& master_notes(int kind, pugi::xml_node like);

  ComposerState& m_;
  Source& s_;
  std::string prefix_;
};

// The sections of a composition (docx_compose_sections.cpp).

// The header and footer slots a section's properties fill.
SectionRefs section_refs(pugi::xml_node sect);
// Adds a reference for `slot` ("w:headerReference default") to `rel_id`.
void add_section_ref(pugi::xml_node sect, const std::string& slot, const std::string& rel_id);
// The relationship id of an empty header (footer when `footer`), made once.
std::string empty_hdrftr(ComposerState& m, bool footer);
// Closes the open section where the content so far ends, unless it is empty, and returns
// the headers and footers of the section an appended document's first section follows.
// That section starts a page where a page break was appended just before (the break
// is dropped: the section break replaces it), and otherwise goes on where the content
// before it ends (`first_sect` becomes continuous); odd- and even-page starts stay.
SectionRefs close_open_section(ComposerState& m, pugi::xml_node first_sect);
// After a document of several sections: its last section's headers and footers, and
// that nothing follows it yet. The open section's properties name every header the
// appended one names, with an empty one where the master shows none.
void after_sections(ComposerState& m, const SectionRefs& last);
// Before content of a single section: when it is the first after a document of several
// sections, it starts the open section, on a new page if a page break was appended just
// before (which is dropped) and otherwise where that document ends.
void before_content(ComposerState& m);
// Puts `sect` (a w:sectPr) into paragraph `p`'s properties.
void put_sect_in_paragraph(pugi::xml_node p, pugi::xml_node sect);

}  // namespace zorvik::docx::composing
