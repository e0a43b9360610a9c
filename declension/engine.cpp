#include "declension/engine.h"

#include <functional>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "text/unicode.h"

namespace zorvik::declension {

namespace {

// Our corrections to the built-in rules, in their format; they take precedence. Each one
// fixes names the built-in rules decline wrongly, after the declension handbooks
// (Розенталь; Суперанская). An ending may hold letter classes (see engine.h): C any
// consonant, V any vowel, ^ the start of the word.
//
// Last names:
// - the fleeting е of a man's name in -ец stays after two consonants or where nothing else
//   would be left (Кузнец → Кузнеца, Мудрец → Мудреца, Швец → Швеца), turns into ь after
//   л (Стрелец → Стрельца) and into й after a vowel (Боец → Бойца); Немец and Заяц, with
//   their unstressed ending, take -ем in the instrumental;
// - the fleeting о of -ок stays where nothing else would be left (Блок, Скок, Шток) and
//   after two consonants (Хичкок), but not in the diminutives in -чок and -ток (Волчок →
//   Волчка, Листок → Листка); -ёк after a consonant becomes -ьк- (Огонёк → Огонька);
// - after ж, ш, ч, щ, ц an unstressed ending takes -ем/-ей in the instrumental (Лепаж →
//   Лепажем, Круча → Кручей); only names stressed on the ending take -ом/-ой, listed
//   here (Ткач → Ткачом, Чиж → Чижом, Левша → Левшой);
// - a man's name in -н or -в other than the Russian -ин, -ын, -ов, -ев, -ёв declines as a
//   noun, with -ом in the instrumental (Хорн → Хорном, Ярослав → Ярославом);
// - Georgian and other names in unstressed -ия and -ава decline for both genders
//   (Чантурия → Чантурии, Гочава → Гочавы); the French Золя, stressed on the end, stays;
// - Сен, Ибн, Бен, Абу, Аль, Де, Ла, Мак and the like stay unchanged as the first piece of
//   a double name (Сен-Клер → Сен-Клера);
// - Воробей, Соловей drop their е (Воробья, not Воробея); Гусь declines;
// - Цой, Вий, Сой, Хой stay unchanged for a woman (the built-in exception fits both);
// - -ёва is a female ending like -ова and -ева (Соловьёва, Горбачёва).
// First names:
// - Нинель and Рашель decline like Любовь (the built-in exception keeps them unchanged);
// - a name in a sibilant and -а takes -ей in the instrumental for men too (Мишей, Сашей);
// - a man's name in ж, ц, ч, ш, щ declines with -ем (Миклош → Миклошем, Гейнц → Гейнцем);
// - a name in -иа or -еа declines like Мария and Медея (Миа → Мии, Теа → Теи).
// Middle names: the short Ильич, Кузьмич, Фомич, Лукич are stressed on the ending and take
// -ом in the instrumental (Ильичом).
constexpr std::string_view kOverlayRules = R"json({
  "lastname": {
    "exceptions": [
      { "gender": "male", "test": ["ткач", "грач", "богач", "силач", "лихач", "скрипач",
                                   "трубач", "усач", "калач", "лукач", "палач", "бородач",
                                   "рогач", "кулич", "сыч", "чиж", "стриж", "малыш",
                                   "крепыш", "камыш", "лещ", "хрущ", "плющ"],
        "mods": ["а", "у", "а", "ом", "е"] },
      { "gender": "androgynous", "test": ["левша", "каланча"],
        "mods": ["-и", "-е", "-у", "-ой", "-е"] },
      { "gender": "male", "test": ["немец"],
        "mods": ["--ца", "--цу", "--ца", "--цем", "--це"] },
      { "gender": "male", "test": ["заяц"],
        "mods": ["--йца", "--йцу", "--йца", "--йцем", "--йце"] },
      { "gender": "male", "test": ["воробей", "соловей"],
        "mods": ["--ья", "--ью", "--ья", "--ьем", "--ье"] },
      { "gender": "male", "test": ["гусь"],
        "mods": ["-я", "-ю", "-я", "-ем", "-е"] },
      { "gender": "female", "test": ["вий", "сой", "цой", "хой"],
        "mods": [".", ".", ".", ".", "."] },
      { "gender": "androgynous", "test": ["золя"],
        "mods": [".", ".", ".", ".", "."] },
      { "gender": "androgynous", "tags": ["first_word"],
        "test": ["сен", "сент", "ибн", "бен", "абу", "аль", "эль", "де", "ди", "дю", "да",
                 "ла", "ле", "мак"],
        "mods": [".", ".", ".", ".", "."] }
    ],
    "suffixes": [
      { "gender": "female", "test": ["ёва"],
        "mods": ["-ой", "-ой", "-у", "-ой", "-ой"] },
      { "gender": "male", "test": ["^Cец", "CCец"],
        "mods": ["а", "у", "а", "ом", "е"] },
      { "gender": "male", "test": ["Vлец"],
        "mods": ["--ьца", "--ьцу", "--ьца", "--ьцом", "--ьце"] },
      { "gender": "male", "test": ["^CVец"],
        "mods": ["--йца", "--йцу", "--йца", "--йцом", "--йце"] },
      { "gender": "male", "test": ["Vец"],
        "mods": ["--йца", "--йцу", "--йца", "--йцем", "--йце"] },
      { "gender": "male", "test": ["^Cок", "^CCок", "^CCCок"],
        "mods": ["а", "у", "а", "ом", "е"] },
      { "gender": "male", "test": ["Cчок", "Cток"],
        "mods": ["--ка", "--ку", "--ка", "--ком", "--ке"] },
      { "gender": "male", "test": ["CCок"],
        "mods": ["а", "у", "а", "ом", "е"] },
      { "gender": "male", "test": ["Cёк"],
        "mods": ["--ька", "--ьку", "--ька", "--ьком", "--ьке"] },
      { "gender": "male", "test": ["ж"],
        "mods": ["а", "у", "а", "ем", "е"] },
      { "gender": "androgynous", "test": ["ша", "жа", "ча", "ща"],
        "mods": ["-и", "-е", "-у", "-ей", "-е"] },
      { "gender": "male", "test": ["ов", "ев", "ёв", "ин", "ын"],
        "mods": ["а", "у", "а", "ым", "е"] },
      { "gender": "male", "test": ["в", "н"],
        "mods": ["а", "у", "а", "ом", "е"] },
      { "gender": "androgynous", "test": ["ия"],
        "mods": ["-и", "-и", "-ю", "-ей", "-и"] },
      { "gender": "androgynous", "test": ["ава"],
        "mods": ["-ы", "-е", "-у", "-ой", "-е"] }
    ]
  },
  "firstname": {
    "exceptions": [
      { "gender": "female", "test": ["нинель", "рашель"],
        "mods": ["-и", "-и", ".", "ю", "-и"] }
    ],
    "suffixes": [
      { "gender": "androgynous", "test": ["ша", "жа", "ча", "ща"],
        "mods": ["-и", "-е", "-у", "-ей", "-е"] },
      { "gender": "male", "test": ["ж", "ц", "ч", "ш", "щ"],
        "mods": ["а", "у", "а", "ем", "е"] },
      { "gender": "androgynous", "test": ["иа"],
        "mods": ["-и", "-и", "-ю", "-ей", "-и"] },
      { "gender": "androgynous", "test": ["еа"],
        "mods": ["-и", "-е", "-ю", "-ей", "-е"] }
    ]
  },
  "middlename": {
    "exceptions": [],
    "suffixes": [
      { "gender": "male", "test": ["ильич", "кузьмич", "фомич", "лукич"],
        "mods": ["а", "у", "а", "ом", "е"] }
    ]
  }
})json";

