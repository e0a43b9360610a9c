#include "declension/gender.h"

#include <initializer_list>
#include <string>
#include <unordered_set>

#include "text/unicode.h"

namespace zorvik::declension {

namespace {

// Male first names (and their everyday short forms) ending in -а or -я, and in -ь.
constexpr std::string_view kMaleFirstNames[] = {
    "никита", "илья", "фома", "лука", "кузьма", "савва", "данила", "гаврила", "фока", "иона",
    "мина", "сила", "аникита", "ерема", "ерёма", "емеля", "михайла", "муса", "иса", "хамза",
    "мустафа", "муртаза", "шота", "гога", "абдулла", "миша", "гриша", "паша", "петя", "ваня",
    "вася", "коля", "толя", "дима", "вова", "володя", "леша", "лёша", "алеша", "алёша", "сережа",
    "серёжа", "юра", "костя", "витя", "боря", "гоша", "степа", "стёпа", "федя", "леня", "лёня",
    "рома", "сеня", "тема", "тёма", "гена", "кеша", "яша", "жора", "андрюша", "антоша", "илюша",
    // and in -ь
    "игорь", "лазарь", "василь", "израиль", "рафаэль", "михаэль", "эммануэль", "наиль", "камиль",
    "шамиль", "адиль", "рамиль", "фазиль"};

// Female first names ending in a consonant or -ь.
constexpr std::string_view kFemaleFirstNames[] = {
    "любовь", "нинель", "руфь",     "юдифь",    "эсфирь",    "рахиль",   "суламифь", "агарь",
    "ассоль", "адель",  "асель",    "айгуль",   "гузель",    "гюзель",   "жизель",   "изабель",
    "рашель", "николь", "габриэль", "ирен",     "кармен",    "элизабет", "маргарет", "эстер",
    "рут",    "юдит",   "мариам",   "марьям",   "гульназ",   "гульнур",  "айгерим",  "гульшат",
    "наргиз", "ширин",  "зейнаб",   "дильбар",  "гульчехра", "лейсан",   "мадлен",   "ивон",
    "айжан",  "жанар",  "алтынай",  "карлыгаш", "гюльнар",   "гульнар",  "айсель"};

// First names that serve both men and women; they decide nothing.
constexpr std::string_view kBothFirstNames[] = {"саша", "шура",   "женя",    "валя", "слава",
                                                "сима", "мишель", "даниэль", "ким"};

bool ends_with_any(std::string_view word, std::initializer_list<std::string_view> endings) {
  for (std::string_view ending : endings)
    if (word.ends_with(ending)) return true;
  return false;
}

template <std::size_t N>
std::unordered_set<std::string_view> make_set(const std::string_view (&names)[N]) {
  return std::unordered_set<std::string_view>(std::begin(names), std::end(names));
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

std::optional<Gender> GenderDetector::by_first_name(std::string_view first_name) {
  static const auto male = make_set(kMaleFirstNames);
  static const auto female = make_set(kFemaleFirstNames);
  static const auto both = make_set(kBothFirstNames);
  std::string name = text::to_lower(text::trim(first_name));
  // Анна-Мария is judged as Анна.
  if (const auto hyphen = name.find('-'); hyphen != std::string::npos && hyphen > 0)
    name.resize(hyphen);
  if (male.contains(name)) return Gender::Male;
  if (female.contains(name)) return Gender::Female;
  if (both.contains(name)) return std::nullopt;
  if (ends_with_any(name, {"а", "я"})) return Gender::Female;
  if (is_cyrillic_consonant(last_char(name))) return Gender::Male;
  return std::nullopt;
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
  if (auto gender = by_first_name(first_name)) return gender;
  return by_last_name(last_name);
}

}  // namespace zorvik::declension
