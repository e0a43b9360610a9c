/*
 * Keeps named course parameters in insertion order, one entry per name, found by linear search.
 */
#include "course/course_description.h"

#include <algorithm>

namespace zorvik {

// Duplicates collapse: {a,1},{b,2},{a,3} keeps a first with value 3, then b.
CourseDescription::CourseDescription(std::vector<Entry> entries) {
  for (auto& [name, value] : entries) set(name, std::move(value));
}

void CourseDescription::set(std::string_view name, std::string value) {
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [&](const Entry& entry) { return entry.first == name; });
  if (it != entries_.end())
    it->second = std::move(value);
  else
    entries_.emplace_back(std::string(name), std::move(value));
}

// The view points into the stored entry, so it may dangle after the next set.
std::optional<std::string_view> CourseDescription::get(std::string_view name) const {
  for (const auto& [entry_name, value] : entries_)
    if (entry_name == name) return std::string_view(value);
  return std::nullopt;
}

}  // namespace zorvik
