// Names as the course messages list them: {'Пол', 'СНИЛС'}.
#pragma once

#include <string>
#include <vector>

namespace zorvik {

// The names in braces, each in single quotes, separated by ", ", in the given order.
std::string name_set(const std::vector<std::string>& names);

}  // namespace zorvik
