// File and folder names of the mail merge, built from cell texts.
//
// Each output mode cleans names by its own character set. Every name is also kept
// within the file system's 255-byte limit for one name (UTF-8 Cyrillic takes two bytes
// a letter), cut at a character boundary, and a run never replaces a file it wrote
// itself earlier (RunFiles).
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "base/text_set.h"

namespace zorvik::merge {

namespace fs = std::filesystem;

// Every cleaner below also drops the characters XML forbids (NUL and the other control
// characters, see text::without_xml_forbidden), so that no name is ever cut short at a NUL.

// Per-row, single-value and PDF-only names: CR, backspace, LF, tab, < > : " ? * | \ /
// each become "_"; nothing else changes, nothing is trimmed.
std::string clean_file_name(std::string_view name);

// File names in folders: < > blank : " ? * | \ / each become a blank.
std::string clean_folder_file_name(std::string_view name);

// A folder named after a level value: the characters of clean_file_name() become "_",
// white space is trimmed at both ends, then trailing points (which Windows drops). Names
// that would leave the result folder or that Windows reserves are neutralised: a name made only of
// points has each point replaced by "_", and a device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9,
// with any extension) gets a trailing "_". An empty result means "no folder": the rows stay in the
// parent.
std::string folder_name(std::string_view value);

// The first `count` characters (code points) of `text`.
std::string first_chars(std::string_view text, std::size_t count);

// Whether `text` holds nothing but white space (or nothing at all).
bool is_blank(std::string_view text);

// `stem` cut at a character boundary so that stem + `suffix` takes at most 255 bytes.
std::string fit_name(std::string_view stem, std::string_view suffix);

// The files one run writes. claim() returns the path to write for the wanted one: the
// wanted path itself, or, when this run already wrote a file there, the first free
// "stem_N.ext" (N = 1, 2, …).
class RunFiles {
 public:
  fs::path claim(const fs::path& wanted);
  bool written(const fs::path& path) const;

 private:
  // By folder, the names (UTF-8) of the files written there: a run writes thousands of
  // files into a few folders, and keeps every name to the end.
  std::map<fs::path, TextSet> written_;
};

}  // namespace zorvik::merge
