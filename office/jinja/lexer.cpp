/*
 * Turns template source into a flat vector of tokens with one Lexer that walks the source by a
 * byte offset `i_` and keeps a line and column position `pos_`. Both move only through advance_to,
 * so they stay in step. run() alternates between literal text up to the next "{{", "{%" or "{#"
 * and a handler for the tag found there: comment() drops a comment, raw_block() emits a raw
 * block's content as text, and tag_body() emits an opening token, the inner tokens and a Close.
 * Each handler returns whether its end carried "-", and run applies that to the text that follows.
 * Errors throw SyntaxError at the position where the construct began.
 */
#include "office/jinja/lexer.h"

#include <cctype>
#include <charconv>
#include <optional>

#include "office/jinja/big_integer.h"
#include "office/jinja/unicode.h"

namespace zorvik::jinja {
namespace {

// Only the four ASCII blanks count here; inside tags these are the only characters skipped between
// tokens.
bool is_blank(char ch) {
  return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n';
}

// Removes white space (Unicode white space included) from the end of `text`.
void strip_right(std::string& text) {
  auto bounds = unicode::boundaries(text);
  std::size_t keep = text.size();
  // Walks the code point offsets in `bounds` from the last one backward, decoding the code point
  // that starts at bounds[k - 1]. Each white space one moves the cut back to its start, and the
  // walk stops at the first code point that is not white space.
  for (std::size_t k = bounds.size() - 1; k > 0; --k) {
    std::size_t i = bounds[k - 1];
    if (!unicode::is_space(unicode::next(text, i))) break;
    keep = bounds[k - 1];
  }
  text.resize(keep);
}

// Returns the byte length of the leading white space, with Unicode white space included;
// unicode::next moves `j` past one code point, so `i` only ever lands on a code point boundary.
std::size_t space_prefix(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = i;
    if (!unicode::is_space(unicode::next(text, j))) break;
    i = j;
  }
  return i;
}

class Lexer {
 public:
  explicit Lexer(std::string_view source) : src_(source) {}

  std::vector<Token> run() {
    // True when the previous comment, tag or raw block ended in "-", so the white space at the
    // start of the next text is dropped.
    bool strip_next = false;
    while (i_ < src_.size()) {
      std::size_t tag = find_tag(i_);
      // Taken before advance_to, so the Text token points at where the text starts, not at the
      // tag.
      Position text_pos = pos_;
      std::string text(src_.substr(i_, tag - i_));
      advance_to(tag);
      if (strip_next) text.erase(0, space_prefix(text));
      // A "-" right after the opening ("{%-", "{{-", "{#-") trims the text before the tag. For
      // example, "a \n{%- if x %}" leaves the text "a".
      if (tag < src_.size() && tag + 2 < src_.size() && src_[tag + 2] == '-') strip_right(text);
      if (!text.empty()) push_text(std::move(text), text_pos);
      // No tag was left, so all the text is consumed.
      if (tag >= src_.size()) break;
      char kind = src_[tag + 1];
      if (kind == '#') {
        strip_next = comment();
      } else if (kind == '%' && raw_block(strip_next)) {
        // raw content emitted
      } else {
        // Also reached for a "{%" that is not a raw tag, because raw_block then returns false
        // without touching `strip_next`.
        strip_next = tag_body(kind == '{' ? TokenKind::PrintOpen : TokenKind::BlockOpen);
      }
    }
    // An End token is always appended, even for empty source, at the position just past the last
    // byte.
    Token end;
    end.kind = TokenKind::End;
    end.position = pos_;
    tokens_.push_back(std::move(end));
    return std::move(tokens_);
  }

 private:
  [[noreturn]] void fail(const std::string& message, Position at) {
    throw SyntaxError(message, at);
  }

  // A "{" followed by anything other than "{", "%" or "#", or a "{" that is the last byte, stays
  // plain text; the source size means no tag is left.
  std::size_t find_tag(std::size_t from) const {
    for (std::size_t k = src_.find('{', from); k != std::string_view::npos;
         k = src_.find('{', k + 1)) {
      if (k + 1 < src_.size()) {
        char next = src_[k + 1];
        if (next == '{' || next == '%' || next == '#') return k;
      }
    }
    return src_.size();
  }

