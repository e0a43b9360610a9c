// UTF-8 text as the template language sees it: a sequence of code points.
//
// Lengths, indexes and slices count code points. A byte that does not start a valid
// UTF-8 sequence counts as one code point of its own and is kept as it is when text is
// cut or copied, so malformed input never fails or loses bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik::jinja::unicode {

// The code point starting at byte `i` of `s`; advances `i` past it. An invalid byte
// yields U+FFFD and advances by one.
char32_t next(std::string_view s, std::size_t& i);

// Appends `c` encoded as UTF-8.
void append(std::string& out, char32_t c);

// The number of code points in `s`.
std::size_t length(std::string_view s);

// Byte offsets of the code point boundaries of `s`: size length(s) + 1, from 0 to s.size().
std::vector<std::size_t> boundaries(std::string_view s);

// Full Unicode case mappings (locale-independent): "ß" upper is "SS".
std::string to_upper(std::string_view s);
std::string to_lower(std::string_view s);

// White space as str.isspace() knows it: ASCII blanks, NBSP, the Unicode space separators,
// line and paragraph separators.
bool is_space(char32_t c);
// A word character: any letter, any number, a combining mark or "_".
bool is_word(char32_t c);
// Identifiers: a letter or "_", then letters, digits, combining marks or "_".
bool is_identifier_start(char32_t c);
bool is_identifier_part(char32_t c);

// Character classes as Python's str methods know them (isupper, isdigit, …), by the
// Unicode properties: Uppercase, Lowercase, a titlecase letter (Lt), and the numeric types
// Decimal or Digit; any. isalpha and isdecimal are text::is_letter and text::is_digit.
bool is_upper(char32_t c);
bool is_lower(char32_t c);
bool is_title(char32_t c);
bool is_cased(char32_t c);
bool is_digit(char32_t c);
bool is_numeric(char32_t c);

// Python's str.swapcase(), str.title() (a letter after a cased character in lower case,
// any other in title case: "o'neil" is "O'Neil"), str.capitalize() (the first character
// in title case, the rest in lower case) and str.casefold(), with full case mappings
// ("ß" folds to "ss", capitalizes to "Ss") and a capital sigma lowered as final at the
// end of a word.
std::string swap_case(std::string_view s);
std::string title_case(std::string_view s);
std::string capitalize(std::string_view s);
std::string case_fold(std::string_view s);

// `s` without the characters of `chars` (white space when null) at its start and/or its
// end, as str.strip(), lstrip() and rstrip() take them off.
std::string_view strip(std::string_view s, const std::string* chars, bool start, bool end);

// The lines of `s` as str.splitlines() gives them: broken at \n, \r, \r\n, \v, \f,
// \x1c-\x1e, U+0085, U+2028 and U+2029, with the breaks kept at their ends when
// `keep_ends`.
std::vector<std::string_view> lines(std::string_view s, bool keep_ends);

}  // namespace zorvik::jinja::unicode
