// Names of parts inside a workbook package, shared by the reader and the patcher.
#pragma once

#include <string>
#include <string_view>

namespace zorvik::xlsx {

inline bool ends_with(std::string_view text, std::string_view tail) {
  return text.ends_with(tail);
}

// Equal ignoring the case of ASCII letters (part names in packages are ASCII).
bool ascii_iequals(std::string_view a, std::string_view b);

// Folder part of a zip entry name, with its trailing '/'; empty at the top.
std::string folder_of(std::string_view part);

// A relationship target resolved against the folder of its source part: "/" starts from
// the package root, "." and ".." are followed, and the result has no leading '/'.
std::string resolve_target(std::string_view base_folder, std::string_view target);

}  // namespace zorvik::xlsx
