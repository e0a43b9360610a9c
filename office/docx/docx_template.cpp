/*
 * Turns a Word package into a reusable template. open() checks the whole zip once, applies the
 * plain-document changes, and sorts every remaining entry into one of three forms: parsed as a
 * template, replaced by fixed new text, or kept as its raw stored bytes. Impl::render walks these
 * parts in archive order. It first renders the templated ones into side buffers and post-processes
 * them, then streams every entry into an in-memory zip. The three public render methods all go
 * through Impl::render and differ only in how the bytes leave; the query methods only read the
 * parts.
 */
#include "office/docx/docx_template.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <pugixml.hpp>
#include <unordered_map>

#include "base/fs.h"
#include "office/docx/break_marks.h"
#include "office/docx/core_properties.h"
#include "office/docx/package_check.h"
#include "office/docx/table_grid.h"
#include "office/docx/template_place.h"
#include "office/docx/word_package.h"
#include "office/jinja/template.h"
#include "office/zip/zip_archive.h"
#include "office/zip/zip_stream.h"

namespace zorvik::docx {

namespace {

// Matches by prefix only. The parts it is asked about are templated ones, which come from
// is_text_part or are the core properties, so the looser test is enough here.
bool is_header_or_footer(std::string_view name) {
  return name.starts_with("word/header") || name.starts_with("word/footer");
}

// Parts that can hold text the user types.
bool is_text_part(std::string_view name) {
  // Accepts the stem, then only digits, then ".xml". For example "word/header12.xml" passes and
  // "word/headerA.xml" fails. Zero digits are allowed too, so "word/header.xml" passes.
  auto numbered = [&](std::string_view stem) {
    if (name.substr(0, stem.size()) != stem || name.size() < stem.size() + 4) return false;
    if (name.substr(name.size() - 4) != ".xml") return false;
    for (char c : name.substr(stem.size(), name.size() - stem.size() - 4))
      if (c < '0' || c > '9') return false;
    return true;
  };
  return name == "word/document.xml" || name == "word/footnotes.xml" ||
         name == "word/endnotes.xml" || numbered("word/header") || numbered("word/footer");
}

// The text around 1-based `pos` of the prepared source with its markup left out, so a
// user can find the place in the document.
std::string text_near(std::string_view source, jinja::Position pos) {
  std::size_t offset = 0;
  // Advances to the start of the 1-based line by counting newlines.
  for (int line = 1; line < pos.line && offset < source.size(); ++offset)
    if (source[offset] == '\n') ++line;
  // Columns count code points, not bytes: each step also skips UTF-8 continuation bytes
  // (10xxxxxx). On a line starting "ФИ", column 3 lands 4 bytes in.
  for (int column = 1; column < pos.column && offset < source.size(); ++column) {
    ++offset;
    while (offset < source.size() && (static_cast<unsigned char>(source[offset]) & 0xC0) == 0x80)
      ++offset;
  }
  // The window is taken in raw XML bytes, 400 before and 200 after, because markup is stripped
  // only afterwards and usually takes most of them.
  std::size_t from = offset > 400 ? offset - 400 : 0;
  std::size_t to = std::min(source.size(), offset + 200);
  // Drops everything from '<' to '>'. Entities stay as written.
  auto strip = [](std::string_view xml) {
    std::string text;
    bool in_tag = false;
    for (char c : xml) {
      if (c == '<')
        in_tag = true;
      else if (c == '>')
        in_tag = false;
      else if (!in_tag)
        text += c;
    }
    return text;
  };
  std::string before = strip(source.substr(from, offset - from));
  std::string after = strip(source.substr(offset, to - offset));
  // Keeps at most the last `keep` bytes, moving the start forward off continuation bytes so no
  // character is split. The result can be a little shorter than `keep`.
  auto cut_front = [](std::string s, std::size_t keep) {
    if (s.size() <= keep) return s;
    std::size_t at = s.size() - keep;
    while (at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) ++at;
    return s.substr(at);
  };
  // Cuts at `keep` bytes, moving back while on a continuation byte so a multibyte character is
  // left out whole rather than split.
  auto cut_back = [](std::string s, std::size_t keep) {
    if (s.size() <= keep) return s;
    std::size_t at = keep;
    while (at > 0 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) --at;
    return s.substr(0, at);
  };
  // Up to 60 bytes of text on each side, joined with no mark at the fault itself.
  return cut_front(before, 60) + cut_back(after, 60);
}

// One archive entry in exactly one form: templated (tmpl and rendered source), rewritten (source
// written as is), or neither (raw, copied as stored).
struct Part {
  std::string name;
  bool templated = false;
  bool needs_repair = false;
  bool cell_tags = false;   // fit_table_grids() after rendering
  bool properties = false;  // plain text values, no run markup
  bool rewritten = false;   // `source` is the part's fixed new text
  std::string source;
  std::vector<TagPlace> tags;  // where the tags of `source` stand, for the places of faults
  // Engaged only when the part holds tags.
  std::optional<jinja::Template> tmpl;
  RawEntry raw;  // the entry as stored in the template, for parts copied unchanged
};

}  // namespace

// Filled by open() and only read afterwards. render() is const and keeps its work in locals, which
// is what lets one template render on several threads.
struct DocxTemplate::Impl {
  fs::path path;
  RenderLimits limits;
  std::vector<Part> parts;    // every entry, in archive order
  // Summed in open() and used only to reserve the output buffer. Rendered parts may grow past it.
  std::size_t size_hint = 0;  // room for one rendered document