  // Lines count "\n" bytes, and each new line restarts the column at 1. Columns count code points,
  // because UTF-8 continuation bytes (10xxxxxx) do not advance them: "é" takes two bytes but one
  // column. A target at or behind `i_` changes nothing.
  void advance_to(std::size_t target) {
    for (; i_ < target; ++i_) {
      auto byte = static_cast<unsigned char>(src_[i_]);
      if (byte == '\n') {
        ++pos_.line;
        pos_.column = 1;
      } else if ((byte & 0xC0) != 0x80) {
        ++pos_.column;
      }
    }
  }

  void push_text(std::string text, Position at) {
    Token token;
    token.kind = TokenKind::Text;
    token.position = at;
    token.text = std::move(text);
    tokens_.push_back(std::move(token));
  }

  void push(TokenKind kind, Position at, std::string text = {}) {
    Token token;
    token.kind = kind;
    token.position = at;
    token.text = std::move(text);
    tokens_.push_back(std::move(token));
  }

  // {# ... #}: returns whether it strips the white space after it.
  bool comment() {
    Position at = pos_;
    // The search starts after "{#", so the "#" of the opening cannot close it: "{#}" is not a
    // whole comment.
    std::size_t end = src_.find("#}", i_ + 2);
    if (end == std::string_view::npos) fail("комментарий {# не закрыт #}", at);
    // The bound keeps the check inside the comment, so a "-" only counts when it sits between "{#"
    // and "#}".
    bool strip = end > i_ + 2 && src_[end - 1] == '-';
    advance_to(end + 2);
    return strip;
  }

  // Matches "{%[-+]? *WORD *-?%}" at `k`; returns the offset past it and whether it ends in "-%}".
  std::optional<std::pair<std::size_t, bool>> match_word_tag(std::size_t k,
                                                             std::string_view word) const {
    if (src_.compare(k, 2, "{%") != 0) return std::nullopt;
    k += 2;
    // An opening "-" or "+" is skipped here without being reported; run() has already applied the
    // "-" to the text before.
    if (k < src_.size() && (src_[k] == '-' || src_[k] == '+')) ++k;
    while (k < src_.size() && is_blank(src_[k])) ++k;
    // The word only has to match as a prefix. A longer word such as "rawtext" still fails, at the
    // blank or "%}" check that follows.
    if (src_.compare(k, word.size(), word) != 0) return std::nullopt;
    k += word.size();
    while (k < src_.size() && is_blank(src_[k])) ++k;
    bool strip = false;
    // "-%}" reports stripping; "+%}" is accepted and changes nothing.
    if (k < src_.size() && src_[k] == '-') {
      strip = true;
      ++k;
    } else if (k < src_.size() && src_[k] == '+') {
      ++k;
    }
    if (src_.compare(k, 2, "%}") != 0) return std::nullopt;
    return std::make_pair(k + 2, strip);
  }

  // {% raw %}...{% endraw %}: emits the content as text. Returns false if this is no raw tag.
  bool raw_block(bool& strip_next) {
    auto open = match_word_tag(i_, "raw");
    if (!open) return false;
    Position at = pos_;
    std::size_t content = open->first;
    // Each "{%" after the opening tag is tried as an endraw tag, and the first one that matches
    // ends the block. Any other "{%" stays part of the content.
    for (std::size_t k = src_.find("{%", content); k != std::string_view::npos;
         k = src_.find("{%", k + 2)) {
      auto close = match_word_tag(k, "endraw");
      if (!close) continue;
      std::string text(src_.substr(content, k - content));
      // "{% raw -%}" trims the white space at the start of the content.
      if (open->second) text.erase(0, space_prefix(text));
      // "{%- endraw %}" trims the white space at the end of the content.
      if (src_[k + 2] == '-') strip_right(text);
      // Moves the position to the start of the content first, so that the Text token carries that
      // position.
      advance_to(content);
      Position text_pos = pos_;
      if (!text.empty()) push_text(std::move(text), text_pos);
      advance_to(close->first);
      // The endraw tag's "-%}" passes on to the text after the block.
      strip_next = close->second;
      return true;
    }
    fail("блок raw не закрыт тегом {% endraw %}", at);
  }

