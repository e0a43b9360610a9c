// One document made of a template's copies, one per row, each on its own pages.
//
//   join_copies(tmpl, contexts, out, [&] { progress(); });
//
// Every copy is the template rendered with one context and followed by a paragraph
// holding only a page break (the last copy too), so the next copy starts on a new page
// and the document ends with a page break. The first copy is the master: its page
// settings, headers and footers are the document's (see docx::DocxComposer). When the
// template's headers or footers hold tags, a copy whose headers and footers render
// otherwise than the first copy's is a section of its own, showing its own headers and
// footers, as a word processor's merge into a new document makes it; the page break
// before it is then the section break, and the last one stays in the last copy's
// section. The other copies go on under the first copy's headers and footers, so that a
// header holding one value for all rows costs no section.
//
// The copies are rendered on a second thread while this one joins them as they come,
// in the order of `contexts`; none of them is written to disk.
#pragma once

#include <filesystem>
#include <functional>
#include <vector>

#include "office/docx/docx_template.h"
#include "office/jinja/value.h"

namespace zorvik::merge {

namespace fs = std::filesystem;

// Joins the copies of `tmpl` for `contexts` (at least one) and saves the document as
// `out`, replacing it. `joined` is called on this thread after each copy has been
// joined. Throws what rendering (jinja::RenderError), joining (docx::DocumentError) or
// saving (FileSystemError) throws; nothing is written at `out` then.
void join_copies(const docx::DocxTemplate& tmpl, const std::vector<jinja::Object>& contexts,
                 const fs::path& out, const std::function<void()>& joined);

}  // namespace zorvik::merge
