// The soundness of a .docx package, checked once when it is opened.
//
// Everything a rendered or composed document takes from its sources reaches a word
// processor, which may refuse the whole document over one bad part. So a package is
// refused when:
//
//  * an entry name is not a relative part name: empty, starting with '/', holding a
//    backslash, a NUL or a drive letter ("C:"), an empty, "." or ".." segment, or bytes
//    that are not UTF-8 (a directory entry, "word/", is allowed its final slash);
//  * two entries have the same name, letter case aside (part names are compared without
//    regard to case);
//  * an XML part (a name ending in .xml or .rels, or a content type that is XML) is not
//    UTF-8, holds a character XML 1.0 forbids, declares a document type (<!DOCTYPE …>,
//    which Word documents may not have), refers to an entity XML does not predefine, or
//    is not well-formed.
//
// Other parts (pictures, fonts, embedded files) are binary and are not looked into.
//
// Failures: docx::DocumentError (kind "BadDocument") naming the package and the part.
#pragma once

#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <unordered_map>

#include "office/zip/zip_archive.h"

namespace zorvik::docx {

// Checks the names of the entries of `zip`; `shown` names the package in errors.
void check_part_names(const ZipReader& zip, std::string_view shown);

// Checks the whole package: its names and every XML part. Returns the inflated text of
// every XML part by name, so that a caller need not read them again.
std::unordered_map<std::string, std::string> check_package(const ZipReader& zip,
                                                           std::string_view shown);

// Checks the text of XML part `part`: its characters, its document type, its entity
// references and its structure (parsed once, without building more than a minimal tree).
void check_xml_part(std::string_view text, std::string_view part, std::string_view shown);

// Checks that `text` is UTF-8 holding only characters XML 1.0 allows (a UTF-8 byte order
// mark may lead); `what` names the part in errors.
void check_xml_characters(std::string_view text, std::string_view what);

// Refuses `doc`, parsed with pugi::parse_doctype, when it declares a document type.
void check_no_doctype(const pugi::xml_document& doc, std::string_view what);

// True for a name ending in .xml or .rels (any case), or a content type that is XML
// ("application/xml", "text/xml", or one ending in "+xml").
bool is_xml_part(std::string_view name, std::string_view content_type);

}  // namespace zorvik::docx
