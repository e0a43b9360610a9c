/*
 * Turns cell texts into file and folder names that stay within 255 bytes. The cleaners replace
 * rejected characters and then drop XML-forbidden ones, and folder_name() chains cleaning,
 * trimming, point handling and fit_name(). RunFiles keeps the names a run has claimed, per
 * normalised folder: claim() hands out the wanted name or the first free "stem_N.ext", and
 * written() checks the same sets without adding to them.
 */
#include "merge/file_names.h"

#include <algorithm>
#include <array>

#include "base/fs.h"
#include "text/unicode.h"

namespace zorvik::merge {
namespace {

constexpr std::string_view kFileNameRejects = "\r\b\n\t<>:\"?*|\\/";

std::string replace_chars(std::string_view name, std::string_view rejects, char by) {
  std::string out(name);
  for (char& c : out)
    if (rejects.find(c) != std::string_view::npos) c = by;
  return out;
}

}  // namespace

std::string clean_file_name(std::string_view name) {
  return text::without_xml_forbidden(replace_chars(name, kFileNameRejects, '_'));
}

std::string clean_folder_file_name(std::string_view name) {
  return text::without_xml_forbidden(replace_chars(name, "<> :\"?*|\\/", ' '));
}

std::string folder_name(std::string_view value) {
  std::string name(text::trim(clean_file_name(value)));
  // This runs before the trailing points are dropped, so ".." gives "__" instead of an empty name,
  // which would mean no folder.
  if (!name.empty() && name.find_first_not_of('.') == std::string::npos)
    std::fill(name.begin(), name.end(), '_');
  // Windows drops trailing points and blanks; drop them here so the name is the same.
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  if (!name.empty() && portable_name(name) != name) name += '_';
  return fit_name(name, "");
}

std::string first_chars(std::string_view text, std::size_t count) {
  return std::string(text::first_chars(text, count));
}

bool is_blank(std::string_view text) {
  return text::trim(text).empty();
}

std::string fit_name(std::string_view stem, std::string_view suffix) {
  constexpr std::size_t kMaxNameBytes = 255;
  if (stem.size() + suffix.size() <= kMaxNameBytes) return std::string(stem);
  // With the suffix "_1.docx" (7 bytes) and a 300-byte stem, the budget is 248. A suffix of 255
  // bytes or more leaves an empty stem.
  std::size_t budget = kMaxNameBytes > suffix.size() ? kMaxNameBytes - suffix.size() : 0;
  std::size_t end = std::min(budget, stem.size());
  // Step back to the start of a UTF-8 sequence.
  while (end > 0 && end < stem.size() && (static_cast<unsigned char>(stem[end]) & 0xC0) == 0x80)
    --end;
  return std::string(stem.substr(0, end));
}

fs::path RunFiles::claim(const fs::path& wanted) {
  // Normalising here and in written() makes "a/./b.docx" and "a/b.docx" share one folder entry and
  // one name.
  fs::path path = wanted.lexically_normal();
  TextSet& names = written_[path.parent_path()];
  if (names.insert(path_to_utf8(path.filename()))) return path;
  std::string stem = path_to_utf8(path.stem());
  std::string extension = path_to_utf8(path.extension());
  // The loop ends only at a name not yet in the folder's set: with "a.docx" and "a_1.docx" taken,
  // it returns "a_2.docx".
  for (int n = 1;; ++n) {
    std::string suffix = "_" + std::to_string(n) + extension;
    fs::path candidate = path.parent_path() / path_from_utf8(fit_name(stem, suffix) + suffix);
    if (names.insert(path_to_utf8(candidate.filename()))) return candidate;
  }
}

bool RunFiles::written(const fs::path& path) const {
  const fs::path normal = path.lexically_normal();
  // find() rather than operator[], so asking never adds an empty folder entry.
  auto folder = written_.find(normal.parent_path());
  return folder != written_.end() && folder->second.contains(path_to_utf8(normal.filename()));
}

}  // namespace zorvik::merge
