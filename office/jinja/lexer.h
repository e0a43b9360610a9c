// Splits template text into tokens.
//
// Outside tags the text comes out as Text tokens. A tag becomes an opening token
// (PrintOpen for "{{", BlockOpen for "{%"), the tokens of the expression or statement
// inside it, and a Close token. Comments ({# #}) produce nothing, and a raw block
// ({% raw %}...{% endraw %}) produces its content as one Text token.
//
// Whitespace control is applied here: a "-" just inside a tag's opening ("{%-", "{{-",
// "{#-") removes the white space before the tag, one just inside its end ("-%}", "-}}",
// "-#}") removes the white space after it, line breaks included. A "-" right before the
// end of a tag always means this, so "{{ 5 -}}" prints 5.
//
// Inside parentheses, brackets and braces a "}}" or "%}" is not the end of the tag. A
// tag that is not closed, an unterminated string or comment, a character that belongs to
// no token, and an unmatched bracket are SyntaxErrors at their position.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "office/jinja/template.h"

namespace zorvik::jinja {

enum class TokenKind {
  Text,       // text: the template text
  PrintOpen,  // {{
  BlockOpen,  // {%
  Close,      // }} or %}
  Name,       // text: the identifier (keywords too)
  Int,        // int_value, or `text` when `big`
  Float,      // float_value
  String,     // text: the decoded string
  Operator,   // text: the operator or bracket
  End,        // end of the template
};

struct Token {
  TokenKind kind = TokenKind::End;
  Position position;
  std::string text;
  std::int64_t int_value = 0;
  bool big = false;  // Int: beyond 64 bits; `text` holds its decimal digits
  double float_value = 0;
};

std::vector<Token> tokenize(std::string_view source);

}  // namespace zorvik::jinja
