/*
 * Joins a master .docx and any number of appended documents into one package. The constructor
 * parses the master's word/document.xml and puts a processing-instruction marker in its body,
 * before the final w:sectPr when there is one. It also records the highest bookmark and drawing
 * ids. Each append parses only the appended document, lets the Importer carry its styles, lists,
 * relationships and ids into the shared ComposerState, and keeps its body as a serialised
 * Fragment; page breaks are fragments too. save() serialises the master once, splices every
 * fragment in at the marker, writes the changed parts and copies all other master entries
 * unchanged, so it can run any number of times after the appends.
 */
#include "office/docx/docx_composer.h"

#include <fmt/format.h>

#include <cstring>
#include <map>
#include <pugixml.hpp>

#include "base/fs.h"
#include "office/docx/docx_compose_importer.h"
#include "office/docx/package_check.h"
#include "office/zip/zip_archive.h"
#include "office/zip/zip_stream.h"

namespace zorvik::docx {

using namespace composing;

namespace {

// Name of the processing instruction that marks where appended content goes. save() searches the
// serialised master for "<?zorvik-appended-body?>" and cuts the text there, so this name must not
// occur elsewhere in the document.
constexpr std::string_view kBodyMarker = "zorvik-appended-body";

}  // namespace

// Impl adds nothing to ComposerState; it lets the header keep that state behind an opaque pointer.
struct DocxComposer::Impl : composing::ComposerState {};

namespace {

// Opens a document to compose, from a file or from memory.
template <typename Open>
std::unique_ptr<ZipReader> open_document(const std::string& shown, Open open) {
  // Only Error is caught, and it is rethrown as DocumentError whose message names the document by
  // `shown`, whatever part of opening the zip failed.
  try {
    return open();
  } catch (const Error& e) {
    throw DocumentError(fmt::format("'{}' is not a .docx document: {}", shown, e.what()));
  }
}

}  // namespace

DocxComposer::DocxComposer(const fs::path& first) : impl_(std::make_unique<Impl>()) {
  const std::string shown = path_to_utf8(first);
  // The lambda captures `first` by reference and is called inside open_document, while `first` is
  // still alive.
  start(open_document(shown, [&] { return std::make_unique<ZipReader>(first); }), shown);
}

DocxComposer::DocxComposer(std::string first, const std::string& shown)
    : impl_(std::make_unique<Impl>()) {
  // The lambda runs once, so moving the bytes into the in-memory reader leaves nothing else to use
  // them.
  start(open_document(shown, [&] { return ZipReader::in_memory(std::move(first), shown); }), shown);
}

// m.zip stays open for the composer's lifetime: save() copies every part it does not change
// straight from it.
void DocxComposer::start(std::unique_ptr<ZipReader> zip, const std::string& shown) {
  Impl& m = *impl_;
  m.zip = std::move(zip);
  if (!m.zip->contains("word/document.xml"))
    throw DocumentError(fmt::format("'{}' is not a .docx document: no word/document.xml", shown));
  // The master's parts are copied into the result as they are.
  check_package(*m.zip, shown);
  // entry_names holds every name already taken in the master package.
  for (const auto& name : m.zip->names()) m.entry_names.insert(name);
  // m.document stays parsed for the composer's lifetime; the label after `shown` names the part in
  // parse errors.
  load(m.document, m.read_master("word/document.xml"), shown + ": word/document.xml");
  m.document_rels.init(rels_of("word/document.xml"),
                       m.zip->read_if_present(rels_of("word/document.xml")));
  pugi::xml_node body = m.document.document_element().child("w:body");
  if (!body) throw DocumentError(fmt::format("'{}' has no document body", shown));
  // Trailing whitespace or comment nodes are skipped, so `last` is the body's last element, if
  // any.
  pugi::xml_node last = body.last_child();
  while (last && last.type() != pugi::node_element) last = last.previous_sibling();
  // A body-level w:sectPr carries the final section's properties. The marker goes before it so
  // appended content lands inside that section, and final_sect remembers it. Without one, the
  // marker is simply the body's last child.
  if (last && std::strcmp(last.name(), "w:sectPr") == 0) {
    m.body_marker = body.insert_child_before(pugi::node_pi, last);
    m.final_sect = last;
  } else {
    m.body_marker = body.append_child(pugi::node_pi);
  }
  m.body_marker.set_name(kBodyMarker.data());

  // Appended bookmarks are numbered after the master's highest w:id; bookmark_names collects the
  // names the master already uses.
  m.next_bookmark = max_attribute(m.document, "w:bookmarkStart", "w:id");
  for (auto node : m.document.select_nodes("//w:bookmarkStart[@w:name]"))
    m.bookmark_names.insert(node.node().attribute("w:name").value());
  // Drawing ids start from the highest wp:docPr id in the body; headers and footers are scanned
  // below as raw text rather than parsed.
  m.next_docpr = max_attribute(m.document, "wp:docPr", "id");
  // Drawings in headers and footers share the document's drawing ids.
  for (const auto& name : m.zip->names()) {
    // rfind(prefix, 0) == 0 is a prefix test: only parts named word/header… or word/footer… are
    // scanned.
    if (name.rfind("word/header", 0) != 0 && name.rfind("word/footer", 0) != 0) continue;
    std::string text = m.read_master(name);
    // Each "docPr " is searched for an ` id="` inside the same start tag, that is, before the next
    // '>'. Example: in `<wp:docPr id="7" name="x"/>`, strtol starts 5 characters past the match,
    // the length of ` id="`, reads 7 and stops at the quote.
    for (std::size_t at = text.find("docPr "); at != std::string::npos;
         at = text.find("docPr ", at + 1)) {
      std::size_t id = text.find(" id=\"", at);
      if (id != std::string::npos && id < text.find('>', at))
        m.next_docpr = std::max(m.next_docpr, std::strtol(text.c_str() + id + 5, nullptr, 10));
    }
  }
}

DocxComposer::~DocxComposer() = default;

// Only documents count; append_page_break() never raises this number.
std::size_t DocxComposer::appended_count() const {
  return impl_->appended;
}

// The fragment is flagged page_break so that save() can look past trailing breaks when it searches
// for the last appended section. Its size adds to fragments_size, which save() uses to size its
// buffer.
void DocxComposer::append_page_break() {
  composing::Fragment f;
  f.xml = "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>";
  f.page_break = true;
  impl_->fragments_size += f.xml.size();
  impl_->fragments.push_back(std::move(f));
}

void DocxComposer::append(const fs::path& path, Sections sections) {
  const std::string shown = path_to_utf8(path);
  append(open_document(shown, [&] { return std::make_unique<ZipReader>(path); }), shown, sections);
}

void DocxComposer::append(std::string document, const std::string& shown, Sections sections) {
  append(open_document(shown, [&] { return ZipReader::in_memory(std::move(document), shown); }),
         shown, sections);
}

// Shared by both public append overloads. Parsing, checks and the body rewrite come before
// close_open_section/before_content, which fix the body's place in the composition.
void DocxComposer::append(std::unique_ptr<ZipReader> zip, const std::string& shown,
                          Sections sections) {
  Impl& m = *impl_;
  Source s;
  s.shown = shown;
  s.zip = std::move(zip);
  if (!s.zip->contains("word/document.xml"))
    throw DocumentError(fmt::format("'{}' is not a .docx document: no word/document.xml", s.shown));
  // Of an appended document only what is taken in is checked, as it is read and parsed.
  check_part_names(*s.zip, s.shown);
  pugi::xml_document doc;
  load(doc, s.read("word/document.xml"), s.shown + ": word/document.xml");
  // The appended package's content types are loaded into the Source for the Importer.
  s.types.init(s.read("[Content_Types].xml"), s.shown + ": [Content_Types].xml");
  s.document_rels = read_rels(*s.zip, "word/document.xml");
  // The usual part names are defaults; relationships from document.xml whose type ends in
  // numbering, footnotes or endnotes replace them with their targets resolved against "word".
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
  // Fragments are printed without the appended root element, so the namespace declarations they
  // rely on are merged into the master's root.
  merge_namespaces(m.document.document_element(), root);

  Importer importer(m, s, root);
  // Styles are imported before the body is rewritten.
  importer.import_styles();

  pugi::xml_node end = body.last_child();
  while (end && end.type() != pugi::node_element) end = end.previous_sibling();
  // `end` is the body-level w:sectPr, or empty when the last element is something else.
  if (end && std::strcmp(end.name(), "w:sectPr") != 0) end = {};
  // A document of several sections keeps them: its final properties end its last one.
  pugi::xml_node first_sect;
  // Finds the first paragraph-level section break before the final properties; p.child() on a
  // non-element yields an empty node, so text nodes are passed over.
  for (pugi::xml_node p = body.first_child(); p && p != end && !first_sect; p = p.next_sibling())
    first_sect = p.child("w:pPr").child("w:sectPr");
  // Sections are kept only when there are final properties and either a paragraph-level break
  // exists or Own was asked for. Example: a one-section document appended with Join gives false,
  // and its final w:sectPr is dropped at the remove_child below.
  s.keep_sections = end && (first_sect || sections == Sections::Own);
  pugi::xml_node last_p, closing;
  SectionRefs before;
  if (s.keep_sections) {
    last_p = end.previous_sibling();
    while (last_p && last_p.type() != pugi::node_element) last_p = last_p.previous_sibling();
    // The final properties need a paragraph of their own. A new empty w:p is inserted when the
    // last element is missing, is not a paragraph, or already ends an earlier section.
    if (!last_p || std::strcmp(last_p.name(), "w:p") != 0 ||
        last_p.child("w:pPr").child("w:sectPr"))
      last_p = body.insert_child_before("w:p", end);
    put_sect_in_paragraph(last_p, end);
    closing = last_p.child("w:pPr").child("w:sectPr");
    // For a single section kept with Own, the first and closing sections are the same w:sectPr.
    if (!first_sect) first_sect = closing;  // a single section of its own
  }
  if (end) body.remove_child(end);

  RelContext ctx{&s.document_rels, "word", &m.document_rels, "word", {}};
  std::vector<pugi::xml_node> drop;
  // Nodes to drop are collected during the rewrite and removed afterwards, so the traversal never
  // walks over a removed node.
  importer.rewrite(body, ctx, drop);
  for (auto node : drop) node.parent().remove_child(node);
  // The body's place in the composition is settled once nothing of it can fail.
  if (s.keep_sections) {
    // close_open_section returns the header and footer references in force before this document;
    // fix_first_section applies them to the first kept section.
    before = close_open_section(m, first_sect);
    importer.fix_first_section(first_sect, before);
  } else {
    before_content(m);
  }

  Fragment f;
  StringWriter writer(&f.xml);
  for (pugi::xml_node child = body.first_child(); child; child = child.next_sibling()) {
    // The closing paragraph is printed separately below, so the loop stops there.
    if (child == last_p) break;
    // f.last_p holds the offset in f.xml where the last element starts when that element is a w:p
    // without a section break, and npos otherwise. The offset is taken before the element is
    // printed.
    if (child.type() == pugi::node_element)
      f.last_p = std::strcmp(child.name(), "w:p") == 0 && !child.child("w:pPr").child("w:sectPr")
                     ? f.xml.size()
                     : std::string::npos;
    child.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
  }
  if (s.keep_sections) {
    SectionRefs last;
    // Header and footer references are merged over every section break in order, so a later slot
    // replaces an earlier one; after_sections gets the references the composition ends with.
    for (pugi::xml_node p = body.first_child(); p; p = p.next_sibling())
      if (pugi::xml_node sect = p.child("w:pPr").child("w:sectPr"))
        for (const auto& [slot, id] : section_refs(sect)) last[slot] = id;
    // The closing paragraph is kept in three forms: in f.xml with its w:sectPr, closing_sect
    // alone, and plain_last_p without it. save() can then either keep the section break or move
    // its properties to the body's end.
    f.last_p = f.xml.size();
    last_p.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
    f.closing_sect = serialize(closing);
    // The paragraph was already printed into f.xml above, so removing its w:sectPr now only
    // affects plain_last_p.
    last_p.child("w:pPr").remove_child(closing);
    f.plain_last_p = serialize(last_p);
    after_sections(m, last);
  }
  m.fragments_size += f.xml.size();
  m.fragments.push_back(std::move(f));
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
    // Reserves the master text, every fragment, and 64 spare bytes per fragment.
    joined.reserve(text.size() + m.fragments_size + m.fragments.size() * 64);
    joined.append(text, 0, at);
    // Nothing but page breaks follows the last appended section: its properties become
    // the body's own, and the page breaks stay in it.
    const Fragment* last_section = nullptr;
    // Fragments are scanned from the end past page breaks. Example: [kept document A, page break]
    // selects A; [kept A, joined B] selects nothing, because B has no closing_sect.
    if (m.open_empty) {
      auto last = m.fragments.rbegin();
      while (last != m.fragments.rend() && last->page_break) ++last;
      if (last != m.fragments.rend() && !last->closing_sect.empty()) last_section = &*last;
    }
    for (const auto& f : m.fragments) {
      if (&f != last_section) {
        joined += f.xml;
        continue;
      }
      // The selected fragment is written up to its closing paragraph, then that paragraph without
      // its w:sectPr; the page-break fragments after it follow unchanged.
      joined.append(f.xml, 0, f.last_p);
      joined += f.plain_last_p;
    }
    if (last_section) {
      joined += last_section->closing_sect;
      // The closing properties become the body's own. The master text resumes at "</w:body>",
      // which drops both the marker and the master's final w:sectPr that lay between them.
      joined.append(text, text.rfind("</w:body>"));
    } else {
      // Otherwise the master continues right after the marker, so its own final w:sectPr ends the
      // body.
      joined.append(text, at + marker.size());
    }
    changed["word/document.xml"] = std::move(joined);
  }
  // Relationship and content-type parts are rewritten only when marked dirty; styles, numbering
  // and notes are rewritten whenever they were loaded.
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
  // Master entries keep their order. A changed entry is erased from `changed` once written, so
  // what remains afterwards is only the parts the master did not have.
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
  // The whole archive is built in memory and then written in one call; `out` is never left
  // half-written by this code.
  write_file_atomically(out, bytes);
}

}  // namespace zorvik::docx
