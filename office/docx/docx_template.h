// Word documents (.docx) as templates of the template language.
//
//   auto tmpl = docx::DocxTemplate::open(path);   // read, prepare and parse once
//   tmpl.render_to_file(context, out_path);       // as many times as needed
//
// Opening first checks the whole package (package_check.h), since every part reaches every
// document; then it reads every part that can hold text (word/document.xml, the headers and
// footers, footnotes and endnotes, and the core properties docProps/core.xml: title,
// subject, keywords, description…) and prepares it for the template language:
//
//  * Tags that the word processor has split over several runs ({{ … }}, {% … %},
//    {# … #}, with proofing marks, bookmarks or revision ids between the pieces) are
//    joined: the whole tag moves into the run where it starts, whose formatting it
//    takes, and the later runs lose their pieces. A tag never spans paragraphs.
//  * Within a paragraph a typed line break (Shift+Enter: <w:br/>, <w:cr/>) is a newline
//    to the language and a typed tab (<w:tab/>) a tab: whitespace control ({%- -%}
//    {{- -}} {#- -#}) takes them out with the blanks beside them as it takes out
//    newlines and blanks in plain text (a no-break space is no blank there), and a tag
//    typed over a break holds a newline where the break was and leaves no break behind.
//  * Inside a tag, typographic quotes (“ ” „ « » ‘ ’ ‚) delimit strings as plain quotes
//    do, a non-breaking space counts as a blank, and XML entities are resolved; inside a
//    quoted string every character stays as typed.
//  * {%p …%}, {%tr …%} and {%tc …%} replace the whole enclosing paragraph, table row or
//    table cell by the plain {% … %} tag, so that "{%tr for s in Итог %}" alone in a row
//    repeats the rows up to "{%tr endfor %}" and "{%p if … %}" keeps or drops whole
//    paragraphs. {%r …%} stands between runs: the text around it in its run stays.
//  * The forms of templates made for other mail-merge tools work as well (tag_forms.h):
//    {#p …#} {#tr …#} {#tc …#} remove their element, {{p x}} and {{r x}} print x as a
//    paragraph or run of its own, {% cellbg c %}, {% colspan n %}, {% hm %} and
//    {% vm %} set the cell's colour, span and merging, {%- … %} and {% … -%} join the
//    text across paragraph ends and, alone in a table row, take the row's place as a
//    row tag does, "{{%tr … %}}" typed with doubled braces is the row tag, and
//    {_{ }_} {_% %_} stand for the literal braces.
//  * Every text element that a tag shortens keeps its leading and trailing blanks.
//  * All other XML reaches the template engine as literal text.
//
// Rendering prints values as document text: & < > are escaped, characters XML 1.0
// forbids are dropped, a line break becomes a Word line break, a tab a Word tab, \a a new
// paragraph with the same paragraph and run properties, and \f a page break standing in
// a paragraph of its own (see break_marks.h). In the core properties values are plain
// text. Paragraph and row tags can leave a table cell without a paragraph or a table
// without rows; rendering repairs both so that word processors open the result without
// complaint, and cell tags that change the number of cells in a row rebuild the table's
// grid (see table_grid.h).
//
// The result is always a plain document (.docx), also from a Word template or a
// macro-enabled file, told by [Content_Types].xml and not by the file name: the main
// part becomes a document and the macros go (see word_package.h).
//
// Failures:
//  * docx::DocumentError (kind "BadDocument"): the file is missing or unreadable, not a
//    zip package, has no word/document.xml or [Content_Types].xml, its main part is no
//    Word document, template or macro-enabled one, or the package is damaged (see
//    package_check.h): an entry name that is no relative part name or that two entries
//    share, or an XML part that is not UTF-8, declares a document type or is not
//    well-formed. The message names the part.
//  * jinja::SyntaxError (kind "TemplateSyntax"): a tag is malformed or not closed in its
//    paragraph or property; the message names the part and quotes the text around the
//    fault, and place() tells the part, the paragraph or the table cell, and the tag as
//    the user wrote it ("основной текст, строка 3: {{ Дата рождения }}", "основной
//    текст, таблица 2, строка 4, ячейка 1: {{% if x %}}").
//  * jinja::RenderError (kind "TemplateRender"): rendering failed, including output over
//    RenderLimits::max_part_bytes or nesting deeper than RenderLimits::max_depth.
//  * FileSystemError when the output cannot be written. The output is written to a
//    temporary file beside it and renamed into place, so a failure never leaves half a
//    document over an existing file.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "office/jinja/value.h"

