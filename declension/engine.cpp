#include "declension/engine.h"

#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "text/unicode.h"

namespace zorvik::declension {

namespace {

// Our corrections to the built-in rules, in their format; they take precedence. Each one
// fixes names the built-in rules decline wrongly:
// - Кузнец, Швец, Жнец keep their е (the -ец rule gives Кузнца); Блок, Сок, Рок their о;
// - Ткач, Грач and other nouns stressed on -ач take -ом (Ткачом, not Ткачем);
// - Воробей, Соловей drop their е (Воробья, not Воробея);
// - Гусь declines (the built-in rules keep it unchanged);
// - Цой, Вий, Сой, Хой stay unchanged for a woman (the built-in exception fits both);
// - -ёва is a female ending like -ова and -ева (Соловьёва, Горбачёва);
// - Нинель and Рашель decline like Любовь (the built-in exception keeps them unchanged);
// - a first name in a sibilant and -а takes -ей in the instrumental for men too (Мишей,
//   Сашей; the built-in rule gives Мишой).
constexpr std::string_view kOverlayRules = R"json({
  "lastname": {
    "exceptions": [
      { "gender": "male", "test": ["кузнец", "швец", "жнец", "блок", "сок", "рок"],
        "mods": ["а", "у", "а", "ом", "е"] },
      { "gender": "male", "test": ["ткач", "грач", "богач", "силач", "лихач", "скрипач",
                                   "трубач", "усач", "калач"],
        "mods": ["а", "у", "а", "ом", "е"] },
      { "gender": "male", "test": ["воробей", "соловей"],
        "mods": ["--ья", "--ью", "--ья", "--ьем", "--ье"] },
      { "gender": "male", "test": ["гусь"],
        "mods": ["-я", "-ю", "-я", "-ем", "-е"] },
      { "gender": "female", "test": ["вий", "сой", "цой", "хой"],
        "mods": [".", ".", ".", ".", "."] }
    ],
    "suffixes": [
      { "gender": "female", "test": ["ёва"],
        "mods": ["-ой", "-ой", "-у", "-ой", "-ой"] }
    ]
  },
  "firstname": {
    "exceptions": [
      { "gender": "female", "test": ["нинель", "рашель"],
        "mods": ["-и", "-и", ".", "ю", "-и"] }
    ],
    "suffixes": [
      { "gender": "androgynous", "test": ["ша", "жа", "ча", "ща"],
        "mods": ["-и", "-е", "-у", "-ей", "-е"] }
    ]
  },
  "middlename": { "exceptions": [], "suffixes": [] }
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

struct SuffixEntry {
  std::string ending;  // lower case, UTF-8
  std::uint32_t rule;
};

struct PartRules {
  std::vector<Rule> rules;
  // Lower-case word -> rules testing it, in precedence order.
  std::unordered_map<std::string, std::vector<std::uint32_t>> exceptions;
  // Last character of an ending -> endings with that last character, in precedence order.
  std::unordered_map<char32_t, std::vector<SuffixEntry>> suffixes;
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

// Appends `word` in lower case to `out`.
void append_lower(std::string& out, std::string_view word) {
  for (std::size_t pos = 0; pos < word.size();)
    text::append_utf8(out, text::to_lower(text::decode_utf8(word, pos)));
}

// Adds the rules of one section ("exceptions" or "suffixes") of one part.
void add_section(PartRules& part, const nlohmann::json& section, bool exceptions) {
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
      std::string word;
      append_lower(word, text::sanitize_utf8(test.get<std::string>()));
      if (word.empty()) bad_rules("a rule tests an empty ending");
      if (exceptions)
        part.exceptions[word].push_back(index);
      else
        part.suffixes[last_char(word)].push_back({std::move(word), index});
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
      if (auto it = rules.exceptions.find(std::string(lower)); it != rules.exceptions.end())
        for (std::uint32_t index : it->second)
          if (fits(rules.rules[index], gender, first_of_compound)) return &rules.rules[index];
    if (auto it = rules.suffixes.find(last_char(lower)); it != rules.suffixes.end())
      for (const SuffixEntry& entry : it->second)
        if (lower.ends_with(entry.ending) &&
            fits(rules.rules[entry.rule], gender, first_of_compound))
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
          add_section(part, overlay[key].value(section, nlohmann::json()), exceptions);
        if (!base.contains(key)) bad_rules(std::string("no section '") + key + "'");
        add_section(part, base[key].value(section, nlohmann::json()), exceptions);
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
  // word of a compound.
  for (bool first_piece = true;; first_piece = false) {
    const std::size_t hyphen = rest.find('-');
    const bool last_piece = hyphen == std::string_view::npos;
    const std::string_view piece = rest.substr(0, last_piece ? rest.size() : hyphen);
    lower.clear();
    append_lower(lower, piece);
    const Rule* rule = rules.find(part, gender, lower, first_of_compound || !last_piece);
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