  // The inside of {{ }} or {% %}: returns whether its end strips the white space after it.
  bool tag_body(TokenKind open) {
    // Both the opening token and any "not closed" error use the position of the opening.
    Position at = pos_;
    push(open, at);
    advance_to(i_ + 2);
    // Skips a "-" or "+" that follows the opening; run() has already dealt with the "-".
    if (i_ < src_.size() && (src_[i_] == '-' || src_[i_] == '+')) advance_to(i_ + 1);
    const char close = open == TokenKind::PrintOpen ? '}' : '%';
    // Holds the stack of open brackets. "}}" or "%}" ends the tag only while it is empty, so in
    // "{{ {'a': 1}}}" the first "}" closes the dict and the next "}}" closes the tag.
    std::string brackets;
    while (true) {
      while (i_ < src_.size() && is_blank(src_[i_])) advance_to(i_ + 1);
      if (i_ >= src_.size()) {
        fail(open == TokenKind::PrintOpen ? "тег {{ не закрыт }}" : "тег {% не закрыт %}", at);
      }
      if (brackets.empty()) {
        bool strip = src_[i_] == '-';
        // "+%}" asks to keep the line break after the block, which is kept anyway.
        bool keep = !strip && open == TokenKind::BlockOpen && src_[i_] == '+';
        std::size_t k = i_ + (strip || keep ? 1 : 0);
        // When no end follows, the "-" or "+" falls through to token() as an operator. In "{{ a -
        // b }}" the "-" is followed by a blank, so it is subtraction; in "{{ 5 -}}" it marks the
        // end.
        if (k + 1 < src_.size() && src_[k] == close && src_[k + 1] == '}') {
          push(TokenKind::Close, pos_);
          advance_to(k + 2);
          return strip;
        }
      }
      token(brackets);
    }
  }

  void token(std::string& brackets) {
    Position at = pos_;
    // Dispatch order: strings, numbers, identifiers, two-character operators, one-character
    // operators, and otherwise an error.
    char ch = src_[i_];
    if (ch == '\'' || ch == '"') return string_literal(at);
    if (ch >= '0' && ch <= '9') return number(at);
    std::size_t j = i_;
    // Decodes one whole code point, so that `j` also marks the end of the character shown in the
    // error below.
    char32_t c = unicode::next(src_, j);
    if (unicode::is_identifier_start(c)) {
      std::size_t start = i_;
      while (true) {
        std::size_t k = j;
        if (k >= src_.size() || !unicode::is_identifier_part(unicode::next(src_, k))) break;
        j = k;
      }
      advance_to(j);
      push(TokenKind::Name, at, std::string(src_.substr(start, j - start)));
      return;
    }
    // Tried before the single characters, so "**" is one operator and not two "*".
    static constexpr std::string_view kTwo[] = {"//", "**", "==", "!=", "<=", ">="};
    for (auto op : kTwo) {
      if (src_.compare(i_, 2, op) == 0) {
        advance_to(i_ + 2);
        push(TokenKind::Operator, at, std::string(op));
        return;
      }
    }
    if (std::string_view("+-*/%~<>=()[]{},.:|").find(ch) != std::string_view::npos) {
      if (ch == '(' || ch == '[' || ch == '{') {
        brackets.push_back(ch);
      } else if (ch == ')' || ch == ']' || ch == '}') {
        char want = ch == ')' ? '(' : (ch == ']' ? '[' : '{');
        if (brackets.empty() || brackets.back() != want) {
          // A "}" with no bracket open passes on as an operator. Any other mismatch, such as the
          // "]" in "{{ (] }}", fails.
          if (!brackets.empty() || ch != '}') {
            fail(std::string("непарная скобка «") + ch + "»", at);
          }
        } else {
          brackets.pop_back();
        }
      }
      advance_to(i_ + 1);
      push(TokenKind::Operator, at, std::string(1, ch));
      return;
    }
    fail("недопустимый символ «" + std::string(src_.substr(i_, j - i_)) + "»", at);
  }