  std::string render(const jinja::Object& context,
                     std::string* headers_and_footers = nullptr) const;
};

DocxTemplate::DocxTemplate(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
DocxTemplate::DocxTemplate(DocxTemplate&&) noexcept = default;
DocxTemplate& DocxTemplate::operator=(DocxTemplate&&) noexcept = default;
DocxTemplate::~DocxTemplate() = default;

DocxTemplate DocxTemplate::open(const fs::path& path, RenderLimits limits) {
  auto impl = std::make_unique<Impl>();
  impl->path = path;
  impl->limits = limits;
  const std::string shown = path_to_utf8(path);
  std::unique_ptr<ZipReader> zip;
  // Any failure to open the zip is reported as a bad document, keeping the reader's message.
  try {
    zip = std::make_unique<ZipReader>(path);
  } catch (const Error& e) {
    throw DocumentError(fmt::format("'{}' is not a .docx document: {}", shown, e.what()));
  }
  if (!zip->contains("word/document.xml"))
    throw DocumentError(fmt::format("'{}' is not a .docx document: no word/document.xml", shown));
  // Every part reaches every document: a damaged one is refused here, once. The XML
  // parts checked are not read again.
  std::unordered_map<std::string, std::string> xml_parts = check_package(*zip, shown);
  PackageChanges changes = plain_document_changes(*zip, shown);
  // Parts keep the archive's order, and render() writes them in that order.
  for (const std::string& name : zip->names()) {
    // Dropped entries get no Part at all, so they are absent from every rendered document.
    if (std::find(changes.dropped.begin(), changes.dropped.end(), name) != changes.dropped.end())
      continue;
    Part part;
    part.name = name;
    auto replaced = std::find_if(changes.replaced.begin(), changes.replaced.end(),
                                 [&](const auto& r) { return r.first == name; });
    // A replaced entry is written as given and never templated, even when it is a text part.
    if (replaced != changes.replaced.end()) {
      part.rewritten = true;
      part.source = std::move(replaced->second);
    } else if (is_text_part(name) || name == kCorePropertiesPart) {
      const bool properties = name == kCorePropertiesPart;
      auto checked = xml_parts.find(name);
      // Every text part must have come through check_package; one that did not is treated as
      // damaged.
      if (checked == xml_parts.end())
        throw DocumentError(fmt::format("'{}' is damaged: part {} cannot be read", shown, name));
      // Moved out and erased so that the text is not kept twice while the part is prepared.
      const std::string xml = std::move(checked->second);
      xml_parts.erase(checked);
      // prepare_part() sets the place of its errors.
      PreparedPart prepared = properties ? prepare_properties(xml, name) : prepare_part(xml, name);
      // A part without tags falls through and is copied raw like any other entry.
      if (prepared.has_tags) {
        try {
          part.tmpl = jinja::Template::parse(prepared.source);
        } catch (const jinja::SyntaxError& e) {
          // The rethrown error keeps the engine's position and unknown name, adds the part name
          // and the text near the fault, and sets the user-facing place.
          jinja::SyntaxError error(fmt::format("{}: {}; near «{}»", name, e.what(),
                                               text_near(prepared.source, e.position())),
                                   e.position());
          error.set_unknown_name(e.unknown_name());
          error.set_place(place_in(prepared, name, e.position(), e.unknown_name()));
          throw error;
        }
        part.templated = true;
        part.needs_repair = prepared.needs_repair;
        part.cell_tags = prepared.cell_tags;
        part.properties = properties;
        part.source = std::move(prepared.source);
        part.tags = std::move(prepared.tags);
      }
    }
    // Reached by untagged text parts and by every non-text entry alike.
    if (!part.templated && !part.rewritten) {
      // Kept in memory as stored, so that every document copies it without touching
      // the template file again.
      try {
        part.raw = zip->read_raw(name);
      } catch (const PackageError& e) {
        throw DocumentError(fmt::format("'{}' is damaged: {}", shown, e.what()));
      }
    }
    // Stored bytes plus template text, the name twice (a zip keeps it in the local header and the
    // central directory), and 128 bytes of allowance for the fixed headers.
    impl->size_hint += part.raw.data.size() + part.source.size() + 2 * name.size() + 128;
    impl->parts.push_back(std::move(part));
  }
  return DocxTemplate(std::move(impl));
}

std::string DocxTemplate::Impl::render(const jinja::Object& context,
                                       std::string* headers_and_footers) const {
  jinja::RenderOptions options;
  options.max_output_bytes = limits.max_part_bytes;
  options.max_depth = limits.max_depth;
  // Document parts print values as run text; the core properties print them as plain XML text,
  // with no run markup.
  options.emit_value = append_run_text;
  jinja::RenderOptions property_options = options;
  property_options.emit_value = append_xml_text;
  // Render everything first: a template failure must not leave even a temporary file.
  std::vector<std::string> rendered(parts.size());
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const Part& part = parts[i];
    if (!part.templated) continue;
    std::string& out = rendered[i];
    // Reserves a quarter more than the source, e.g. 10000 bytes for an 8000-byte part.
    out.reserve(part.source.size() + part.source.size() / 4);
    try {
      part.tmpl->render_to(out, context, part.properties ? property_options : options);
    } catch (const jinja::RenderError& e) {
      // Told by the paragraph or cell and the tag, not by a line and column of the XML.
      throw jinja::RenderError::placed(e.reason(), e.position(),
                                       place_in(part.source, part.tags, part.name, e.position()));
    }
    // Properties skip all post-processing and never count as headers or footers.
    if (part.properties) continue;
    // Break marks are turned into markup first, so that the structure repair and grid fitting see
    // the finished paragraphs. The repair runs only for parts with paragraph, row or cell tags and
    // only when the quick scan cannot rule it out.
    if (has_break_marks(out)) out = resolve_break_marks(out);
    if (part.needs_repair && structure_needs_repair(out)) out = repair_structure(out);
    if (part.cell_tags) out = fit_table_grids(out);
    // Appends "name\0text\0" for each templated header or footer, in archive order.
    if (headers_and_footers && is_header_or_footer(part.name)) {
      *headers_and_footers += part.name;
      headers_and_footers->push_back('\0');
      *headers_and_footers += out;
      headers_and_footers->push_back('\0');
    }
  }
  std::string bytes;
  bytes.reserve(size_hint);
  ZipStreamWriter writer(bytes);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // Rendered and rewritten parts are deflated at level 1. All others are copied in their stored,
    // compressed form.
    if (parts[i].templated)
      writer.add(parts[i].name, rendered[i], 1);
    else if (parts[i].rewritten)
      writer.add(parts[i].name, parts[i].source, 1);
    else
      writer.add_raw(parts[i].raw);
  }
  // Completes the archive; `bytes` is a whole zip only after this.
  writer.finish();
  return bytes;
}

