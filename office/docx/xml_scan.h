// A minimal, fast scanner of XML text into tags and text, for rewriting WordprocessingML
// as text. It does not validate: callers check well-formedness with a real parser first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik::docx::xml {

struct Token {
  enum Kind : std::uint8_t { Text, Open, Close, Empty, Other };
  Kind kind;
  std::uint32_t begin;  // offsets into the scanned text, [begin, end)
  std::uint32_t end;
  std::string_view name;  // qualified name of Open, Close and Empty tags
};

std::vector<Token> scan(std::string_view xml);

// Resolves the five predefined entities and character references of XML text.
// `offsets`, when given, receives for every output byte the offset of the input byte it
// came from, plus one entry for the end.
std::string unescape(std::string_view text, std::vector<std::uint32_t>* offsets = nullptr);

// Finds attribute `name` in a start tag and sets `value` to its raw text.
bool attribute(std::string_view tag, std::string_view name, std::string_view& value);

}  // namespace zorvik::docx::xml
