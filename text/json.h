// JSON text written straight into a buffer, for output too large to build as a document
// tree first.
#pragma once

#include <string>
#include <string_view>

namespace zorvik::text {

// Appends `value` as a JSON string literal: quotes, \" \\ \b \f \n \r \t, other control
// characters as \u00XX; everything else as it is (UTF-8 stays UTF-8). Bytes that are not
// UTF-8 become U+FFFD, so the output is always valid JSON.
void append_json_string(std::string& out, std::string_view value);

}  // namespace zorvik::text