namespace zorvik::docx {

namespace fs = std::filesystem;

// The file is not a readable .docx document. Kind "BadDocument".
class DocumentError : public Error {
 public:
  explicit DocumentError(const std::string& message,
                         std::source_location where = std::source_location::current())
      : Error("BadDocument", message, where) {}
};

struct RenderLimits {
  std::size_t max_part_bytes = std::size_t{64} << 20;  // rendered size of one XML part
  int max_depth = 100;                                 // nesting of template blocks
};

class DocxTemplate {
 public:
  // Reads and prepares the template. Parts without tags are kept in memory compressed as
  // they are stored and copied into every document without recompression; the file is
  // not read again.
  static DocxTemplate open(const fs::path& path, RenderLimits limits = {});

  DocxTemplate(DocxTemplate&&) noexcept;
  DocxTemplate& operator=(DocxTemplate&&) noexcept;
  ~DocxTemplate();

  // Renders with `context` and writes the document to `out`, replacing it. Changed parts
  // are deflated at a low level; the rest is copied without recompression.
  // Rendering changes nothing in the template: one object may render on several threads.
  void render_to_file(const jinja::Object& context, const fs::path& out) const;
  // The same, but only while no file named `out` exists: false, with nothing written,
  // when one does by the time the document is ready (another program made it).
  bool render_to_new_file(const jinja::Object& context, const fs::path& out) const;
  // The same document as bytes. With `headers_and_footers`, also sets it to the rendered
  // text of the header and footer parts that hold tags (empty when none does), so that a
  // caller can tell whether two documents show the same headers and footers.
  std::string render_to_bytes(const jinja::Object& context,
                              std::string* headers_and_footers = nullptr) const;

  const fs::path& path() const;
  // Whether a header or footer part holds tags, so that documents rendered from the
  // template may show different headers and footers.
  bool headers_hold_tags() const;
  // Names of the parts that hold tags and are rendered; the others are copied.
  std::vector<std::string> templated_parts() const;
  // The names the template's parts read from the context, in order of first use
  // (jinja::Template::undeclared_names over every rendered part).
  std::vector<std::string> undeclared_names() const;
  // The prepared template text of a part (for diagnostics and tests); empty when the
  // part holds no tags.
  const std::string& prepared_source(std::string_view part) const;

 private:
  struct Impl;
  explicit DocxTemplate(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The building blocks, exposed for tests and for other document writers.

// Where text stands in a part, as a user finds it in the document.
struct TextPlace {
  int paragraph = 0;  // 1-based, in the part's order of paragraphs
  // In a table (the innermost one): its 1-based number in the part's order of tables, the
  // row in that table and the cell in that row; 0 outside tables.
  int table = 0, row = 0, cell = 0;
};

// A tag of a prepared part: where it stands in the template text and where and how the
// user wrote it.
struct TagPlace {
  std::size_t begin = 0, end = 0;  // bytes of PreparedPart::source
  TextPlace at;
  std::string written;  // the tag as typed, joined over runs (a typed break as "\n")
};

// The result of preparing one XML part.
struct PreparedPart {
  std::string source;          // template text
  bool has_tags = false;       // false: the part is copied unchanged
  bool needs_repair = false;   // paragraph/row/cell tags: repair_structure() after rendering
  bool cell_tags = false;      // cell tags: fit_table_grids() after rendering
  std::vector<TagPlace> tags;  // in order of `begin`
};

// Prepares the XML text of one part (see above). `part_name` only labels errors.
// Throws jinja::SyntaxError, with its place set, for a tag left open in its paragraph or
// a paragraph, row, cell or run tag outside such an element.
PreparedPart prepare_part(std::string_view xml, std::string_view part_name);

// Appends `text` to `out` as WordprocessingML run text (the emit_value hook).
void append_run_text(std::string& out, std::string_view text);

// Removes tables without rows and rows without cells, and gives every table cell a
// closing paragraph, as WordprocessingML requires.
std::string repair_structure(std::string_view xml);
// False only when repair_structure() would leave `xml` as it is: every table has a row,
// every row a cell, and every cell ends with a closed paragraph. A quick scan, without
// parsing; true when in doubt.
bool structure_needs_repair(std::string_view xml);

}  // namespace zorvik::docx
