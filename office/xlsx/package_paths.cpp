/*
 * Implements the part-name helpers: ASCII case-insensitive comparison, the folder of a part, and
 * resolving a relationship target into a package path without leading slash, dot pieces or empty
 * pieces.
 */
#include "office/xlsx/package_paths.h"

#include <vector>

namespace zorvik::xlsx {

bool ascii_iequals(std::string_view a, std::string_view b) {
  // Only A–Z are folded, so any other byte, UTF-8 included, must match exactly.
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

std::string folder_of(std::string_view part) {
  std::size_t slash = part.rfind('/');
  // "xl/worksheets/sheet1.xml" gives "xl/worksheets/"; a name with no slash gives "".
  return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

std::string resolve_target(std::string_view base_folder, std::string_view target) {
  // A leading '/' discards the base folder.
  std::string joined = !target.empty() && target[0] == '/'
                           ? std::string(target.substr(1))
                           : std::string(base_folder) + std::string(target);
  std::vector<std::string_view> parts;
  std::string_view rest = joined;
  while (!rest.empty()) {
    std::size_t slash = rest.find('/');
    std::string_view piece = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (piece.empty() || piece == ".") continue;
    if (piece == "..") {
      // A ".." at the root is dropped: base "xl/" with "../../a" gives "a", and base
      // "xl/worksheets/" with "../sharedStrings.xml" gives "xl/sharedStrings.xml".
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(piece);
  }
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out.push_back('/');
    out.append(parts[i]);
  }
  return out;
}

}  // namespace zorvik::xlsx