struct Modification {
  std::uint8_t cut = 0;  // characters taken off the end
  std::string append;    // then appended (UTF-8)
};

struct Rule {
  Gender gender = Gender::Androgynous;
  bool first_word = false;
  std::array<Modification, kCaseCount> mods;
};

// Stand-ins for a letter class in an ending (beyond the last code point).
constexpr char32_t kAnyConsonant = 0x110000;
constexpr char32_t kAnyVowel = 0x110001;

struct SuffixEntry {
  // Lower case, UTF-8; for a pattern, its plain letters at the end (a quick first test).
  std::string ending;
  std::uint32_t rule;
  // An ending with letter classes, as code points (kAnyConsonant, kAnyVowel); empty for
  // a plain ending. `anchored`: the pattern must cover the whole word.
  std::u32string pattern;
  bool anchored = false;
};

// Lets the exceptions be looked up by a string_view, without a copy of the word.
struct WordHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view word) const noexcept {
    return std::hash<std::string_view>{}(word);
  }
};

struct PartRules {
  std::vector<Rule> rules;
  // Lower-case word -> rules testing it, in precedence order.
  std::unordered_map<std::string, std::vector<std::uint32_t>, WordHash, std::equal_to<>> exceptions;
  // Last character of an ending -> endings with that last character, in precedence order:
  // the Cyrillic block (U+0400..U+047F) in a table, other characters in a map.
  std::array<std::vector<SuffixEntry>, 0x80> cyrillic_suffixes;
  std::unordered_map<char32_t, std::vector<SuffixEntry>> other_suffixes;