void DocxTemplate::render_to_file(const jinja::Object& context, const fs::path& out) const {
  // The whole document is built first, then written with one write into a temporary
  // file that replaces `out`.
  write_file_atomically(out, impl_->render(context));
}

bool DocxTemplate::render_to_new_file(const jinja::Object& context, const fs::path& out) const {
  // Nothing reaches `out` unless commit_if_new() finds no file there.
  return write_file_pending(out, impl_->render(context)).commit_if_new();
}

std::string DocxTemplate::render_to_bytes(const jinja::Object& context,
                                          std::string* headers_and_footers) const {
  // render() only appends, so the buffer is cleared to hold this document's parts alone.
  if (headers_and_footers) headers_and_footers->clear();
  return impl_->render(context, headers_and_footers);
}

const fs::path& DocxTemplate::path() const {
  return impl_->path;
}

// True when at least one header or footer part was templated, i.e. held tags at open().
bool DocxTemplate::headers_hold_tags() const {
  for (const auto& part : impl_->parts)
    if (part.templated && is_header_or_footer(part.name)) return true;
  return false;
}

std::vector<std::string> DocxTemplate::templated_parts() const {
  std::vector<std::string> names;
  for (const auto& part : impl_->parts)
    if (part.templated) names.push_back(part.name);
  return names;
}

// Names are collected in archive order of parts, keeping the first occurrence. The check is a
// linear search per name, which is quadratic only in the number of distinct names.
std::vector<std::string> DocxTemplate::undeclared_names() const {
  std::vector<std::string> names;
  for (const auto& part : impl_->parts) {
    if (!part.tmpl) continue;
    for (std::string& name : part.tmpl->undeclared_names()) {
      if (std::find(names.begin(), names.end(), name) == names.end())
        names.push_back(std::move(name));
    }
  }
  return names;
}

const std::string& DocxTemplate::prepared_source(std::string_view name) const {
  // A static empty string, so the returned reference stays valid. Rewritten and raw parts also get
  // it, because only templated parts match.
  static const std::string kNone;
  for (const auto& part : impl_->parts)
    if (part.name == name && part.templated) return part.source;
  return kNone;
}

}  // namespace zorvik::docx
