// Joining whole .docx documents into one.
//
//   docx::DocxComposer composer(first);   // the master: page settings, headers, footers
//   composer.append_page_break();
//   composer.append(second);              // its body, styles, lists, pictures, notes
//   composer.save(out);
//
// append() brings along what the appended body uses: styles the master lacks, matched by
// type and name as word processors match them, not by id (a style of a name the master
// has takes the master's style and definition; one whose id the master gives a style of
// another name is brought under a new id, and everything that refers to it follows),
// lists (each appended document keeps its own numbering, restarting where it did;
// paragraphs numbered through their style are given the appended document's own copy of
// the style's list, so such lists restart in every copy too), pictures and other parts
// with their relationships (identical pictures are stored once), hyperlinks, footnotes
// and endnotes. Every id that must be unique in a document is renumbered: relationship
// ids, list ids, bookmark ids, drawing ids, note ids, part names. Comments are not
// carried over.
//
// Sections: a document of one section joins the section the composition ends in, under
// the master's final page settings, headers and footers, unless it is appended with
// Sections::Own. A document of several sections, and one of a single section appended
// with Sections::Own, keeps them all, each with its own page settings, headers, footers
// and start type (continuous stays continuous): the content before it first ends in a
// section of the master's final properties, and what is appended after it starts another
// such section. Such a section that starts after a page break appended just before it
// starts the page itself and the break is left out; otherwise it goes on where the
// content before it ends. A section shows no header or footer of the section before it
// that its own document did not give it. Page breaks appended last, after such a
// document, stay in its last section. Headers and footers of equal content (and equal
// relationships) are stored once.
//
// Documents can come from files or from memory, so that documents rendered only to be
// joined never touch the disk. Each append() parses only the appended document; the body grows as a
// list of serialised fragments, so composing n documents takes time linear in their total size.
//
// Failures: docx::DocumentError (kind "BadDocument") when a document is missing, not a
// .docx or damaged (package_check.h): the master, whose parts are copied, is checked
// whole; of an appended document the entry names and every part taken in; FileSystemError when
// saving fails (save() writes a temporary file beside the target and renames it into place).
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "office/docx/docx_template.h"
#include "office/zip/zip_archive.h"

namespace zorvik::docx {

class DocxComposer {
 public:
  // How the sections of an appended document join the composition (see above).
  enum class Sections {
    Join,  // a single section joins the one the composition ends in
    Own,   // a single section stays a section of its own, with its headers and footers
  };

  explicit DocxComposer(const fs::path& first);
  // The master held in memory (a whole .docx file's bytes); `shown` names it in errors.
  DocxComposer(std::string first, const std::string& shown);
  ~DocxComposer();
  DocxComposer(const DocxComposer&) = delete;
  DocxComposer& operator=(const DocxComposer&) = delete;

  // Appends a paragraph holding only a page break.
  void append_page_break();
  // Appends the whole body of the document at `path`.
  void append(const fs::path& path, Sections sections = Sections::Join);
  // The same for a document held in memory.
  void append(std::string document, const std::string& shown, Sections sections = Sections::Join);
  // Writes the composed document to `out`, replacing it. May be called more than once.
  void save(const fs::path& out) const;

  // Documents appended so far.
  std::size_t appended_count() const;

 private:
  void start(std::unique_ptr<ZipReader> zip, const std::string& shown);
  void append(std::unique_ptr<ZipReader> zip, const std::string& shown, Sections sections);

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zorvik::docx