  static bool is_cyrillic(char32_t c) { return c >= 0x400 && c < 0x480; }

  std::vector<SuffixEntry>& suffixes_for(char32_t last) {
    return is_cyrillic(last) ? cyrillic_suffixes[last - 0x400] : other_suffixes[last];
  }
  // The endings ending in `last`; nullptr when there are none.
  const std::vector<SuffixEntry>* find_suffixes(char32_t last) const {
    if (is_cyrillic(last)) return &cyrillic_suffixes[last - 0x400];
    const auto it = other_suffixes.find(last);
    return it == other_suffixes.end() ? nullptr : &it->second;
  }
};

[[noreturn]] void bad_rules(const std::string& what) {
  throw Error("BadDeclensionRules", "declension rules: " + what);
}

Gender parse_gender(const nlohmann::json& value) {
  const std::string text = value.is_string() ? value.get<std::string>() : std::string();
  if (text == "male") return Gender::Male;
  if (text == "female") return Gender::Female;
  if (text == "androgynous") return Gender::Androgynous;
  bad_rules("unknown gender '" + text + "'");
}

Modification parse_modification(const std::string& text) {
  Modification mod;
  if (text == ".") return mod;
  std::size_t i = 0;
  while (i < text.size() && text[i] == '-') ++i;
  if (i > 255) bad_rules("modification '" + text + "' cuts too much");
  mod.cut = static_cast<std::uint8_t>(i);
  mod.append = text::sanitize_utf8(text.substr(i));
  return mod;
}

// The last character of UTF-8 text (0 for the empty text).
char32_t last_char(std::string_view utf8) {
  if (utf8.empty()) return 0;
  std::size_t start = utf8.size() - 1;
  while (start > 0 && utf8.size() - start < 4 &&
         (static_cast<unsigned char>(utf8[start]) & 0xC0) == 0x80)
    --start;
  std::size_t pos = start;
  return text::decode_utf8(utf8, pos);
}

bool is_consonant(char32_t c) {
  static constexpr std::u32string_view kConsonants = U"бвгджзйклмнпрстфхцчшщ";
  return kConsonants.find(c) != std::u32string_view::npos;
}

bool is_vowel(char32_t c) {
  static constexpr std::u32string_view kVowels = U"аеёиоуыэюя";
  return kVowels.find(c) != std::u32string_view::npos;
}

// Whether the lower-case word `lower` ends with (or, anchored, is) the pattern.
bool matches_pattern(std::string_view lower, const SuffixEntry& entry) {
  std::size_t end = lower.size();
  for (auto it = entry.pattern.rbegin(); it != entry.pattern.rend(); ++it) {
    if (end == 0) return false;
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(lower[start]) & 0xC0) == 0x80) --start;
    std::size_t pos = start;
    const char32_t c = text::decode_utf8(lower.substr(0, end), pos);
    const bool fits = *it == kAnyConsonant ? is_consonant(c)
                      : *it == kAnyVowel   ? is_vowel(c)
                                           : *it == c;
    if (!fits) return false;
    end = start;
  }
  return !entry.anchored || end == 0;
}

// Appends `word` in lower case to `out`.
void append_lower(std::string& out, std::string_view word) {
  for (std::size_t pos = 0; pos < word.size();)
    text::append_utf8(out, text::to_lower(text::decode_utf8(word, pos)));
}

