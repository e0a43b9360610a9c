// Text as the writers put it into XML parts: entities where XML needs them, and a test for
// the plain text (nearly all) that needs nothing more.
#pragma once

#include <string>
#include <string_view>

namespace zorvik::xlsx {

// `text` with &, <, > and " as entities (a carriage return as &#13;, which would otherwise
// read back as a line feed), appended to `out`.
void append_xml_escaped(std::string& out, std::string_view text);

// Appends `text` with the entities it needs, in one pass, when it is plain: valid UTF-8
// with no control character but tab and line feed, no U+FFFE/U+FFFF and nothing that may
// read as an _xHHHH_ escape. Otherwise appends nothing and returns false (the caller then
// escapes what XML cannot hold first).
bool append_plain_text(std::string& out, std::string_view text);

}  // namespace zorvik::xlsx
