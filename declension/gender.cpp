/*
 * Guesses a person's gender from the parts of a Russian name, returning nullopt when nothing
 * decides. Each part is trimmed and lowercased before its endings are tested. A middle name
 * decides through patronymic endings. A first name decides through the compiled list, or else
 * through its own ending. detect() tries the middle name, then a listed first name, then the last
 * name's endings, and only then the first name's ending, unless the list marks that name as shared
 * by both genders.
 */
#include "declension/gender.h"

#include <initializer_list>
#include <string>

#include "declension/first_names.h"
#include "text/unicode.h"

namespace zorvik::declension {

namespace {

bool ends_with_any(std::string_view word, std::initializer_list<std::string_view> endings) {
  for (std::string_view ending : endings)
    if (word.ends_with(ending)) return true;
  return false;
}

bool is_cyrillic_consonant(char32_t c) {
  static constexpr std::u32string_view kConsonants = U"бвгджзйклмнпрстфхцчшщ";
  return kConsonants.find(c) != std::u32string_view::npos;
}

char32_t last_char(std::string_view utf8) {
  if (utf8.empty()) return 0;
  std::size_t start = utf8.size() - 1;
  while (start > 0 && (static_cast<unsigned char>(utf8[start]) & 0xC0) == 0x80) --start;
  std::size_t pos = start;
  return text::decode_utf8(utf8, pos);
}

}  // namespace

std::optional<Gender> GenderDetector::by_middle_name(std::string_view middle_name) {
  const std::string name = text::to_lower(text::trim(middle_name));
  if (ends_with_any(name, {"ич", "оглы", "улы", "уулу"})) return Gender::Male;
  if (ends_with_any(name, {"вна", "чна", "шна", "кызы", "гызы"})) return Gender::Female;
  return std::nullopt;
}

namespace {

// The first name in lower case, a double one cut to its first piece (Анна-Мария is
// judged as Анна).
std::string first_piece_lower(std::string_view first_name) {
  std::string name = text::to_lower(text::trim(first_name));
  // The hyphen > 0 test keeps a name that starts with a hyphen whole, so "-анна" stays "-анна"
  // rather than becoming empty.
  if (const auto hyphen = name.find('-'); hyphen != std::string::npos && hyphen > 0)
    name.resize(hyphen);
  return name;
}

std::optional<Gender> from_list(ListedGender listed) {
  if (listed == ListedGender::Male) return Gender::Male;
  if (listed == ListedGender::Female) return Gender::Female;
  return std::nullopt;
}

std::optional<Gender> by_first_name_ending(std::string_view name) {
  if (ends_with_any(name, {"а", "я"})) return Gender::Female;
  // A final consonant or -о gives male. A soft sign, -и or -е gives no verdict, and so does the
  // empty name, because last_char returns 0 for it and 0 is not a consonant.
  if (name.ends_with("о") || is_cyrillic_consonant(last_char(name))) return Gender::Male;
  return std::nullopt;
}

}  // namespace

std::optional<Gender> GenderDetector::by_first_name(std::string_view first_name) {
  const std::string name = first_piece_lower(first_name);
  const ListedGender listed = listed_first_name_gender(name);
  // Both maps to nullopt here, so a shared name such as Саша gets no verdict instead of falling
  // through to its -а ending.
  if (listed != ListedGender::NotListed) return from_list(listed);
  return by_first_name_ending(name);
}

std::optional<Gender> GenderDetector::by_last_name(std::string_view last_name) {
  const std::string name = text::to_lower(text::trim(last_name));
  const auto judge = [](std::string_view piece) -> std::optional<Gender> {
    if (ends_with_any(piece, {"ова", "ева", "ёва", "ина", "ына", "ая", "яя"}))
      return Gender::Female;
    if (ends_with_any(piece, {"ов", "ев", "ёв", "ин", "ын", "ой", "ый", "ий"})) return Gender::Male;
    return std::nullopt;
  };
  // Петрова-Водкина: the last piece first, then the others.
  std::string_view rest = name;
  // Pieces are judged from right to left, and the first with a verdict wins. In "иванов-шмидт",
  // "шмидт" decides nothing, so "иванов" gives male.
  for (;;) {
    const auto hyphen = rest.rfind('-');
    const auto verdict = judge(hyphen == std::string_view::npos ? rest : rest.substr(hyphen + 1));
    if (verdict || hyphen == std::string_view::npos) return verdict;
    rest = rest.substr(0, hyphen);
  }
}

std::optional<Gender> GenderDetector::detect(std::string_view last_name,
                                             std::string_view first_name,
                                             std::string_view middle_name) const {
  if (auto gender = by_middle_name(middle_name)) return gender;
  return detect(last_name, first_name);
}

std::optional<Gender> GenderDetector::detect(std::string_view last_name,
                                             std::string_view first_name) const {
  const std::string name = first_piece_lower(first_name);
  const ListedGender listed = listed_first_name_gender(name);
  if (auto gender = from_list(listed)) return gender;
  // The last name outranks the first name's ending but not a listed first name.
  if (auto gender = by_last_name(last_name)) return gender;
  // A name listed for both genders returns no verdict here rather than falling back to its ending.
  if (listed == ListedGender::Both) return std::nullopt;
  return by_first_name_ending(name);
}

}  // namespace zorvik::declension