// A suffix entry for the ending `test` as written in the rules. With `patterns`, a
// leading ^ and the letters C and V have their pattern meaning.
SuffixEntry make_suffix(std::string_view test, std::uint32_t rule, bool patterns) {
  SuffixEntry entry{{}, rule, {}, false};
  if (patterns && test.find_first_of("^CV") != std::string_view::npos) {
    if (test.front() == '^') {
      entry.anchored = true;
      test.remove_prefix(1);
    }
    for (std::size_t pos = 0; pos < test.size();) {
      const char32_t c = text::decode_utf8(test, pos);
      entry.pattern.push_back(c == U'C'   ? kAnyConsonant
                              : c == U'V' ? kAnyVowel
                                          : text::to_lower(c));
    }
    if (entry.pattern.empty() || entry.pattern.back() >= kAnyConsonant)
      bad_rules("the ending '" + std::string(test) + "' must end in a letter");
    std::size_t plain = entry.pattern.size();
    while (plain > 0 && entry.pattern[plain - 1] < kAnyConsonant) --plain;
    for (std::size_t i = plain; i < entry.pattern.size(); ++i)
      text::append_utf8(entry.ending, entry.pattern[i]);
    return entry;
  }
  append_lower(entry.ending, test);
  return entry;
}

// Adds the rules of one section ("exceptions" or "suffixes") of one part.
void add_section(PartRules& part, const nlohmann::json& section, bool exceptions, bool patterns) {
  if (section.is_null()) return;
  if (!section.is_array()) bad_rules("a rule section is not a list");
  for (const auto& entry : section) {
    if (!entry.is_object()) bad_rules("a rule is not an object");
    Rule rule;
    rule.gender = parse_gender(entry.value("gender", nlohmann::json()));
    const auto& mods = entry.at("mods");
    if (!mods.is_array() || mods.size() != kCaseCount) bad_rules("a rule needs five mods");
    for (std::size_t c = 0; c < kCaseCount; ++c)
      rule.mods[c] = parse_modification(mods[c].get<std::string>());
    if (entry.contains("tags"))
      for (const auto& tag : entry.at("tags"))
        if (tag.is_string() && tag.get<std::string>() == "first_word") rule.first_word = true;
    const auto index = static_cast<std::uint32_t>(part.rules.size());
    part.rules.push_back(std::move(rule));
    for (const auto& test : entry.at("test")) {
      const std::string written = text::sanitize_utf8(test.get<std::string>());
      if (written.empty()) bad_rules("a rule tests an empty ending");
      if (exceptions) {
        std::string word;
        append_lower(word, written);
        part.exceptions[word].push_back(index);
      } else {
        SuffixEntry suffix = make_suffix(written, index, patterns);
        const char32_t key =
            suffix.pattern.empty() ? last_char(suffix.ending) : suffix.pattern.back();
        part.suffixes_for(key).push_back(std::move(suffix));
      }
    }
  }
}

bool fits(const Rule& rule, Gender gender, bool first_of_compound) {
  if (rule.first_word && !first_of_compound) return false;
  return rule.gender == Gender::Androgynous || rule.gender == gender;
}

}  // namespace

struct DeclensionEngine::Rules {
  std::array<PartRules, 3> parts;  // indexed by NamePart

  // The first rule that fits `lower`, a word in lower case; nullptr when none does.
  const Rule* find(NamePart part, Gender gender, std::string_view lower,
                   bool first_of_compound) const {
    if (lower.empty()) return nullptr;
    const PartRules& rules = parts[static_cast<std::size_t>(part)];
    if (!rules.exceptions.empty())
      if (auto it = rules.exceptions.find(lower); it != rules.exceptions.end())
        for (std::uint32_t index : it->second)
          if (fits(rules.rules[index], gender, first_of_compound)) return &rules.rules[index];
    if (const auto* entries = rules.find_suffixes(last_char(lower)))
      for (const SuffixEntry& entry : *entries)
        if (fits(rules.rules[entry.rule], gender, first_of_compound) &&
            lower.ends_with(entry.ending) &&
            (entry.pattern.empty() || matches_pattern(lower, entry)))
          return &rules.rules[entry.rule];
    return nullptr;
  }
};

std::string_view gender_name(Gender gender) {
  switch (gender) {
    case Gender::Male:
      return "male";
    case Gender::Female:
      return "female";
    case Gender::Androgynous:
      break;
  }
  return "androgynous";
}

DeclensionEngine::DeclensionEngine(std::unique_ptr<Rules> rules) : rules_(std::move(rules)) {}
DeclensionEngine::DeclensionEngine(DeclensionEngine&&) noexcept = default;
DeclensionEngine& DeclensionEngine::operator=(DeclensionEngine&&) noexcept = default;
DeclensionEngine::~DeclensionEngine() = default;