  // Digits with optional "_" between them.
  std::size_t digits(std::size_t k) const {
    // A "_" counts only between two digits. "1_000" is read whole, while "1__0" and "1_" stop
    // before the first "_".
    while (k < src_.size()) {
      char ch = src_[k];
      if (ch >= '0' && ch <= '9') {
        ++k;
      } else if (ch == '_' && k + 1 < src_.size() && src_[k + 1] >= '0' && src_[k + 1] <= '9' &&
                 k > 0 && src_[k - 1] >= '0' && src_[k - 1] <= '9') {
        ++k;
      } else {
        break;
      }
    }
    return k;
  }

  // 0b…, 0o…, 0x…: an integer in base 2, 8 or 16, "_" allowed before each digit.
  bool prefixed_number(Position at) {
    // Needs at least one byte after the prefix. Otherwise it returns false, and the number is read
    // as decimal.
    if (src_[i_] != '0' || i_ + 2 >= src_.size()) return false;
    // Setting bit 0x20 lowercases an ASCII letter, so "0X", "0B" and "0O" work too.
    const char kind = static_cast<char>(src_[i_ + 1] | 0x20);
    const int base = kind == 'b' ? 2 : kind == 'o' ? 8 : kind == 'x' ? 16 : 0;
    if (base == 0) return false;
    std::size_t k = i_ + 2;
    // Collects every hex digit and "_" whatever the base. Whether they fit the base is left to
    // BigInteger::parse, whose failure is reported below.
    while (k < src_.size() &&
           (std::isxdigit(static_cast<unsigned char>(src_[k])) || src_[k] == '_'))
      ++k;
    std::string_view digits = src_.substr(i_ + 2, k - i_ - 2);
    // Allows one "_" right after the prefix, as in "0x_ff".
    if (!digits.empty() && digits[0] == '_') digits.remove_prefix(1);
    auto value = BigInteger::parse(digits, base);
    // A trailing identifier character fails the whole literal: "0x1g" is an error, not "0x1"
    // followed by the name "g".
    if (!value ||
        (k < src_.size() && unicode::is_identifier_part(static_cast<unsigned char>(src_[k]))))
      fail("неверная запись числа «" + std::string(src_.substr(i_, k - i_)) + "»", at);
    advance_to(k);
    push_integer(*value, at);
    return true;
  }

  void push_integer(const BigInteger& value, Position at) {
    Token token;
    token.kind = TokenKind::Int;
    token.position = at;
    // The text is always the decimal form. The value goes in int_value when it fits 64 bits;
    // otherwise `big` is set and only the text holds it.
    token.text = value.to_string();
    if (auto small = value.to_int64()) {
      token.int_value = *small;
    } else {
      token.big = true;
    }
    tokens_.push_back(std::move(token));
  }

  void number(Position at) {
    auto is_digit = [&](std::size_t k) {
      return k < src_.size() && src_[k] >= '0' && src_[k] <= '9';
    };
    if (prefixed_number(at)) return;
    std::size_t start = i_;
    std::size_t k = digits(i_);
    bool is_float = false;
    // Right after a dot a number is an index ("x.0.1"), never a fraction.
    const bool after_dot = i_ > 0 && src_[i_ - 1] == '.';
    if (after_dot) {
      std::string text(src_.substr(start, k - start));
      std::erase(text, '_');
      advance_to(k);
      auto value = BigInteger::parse(text);
      if (!value) fail("слишком большое целое число " + text, at);
      return push_integer(*value, at);
    }
    // A fraction needs a digit after the dot, so "1.foo" lexes as 1, ".", foo.
    if (k < src_.size() && src_[k] == '.' && is_digit(k + 1)) {
      is_float = true;
      k = digits(k + 1);
    }
    // An exponent counts only when digits follow it, with an optional sign between. "1e5" becomes
    // a Float, while "1e" becomes the Int 1 followed by the name "e".
    if (k < src_.size() && (src_[k] == 'e' || src_[k] == 'E')) {
      std::size_t e = k + 1;
      if (e < src_.size() && (src_[e] == '+' || src_[e] == '-')) ++e;
      if (is_digit(e)) {
        is_float = true;
        k = digits(e);
      }
    }
    std::string text;
    // Underscores go before conversion: "1_000.5" gives the text "1000.5".
    for (char ch : src_.substr(start, k - start)) {
      if (ch != '_') text.push_back(ch);
    }
    advance_to(k);
    Token token;
    token.position = at;
    token.text = text;
    if (is_float) {
      token.kind = TokenKind::Float;
      std::from_chars(text.data(), text.data() + text.size(), token.float_value);
    } else {
      auto value = BigInteger::parse(text);
      // Any parse failure of a decimal integer is reported as too large.
      if (!value) fail("слишком большое целое число " + text, at);
      return push_integer(*value, at);
    }
    tokens_.push_back(std::move(token));
  }

