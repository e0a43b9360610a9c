// Word templates and macro-enabled files as the source of plain documents.
//
// A template (.dotx), a macro-enabled document (.docm) and a macro-enabled template
// (.dotm) differ from a document (.docx) in the content type of their main part, and the
// macro-enabled ones carry a macro project. A rendered document is always a plain
// document, whatever its template was: plain_document_changes() reads the package's
// [Content_Types].xml (the file name does not count) and says which parts to leave out
// and which to write anew so that the result is one:
//
//  * the main part's content type becomes the document type;
//  * the macro project (vbaProject.bin), its data (vbaData.xml) and the key and toolbar
//    customisations that call macros go, with their relationships and content types;
//  * an attached template outside the package (w:attachedTemplate in the settings) goes.
//
// A document needs no change, and only [Content_Types].xml is read for it, unless it
// carries a macro project anyway: that goes too.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "office/zip/zip_archive.h"

namespace zorvik::docx {

struct PackageChanges {
  std::vector<std::string> dropped;                           // parts left out
  std::vector<std::pair<std::string, std::string>> replaced;  // part name, its new text
  bool empty() const { return dropped.empty() && replaced.empty(); }
};

// The changes that make the package in `zip` a plain document; `shown` names it in errors.
// Throws DocumentError when the package has no [Content_Types].xml or its main part
// (word/document.xml) is neither a Word document, nor a template, nor a macro-enabled one.
PackageChanges plain_document_changes(const ZipReader& zip, std::string_view shown);

}  // namespace zorvik::docx
