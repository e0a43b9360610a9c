// The rule-based declension engine for Russian personal names.
//
// A rule set holds, per name-part kind (last, first, middle name), a list of exceptions
// (whole words) and a list of suffix rules (word endings). Each rule has a gender
// ("male", "female" or "androgynous"), the words or endings it tests, and one
// modification per oblique case: "." keeps the word, otherwise every leading "-" cuts
// one character from the end and the rest is appended ("--ого" turns Горький into
// Горького). A rule tagged "first_word" applies only to a piece of a hyphenated name
// that is not its last piece (Бонч in Бонч-Бруевич). In our corrections an ending may
// also hold letter classes: C stands for any consonant, V for any vowel, and a leading ^
// makes the ending cover the whole word ("^CCок" fits Блок, "Vлец" fits Стрелец); its
// last letter must be a plain one.
//
// To decline a word the engine lowercases it and takes the first rule that fits the
// gender — an androgynous rule fits every gender, a male or female rule only its own —
// looking at the exceptions before the suffixes and, within each, at our own corrections
// before the built-in rules. A word no rule fits comes back unchanged. A hyphenated word
// is declined piece by piece. The letters a rule appends are lower case; the rest of
// the word keeps its letter case. A man's hyphenated first name changes only its last
// piece (Абдул-Азиз → Абдул-Азиза).
//
// The built-in rules are rules.json of the npm package petrovich 0.2.1, compiled into
// the program; kOverlayRules in engine.cpp holds our corrections in the same format.
// The engine keeps no state between calls and is safe to share between threads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zorvik::declension {

enum class Gender : std::uint8_t { Male, Female, Androgynous };
enum class NamePart : std::uint8_t { LastName, FirstName, MiddleName };
enum class GrammaticalCase : std::uint8_t {
  Genitive,       // Родительный
  Dative,         // Дательный
  Accusative,     // Винительный
  Instrumental,   // Творительный
  Prepositional,  // Предложный
};

inline constexpr std::size_t kCaseCount = 5;
inline constexpr std::array<GrammaticalCase, kCaseCount> kAllCases = {
    GrammaticalCase::Genitive, GrammaticalCase::Dative, GrammaticalCase::Accusative,
    GrammaticalCase::Instrumental, GrammaticalCase::Prepositional};

// One text per oblique case, in the order of kAllCases.
using CaseForms = std::array<std::string, kCaseCount>;

std::string_view gender_name(Gender gender);  // "male", "female", "androgynous"

class DeclensionEngine {
 public:
  // The engine over the compiled-in rules and our corrections, built on first use.
  static const DeclensionEngine& standard();

  // An engine over `rules_json` with `overlay_json` (same format, may be empty) taking
  // precedence. Throws zorvik::Error of kind "BadDeclensionRules" on malformed rules.
  static DeclensionEngine from_json(std::string_view rules_json, std::string_view overlay_json);

  DeclensionEngine(DeclensionEngine&&) noexcept;
  DeclensionEngine& operator=(DeclensionEngine&&) noexcept;
  ~DeclensionEngine();

  // `word` in `grammatical_case`. `first_of_compound` says that `word` is the first half
  // of a name the caller split at its hyphen, so "first_word" rules apply to it.
  std::string decline(NamePart part, Gender gender, GrammaticalCase grammatical_case,
                      std::string_view word, bool first_of_compound = false) const;

  // `word` in all five cases at once; the same texts as five calls of decline().
  CaseForms decline_all(NamePart part, Gender gender, std::string_view word,
                        bool first_of_compound = false) const;

  struct Rules;  // the parsed rule set, private to engine.cpp

 private:
  explicit DeclensionEngine(std::unique_ptr<Rules> rules);
  std::unique_ptr<Rules> rules_;
};

// The JSON text of the compiled-in rule set (generated from rules.json at build time).
std::string_view petrovich_rules_json();

}  // namespace zorvik::declension