  int hex_value(char ch) const {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
  }

  void string_literal(Position at) {
    // The literal may span lines. Bytes other than escapes are copied as they are.
    char quote = src_[i_];
    std::string value;
    std::size_t k = i_ + 1;
    while (true) {
      if (k >= src_.size()) fail("строка не закрыта кавычкой", at);
      char ch = src_[k];
      if (ch == quote) {
        ++k;
        break;
      }
      if (ch != '\\') {
        value.push_back(ch);
        ++k;
        continue;
      }
      // A backslash as the last byte means the closing quote is missing.
      if (k + 1 >= src_.size()) fail("строка не закрыта кавычкой", at);
      char e = src_[k + 1];
      k += 2;
      switch (e) {
        case '\\':
          value.push_back('\\');
          break;
        case '\'':
          value.push_back('\'');
          break;
        case '"':
          value.push_back('"');
          break;
        case 'n':
          value.push_back('\n');
          break;
        case 't':
          value.push_back('\t');
          break;
        case 'r':
          value.push_back('\r');
          break;
        case 'a':
          value.push_back('\a');
          break;
        case 'b':
          value.push_back('\b');
          break;
        case 'f':
          value.push_back('\f');
          break;
        case 'v':
          value.push_back('\v');
          break;
        // A backslash before a line break adds nothing, so the literal continues on the next line.
        case '\n':
          break;
        case 'x':
        case 'u':
        case 'U': {
          int count = e == 'x' ? 2 : (e == 'u' ? 4 : 8);
          char32_t c = 0;
          for (int d = 0; d < count; ++d, ++k) {
            int h = k < src_.size() ? hex_value(src_[k]) : -1;
            if (h < 0) fail("неверная escape-последовательность \\" + std::string(1, e), at);
            c = c * 16 + static_cast<char32_t>(h);
          }
          // Code points above 0x10FFFF and surrogates become U+FFFD.
          if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = U'\uFFFD';
          unicode::append(value, c);
          break;
        }
        default:
          // Reads up to three octal digits, so "\101" gives code point 65.
          if (e >= '0' && e <= '7') {
            char32_t c = static_cast<char32_t>(e - '0');
            for (int d = 0; d < 2 && k < src_.size() && src_[k] >= '0' && src_[k] <= '7'; ++d) {
              c = c * 8 + static_cast<char32_t>(src_[k++] - '0');
            }
            unicode::append(value, c);
          } else {
            // An unknown escape keeps its backslash: "\q" stays "\q".
            value.push_back('\\');
            value.push_back(e);
          }
      }
    }
    // Advances only after the closing quote, so line breaks inside the string still move the line
    // count.
    advance_to(k);
    push(TokenKind::String, at, std::move(value));
  }

  // A view of the caller's source, so the source must outlive the Lexer, as it does within
  // tokenize().
  std::string_view src_;
  std::size_t i_ = 0;
  Position pos_;
  std::vector<Token> tokens_;
};

}  // namespace

std::vector<Token> tokenize(std::string_view source) {
  return Lexer(source).run();
}

}  // namespace zorvik::jinja
