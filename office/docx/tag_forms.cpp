/*
 * Reads a single template tag and rewrites Word's typographic quoting into the plain quoting the
 * template language reads. normalise_tag walks the tag with three states (outside a literal, in a
 * plain-quoted literal, in a typographic literal), turning typographic delimiters into plain
 * quotes and escaping characters that would end the new literal early. read_tag takes an already
 * normalised tag, looks at its opening characters and picks one TagForm kind. For element forms it
 * strips the level word, so the form carries a plain tag of the language. quote_at, element_tag
 * and trim are helpers for these two.
 */
#include "office/docx/tag_forms.h"

namespace zorvik::docx {

namespace {

// The order must match Level, since element_tag returns the index k as the level.
constexpr std::array<std::string_view, kLevels> kLevelTag = {"p", "tr", "tc", "r"};

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Quote characters, by what they delimit.
enum Quote {
  kNoQuote,
  kDouble,
  kSingle,
  kCurlyOpen,
  kCurlyClose,
  kLowDouble,
  kCurlySingle,
  kLowSingle,
  kGuillemetOpen,
  kGuillemetClose
};

// The quote character at `i` and its length in bytes.
Quote quote_at(std::string_view s, std::size_t i, std::size_t& length) {
  // Each multi-byte check first tests the remaining length, so a sequence cut off at the end of
  // `s` is never read past.
  unsigned char c = static_cast<unsigned char>(s[i]);
  length = 1;
  if (c == '"') return kDouble;
  if (c == '\'') return kSingle;
  if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80) {
    length = 3;
    switch (static_cast<unsigned char>(s[i + 2])) {
      case 0x9C:
        return kCurlyOpen;  // “
      case 0x9D:
        return kCurlyClose;  // ”
      case 0x9E:
        return kLowDouble;  // „
      case 0x98:
      case 0x99:
        return kCurlySingle;  // ‘ ’
      case 0x9A:
        return kLowSingle;  // ‚
    }
  }
  if (c == 0xC2 && i + 1 < s.size()) {
    length = 2;
    if (static_cast<unsigned char>(s[i + 1]) == 0xAB) return kGuillemetOpen;
    if (static_cast<unsigned char>(s[i + 1]) == 0xBB) return kGuillemetClose;
  }
  // Any other byte, including other multi-byte leaders, counts as one byte of ordinary text.
  length = 1;
  return kNoQuote;
}

bool is_no_break_space(std::string_view s, std::size_t i) {
  return static_cast<unsigned char>(s[i]) == 0xC2 && i + 1 < s.size() &&
         static_cast<unsigned char>(s[i + 1]) == 0xA0;
}

// "{%tr for … %}" → level kRow and "{% for … %}"; `open` is "{%" or "{#".
bool element_tag(const std::string& tag, std::string_view open, int& level, std::string& plain) {
  if (tag.compare(0, 2, open) != 0) return false;
  for (int k = 0; k < kLevels; ++k) {
    std::string_view word = kLevelTag[k];
    // The word must be followed by another character that is blank, or a '-' in a "{%" tag; so
    // "{%trx" is not an element tag. p comes before tr and tc, and r comes last.
    if (tag.size() > 2 + word.size() && tag.compare(2, word.size(), word) == 0) {
      char after = tag[2 + word.size()];
      if (is_blank(after) || (after == '-' && open == "{%")) {
        level = k;
        // Example: "{%tr- for x %}" gives "{%- for x %}", keeping the whitespace-control dash;
        // "{%tr for x %}" gives "{% for x %}".
        plain = std::string(open) + tag.substr(2 + word.size());
        return true;
      }
    }
  }
  return false;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string normalise_tag(std::string_view tag) {
  // A tag holding no such byte cannot change, so it is returned as is.
  bool plain_text = true;  // no quote and no byte that could start a typographic one
  for (char c : tag)
    if (c == '"' || c == '\'' || c == '\xC2' || c == '\xE2') {
      plain_text = false;
      break;
    }
  if (plain_text) return std::string(tag);
  std::string out;
  out.reserve(tag.size());
  enum { kOutside, kPlain, kTypographic } state = kOutside;
  char plain = 0;  // the plain quote that delimits the current literal
  Quote opened = kNoQuote;
  int nested = 0;  // guillemets opened inside a guillemet literal
  for (std::size_t i = 0; i < tag.size();) {
    std::size_t length;
    Quote q = quote_at(tag, i, length);
    switch (state) {
      case kOutside:
        // A plain quote opens a literal and is copied as typed through the append at the bottom of
        // the loop.
        if (q == kDouble || q == kSingle) {
          state = kPlain;
          plain = tag[i];
        } else if (q != kNoQuote) {
          state = kTypographic;
          opened = q;
          nested = 0;
          // Single typographic quotes become '\'', and all others become '"'.
          plain = q == kCurlySingle || q == kLowSingle ? '\'' : '"';
          out += plain;
          i += length;
          continue;
        } else if (is_no_break_space(tag, i)) {
          out += ' ';
          i += 2;
          continue;
        }
        break;
      case kPlain:
        // An escape pair is copied whole, so an escaped quote does not end the literal.
        if (tag[i] == '\\' && i + 1 < tag.size()) {
          out.append(tag.substr(i, 2));
          i += 2;
          continue;
        }
        if (tag[i] == plain) state = kOutside;
        break;
      case kTypographic: {
        bool closes = false;
        // Either guillemet opens a guillemet literal. Inner opening guillemets raise nested and
        // each closing one lowers it; only a close at depth 0 ends the literal. So «a «b» c» gives
        // "a «b» c" with the inner pair kept as typed.
        if (opened == kGuillemetOpen || opened == kGuillemetClose) {
          if (q == kGuillemetOpen) ++nested;
          if (q == kGuillemetClose) closes = nested-- == 0;
        } else if (plain == '"') {
          // A double-quote literal ends at either curly double quote; a low double quote inside it
          // stays as text.
          closes = q == kCurlyOpen || q == kCurlyClose;
        } else {
          closes = q == kCurlySingle;
        }
        if (closes) {
          out += plain;
          state = kOutside;
          i += length;
          continue;
        }
        // Example: a typographic literal holding say "hi" comes out as "say \"hi\"", so the typed
        // quotes cannot end it.
        if (tag[i] == plain || tag[i] == '\\') {  // typed inside: a character of the text
          out += '\\';
          out += tag[i];
          ++i;
          continue;
        }
        break;
      }
    }
    out.append(tag.substr(i, length));
    i += length;
  }
  return out;
}

TagForm read_tag(const std::string& tag) {
  TagForm form;
  // Tags shorter than 4 characters stay Plain with level -1.
  if (tag.size() < 4) return form;
  const char kind = tag[1];
  // "{{%tr … %}}": a template tool that replaces the element holding the tag takes the
  // extra braces out with it, so the element tag works as typed once.
  if (kind == '{' && tag.size() > 6 && (tag[2] == '%' || tag[2] == '#') &&
      tag.compare(tag.size() - 3, 3, std::string{tag[2], '}', '}'}) == 0) {
    // Drops one brace at each end, so "{{%tr for r in rows %}}" is read as "{%tr for r in rows
    // %}". Only an Element or Comment result is used; otherwise the outer tag is read as it
    // stands.
    TagForm inner = read_tag(tag.substr(1, tag.size() - 2));
    if (inner.kind == TagForm::Element || inner.kind == TagForm::Comment) return inner;
  }
  if (kind == '#') {
    std::string plain;
    // "{#r" is not a form of its own; such a tag stays Plain.
    if (element_tag(tag, "{#", form.level, plain) && form.level != kRun)
      form.kind = TagForm::Comment;
    return form;
  }
  if (kind == '{') {
    if ((tag[2] == 'p' || tag[2] == 'r') && tag.size() > 5 && is_blank(tag[3])) {
      form.kind = TagForm::PrintElement;
      form.level = tag[2] == 'p' ? kParagraph : kRun;
      // Example: "{{p x}}" gives level kParagraph and text "{{ x}}".
      form.text = "{{" + tag.substr(3);
    }
    return form;
  }
  if (element_tag(tag, "{%", form.level, form.text)) {
    form.kind = TagForm::Element;
    return form;
  }
  // The text between the delimiters, with the whitespace-control dashes removed; "{%- colspan 2
  // -%}" gives word "colspan" and rest "2".
  std::string_view body = std::string_view(tag).substr(2, tag.size() - 4);
  if (!body.empty() && body.front() == '-') body.remove_prefix(1);
  if (!body.empty() && body.back() == '-') body.remove_suffix(1);
  body = trim(body);
  std::size_t word_end = 0;
  while (word_end < body.size() && !is_blank(body[word_end])) ++word_end;
  std::string_view word = body.substr(0, word_end), rest = trim(body.substr(word_end));
  if ((word == "cellbg" || word == "colspan") && !rest.empty()) {
    form.kind = word == "cellbg" ? TagForm::CellFill : TagForm::CellSpan;
    form.text = rest;
  } else if ((word == "hm" || word == "vm") && rest.empty()) {
    form.kind = word == "hm" ? TagForm::MergeAcross : TagForm::MergeDown;
  }
  // All cell forms (fill, span and both merges) apply at the cell level.
  if (form.kind != TagForm::Plain) form.level = kCell;
  return form;
}

}  // namespace zorvik::docx
