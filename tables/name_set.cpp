/*
 * Joins the names, each in single quotes, with ", " inside braces; no names give {}.
 */
#include "tables/name_set.h"

namespace zorvik {

std::string name_set(const std::vector<std::string>& names) {
  std::string out = "{";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    out += "'" + names[i] + "'";
  }
  return out + "}";
}

}  // namespace zorvik
