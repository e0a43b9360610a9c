/*
 * Turns the position of a template fault into a place the user recognises, with labels in Russian.
 * place_in turns a line and column into a byte offset of the prepared source and searches `tags`
 * (sorted by begin) for the tag holding that offset or the last one before it. It then passes that
 * tag's place and written text to format_place, which uses part_label and shorten. For an unknown
 * name it looks at what comes before the name in that tag to say whether it is a filter, a test, a
 * tag or a plain name.
 */
#include "office/docx/template_place.h"

#include <fmt/format.h>

#include <algorithm>

namespace zorvik::docx {

namespace {

// Matches stem, a run of digits and ".xml"; the run may be empty, so "word/header.xml" matches as
// well as "word/header2.xml".
bool numbered(std::string_view name, std::string_view stem) {
  if (name.substr(0, stem.size()) != stem || name.size() < stem.size() + 4) return false;
  if (name.substr(name.size() - 4) != ".xml") return false;
  for (char c : name.substr(stem.size(), name.size() - stem.size() - 4))
    if (c < '0' || c > '9') return false;
  return true;
}

// Byte offset of 1-based `pos` in `text` (lines end in '\n', columns count code points).
std::size_t offset_of(std::string_view text, jinja::Position pos) {
  std::size_t offset = 0;
  // Moves to the byte after the (line-1)th newline; a position past the end stops at text.size().
  for (int line = 1; line < pos.line && offset < text.size(); ++offset)
    if (text[offset] == '\n') ++line;
  for (int column = 1; column < pos.column && offset < text.size(); ++column) {
    ++offset;
    // Skips UTF-8 continuation bytes, so each column step moves past one whole code point.
    while (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80)
      ++offset;
  }
  return offset;
}

bool is_word_char(char c) {
  // Bytes of 0x80 and above count as word characters, so a non-ASCII name is never split.
  return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         (static_cast<unsigned char>(c) & 0x80);
}

// Whether `name` follows `before` (skipping blanks) as a whole word in `tag`.
bool follows(std::string_view tag, std::string_view name, std::string_view before) {
  for (std::size_t at = tag.find(name); at != std::string_view::npos; at = tag.find(name, at + 1)) {
    std::size_t end = at + name.size();
    // A match followed by a word character is only the start of a longer name, so it is skipped.
    if (end < tag.size() && is_word_char(tag[end])) continue;
    std::size_t b = at;
    while (b > 0 && (tag[b - 1] == ' ' || tag[b - 1] == '\t')) --b;
    // With `before` empty, the name must come right after "{%" or a '-'. For "is", the character
    // before "is" must not be a word character, so "this" does not count.
    if (before.empty()
            ? (b >= 2 && (tag.substr(b - 2, 2) == "{%" || tag.substr(b - 1, 1) == "-"))
            : (b >= before.size() && tag.substr(b - before.size(), before.size()) == before &&
               (before != "is" || b == before.size() || !is_word_char(tag[b - 3]))))
      return true;
  }
  return false;
}

}  // namespace

std::string part_label(std::string_view part) {
  if (part == "word/document.xml") return "основной текст";
  if (numbered(part, "word/header")) return "верхний колонтитул";
  if (numbered(part, "word/footer")) return "нижний колонтитул";
  if (part == "word/footnotes.xml") return "сноски";
  if (part == "word/endnotes.xml") return "концевые сноски";
  if (part == "docProps/core.xml" || part == "docProps/app.xml" || part == "docProps/custom.xml")
    return "свойства документа";
  return std::string(part);
}

std::string format_place(std::string_view part, const TextPlace& at, std::string_view tag) {
  std::string place = part_label(part);
  // A table place takes precedence over a paragraph number.
  if (at.table > 0)
    place += fmt::format(", таблица {}, строка {}, ячейка {}", at.table, at.row, at.cell);
  else if (at.paragraph > 0)
    place += fmt::format(", строка {}", at.paragraph);
  if (!tag.empty()) {
    std::string shown = shorten(tag);
    std::replace(shown.begin(), shown.end(), '\n', ' ');
    place += fmt::format(": {}", shown);
  }
  return place;
}

std::string shorten(std::string_view text) {
  std::size_t n = 0, bytes = 0;
  // Counts code points, not bytes, so a Cyrillic tag is never cut inside a character.
  while (bytes < text.size() && n < 60) {
    ++bytes;
    while (bytes < text.size() && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) ++bytes;
    ++n;
  }
  std::string out(text.substr(0, bytes));
  if (bytes < text.size()) out += "…";
  return out;
}

std::string place_in(std::string_view source, const std::vector<TagPlace>& tags,
                     std::string_view part, jinja::Position position,
                     const std::string& unknown_name) {
  const std::size_t offset = offset_of(source, position);
  // The tag holding the offset, else the last one before it.
  auto after = std::upper_bound(tags.begin(), tags.end(), offset,
                                [](std::size_t at, const TagPlace& t) { return at < t.begin; });
  std::string place = part_label(part);
  std::string_view tag;
  if (after != tags.begin()) {
    const TagPlace& found = *std::prev(after);
    tag = found.written;
    place = format_place(part, found.at, found.written);
  }
  if (!unknown_name.empty()) {
    // The checks run in order: after "|" it is a filter, so "{{ x | money }}" with money unknown
    // is reported as an unknown filter.
    const char* what = follows(tag, unknown_name, "|")    ? "неизвестный фильтр"
                       : follows(tag, unknown_name, "is") ? "неизвестная проверка"
                       : follows(tag, unknown_name, "")   ? "неизвестный тег"
                                                          : "неизвестное имя";
    place += fmt::format(", {} «{}»", what, unknown_name);
  }
  return place;
}

}  // namespace zorvik::docx
