// The package plumbing of document composition: part names and relationship targets,
// relationships parts, [Content_Types].xml, and XML parts read and written with pugixml.
//
// Failures: docx::DocumentError (kind "BadDocument") when a part is not well-formed XML,
// not UTF-8, holds a character XML forbids or declares a document type.
#pragma once

#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "office/zip/zip_archive.h"

namespace zorvik::docx::composing {

inline constexpr std::string_view kRelationshipNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr std::string_view kTypeBase =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
inline constexpr std::string_view kPackageRelsNs =
    "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr std::string_view kWordNs =
    "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

struct StringWriter : pugi::xml_writer {
  std::string* out;
  explicit StringWriter(std::string* s) : out(s) {}
  void write(const void* data, size_t size) override {
    out->append(static_cast<const char*>(data), size);
  }
};

// The part's XML text, without indentation.
std::string serialize(const pugi::xml_document& doc);
std::string serialize(pugi::xml_node node);
// Parses `text` into `doc`, refusing what check_xml_part() refuses but for entity
// references (an undefined one is kept as text); `what` names the part in the error.
void load(pugi::xml_document& doc, const std::string& text, const std::string& what);

// "word/media/a.png" → "word/media", "a.png", "png" (lower case), "word/media/_rels/a.png.rels".
std::string dir_of(std::string_view part);
std::string file_of(std::string_view part);
std::string extension_of(std::string_view part);
std::string rels_of(std::string_view part);
// The part a relationship of a part in folder `dir` points to.
std::string resolve(const std::string& dir, std::string_view target);
// `part` as a relationship target seen from folder `dir`.
std::string relative(const std::string& dir, const std::string& part);
// The last segment of a relationship type: "image", "header", "numbering"…
std::string type_tail(std::string_view type);

struct Rel {
  std::string type, target;
  bool external = false;
};

// The relationships of `part` by id; empty when it has none.
std::unordered_map<std::string, Rel> read_rels(const ZipReader& zip, const std::string& part);

// A relationships part of the composed document.
struct RelsPart {
  std::string name;
  pugi::xml_document doc;
  std::unordered_set<std::string> ids;
  long next = 1;
  bool dirty = false;

  // Starts from the part's text, or from an empty part when there is none.
  void init(const std::string& rels_name, const std::optional<std::string>& text);
  // Adds a relationship under a fresh id and returns the id.
  std::string add(const std::string& type, const std::string& target, bool external);
};

// [Content_Types].xml of a package.
struct ContentTypes {
  pugi::xml_document doc;
  std::unordered_map<std::string, std::string> defaults;   // extension -> type
  std::unordered_map<std::string, std::string> overrides;  // "/part" -> type
  bool dirty = false;

  // `what` names the part in errors.
  void init(const std::string& text, const std::string& what = "[Content_Types].xml");
  std::string type_of(const std::string& part) const;
  // Declares `part` with `type`, by extension where that suffices.
  void declare(const std::string& part, const std::string& type);
};

// The largest numeric value of `attribute` on `element`s below `root`.
long max_attribute(pugi::xml_node root, const char* element, const char* attribute);

// Adds to `to` the namespace declarations of `from` that it lacks, and the ignorable
// prefixes.
void merge_namespaces(pugi::xml_node to, pugi::xml_node from);

// The prefix (with its colon) bound to the relationships namespace on `root`.
std::string rel_prefix(pugi::xml_node root);

}  // namespace zorvik::docx::composing