DeclensionEngine DeclensionEngine::from_json(std::string_view rules_json,
                                             std::string_view overlay_json) {
  static constexpr std::array<const char*, 3> kPartKeys = {"lastname", "firstname", "middlename"};
  auto rules = std::make_unique<Rules>();
  try {
    const auto base = nlohmann::json::parse(rules_json);
    const auto overlay =
        overlay_json.empty() ? nlohmann::json::object() : nlohmann::json::parse(overlay_json);
    for (std::size_t p = 0; p < kPartKeys.size(); ++p) {
      PartRules& part = rules->parts[p];
      const char* key = kPartKeys[p];
      for (const char* section : {"exceptions", "suffixes"}) {
        const bool exceptions = std::string_view(section) == "exceptions";
        if (overlay.contains(key))
          add_section(part, overlay[key].value(section, nlohmann::json()), exceptions, true);
        if (!base.contains(key)) bad_rules(std::string("no section '") + key + "'");
        add_section(part, base[key].value(section, nlohmann::json()), exceptions, false);
      }
    }
  } catch (const nlohmann::json::exception& e) {
    bad_rules(e.what());
  }
  return DeclensionEngine(std::move(rules));
}

const DeclensionEngine& DeclensionEngine::standard() {
  static const DeclensionEngine engine = from_json(petrovich_rules_json(), kOverlayRules);
  return engine;
}

namespace {

void apply(const Modification& mod, std::string_view word, std::string& out) {
  // Cut `mod.cut` characters (not bytes) off the end.
  std::size_t keep = word.size();
  for (std::size_t n = 0; n < mod.cut && keep > 0; ++n) {
    --keep;
    while (keep > 0 && (static_cast<unsigned char>(word[keep]) & 0xC0) == 0x80) --keep;
  }
  out.append(word.substr(0, keep)).append(mod.append);
}

// Declines `word` into forms[c] for every case c in [first_case, end_case).
void decline_into(const DeclensionEngine::Rules& rules, NamePart part, Gender gender,
                  std::string_view word, bool first_of_compound, std::size_t first_case,
                  std::size_t end_case, CaseForms& forms) {
  static const Modification kKeep;
  std::string lower;
  std::string_view rest = word;
  // A hyphenated word is declined piece by piece; every piece but the last is the first
  // word of a compound. A man's double first name changes only its last piece
  // (Абдул-Азиз → Абдул-Азиза, Жан-Поль → Жан-Поля).
  const bool keep_leading_pieces = part == NamePart::FirstName && gender == Gender::Male;
  for (bool first_piece = true;; first_piece = false) {
    const std::size_t hyphen = rest.find('-');
    const bool last_piece = hyphen == std::string_view::npos;
    const std::string_view piece = rest.substr(0, last_piece ? rest.size() : hyphen);
    // A piece followed by text (not only hyphens) is a leading one.
    const bool leading = !last_piece && rest.find_first_not_of('-', hyphen + 1) != rest.npos;
    const Rule* rule = nullptr;
    if (!leading || !keep_leading_pieces) {
      lower.clear();
      append_lower(lower, piece);
      rule = rules.find(part, gender, lower, first_of_compound || !last_piece);
    }
    for (std::size_t c = first_case; c < end_case; ++c) {
      if (!first_piece) forms[c].push_back('-');
      apply(rule != nullptr ? rule->mods[c] : kKeep, piece, forms[c]);
    }
    if (last_piece) break;
    rest.remove_prefix(hyphen + 1);
  }
}

}  // namespace

CaseForms DeclensionEngine::decline_all(NamePart part, Gender gender, std::string_view word,
                                        bool first_of_compound) const {
  CaseForms forms;
  decline_into(*rules_, part, gender, word, first_of_compound, 0, kCaseCount, forms);
  return forms;
}

std::string DeclensionEngine::decline(NamePart part, Gender gender,
                                      GrammaticalCase grammatical_case, std::string_view word,
                                      bool first_of_compound) const {
  CaseForms forms;
  const auto c = static_cast<std::size_t>(grammatical_case);
  decline_into(*rules_, part, gender, word, first_of_compound, c, c + 1, forms);
  return std::move(forms[c]);
}

}  // namespace zorvik::declension
