#include "declension/decl_case.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "text/unicode.h"

namespace zorvik::declension {

namespace {

std::size_t count_hyphens(std::string_view word) {
  return static_cast<std::size_t>(std::count(word.begin(), word.end(), '-'));
}

std::string join_halves(std::string_view first, std::string_view second) {
  std::string out;
  out.reserve(first.size() + second.size() + 1);
  out.append(first).push_back('-');
  out.append(second);
  return out;
}

// case_lastname in every case at once.
CaseForms case_lastname_all(const DeclensionEngine& engine, std::string_view last_name,
                            Gender gender) {
  const std::size_t hyphens = count_hyphens(last_name);
  if (hyphens == 0) return engine.decline_all(NamePart::LastName, gender, last_name);
  CaseForms forms;
  if (hyphens > 1) {
    forms.fill(std::string(kCannotDecline));
    return forms;
  }
  const std::size_t at = last_name.find('-');
  const CaseForms first = engine.decline_all(NamePart::LastName, gender,
                                             text::capitalize(last_name.substr(0, at)), true);
  const CaseForms second =
      engine.decline_all(NamePart::LastName, gender, text::capitalize(last_name.substr(at + 1)));
  for (std::size_t c = 0; c < kCaseCount; ++c) forms[c] = join_halves(first[c], second[c]);
  return forms;
}

// The parts of a full name, capitalised, with the gender to decline them by; nullopt
// unless the name has two or three words.
struct PreparedName {
  std::string last, first, middle;
  bool has_middle = false;
  Gender gender = Gender::Androgynous;
};

std::optional<PreparedName> prepare(std::string_view full_name) {
  const std::vector<std::string_view> words = text::split_white_space(full_name);
  if (words.size() != 2 && words.size() != 3) return std::nullopt;
  static const GenderDetector detector;
  PreparedName name;
  name.last = text::capitalize(words[0]);
  name.first = text::capitalize(words[1]);
  if (words.size() == 3) {
    name.middle = text::capitalize(words[2]);
    name.has_middle = true;
    name.gender = detect_gender(detector, name.last, name.first, name.middle);
  } else {
    name.gender = detect_gender_two_part(detector, name.last, name.first);
  }
  return name;
}

void append_word(std::string& out, std::string_view word) {
  if (!out.empty()) out.push_back(' ');
  out.append(word);
}

}  // namespace

std::string case_lastname(const DeclensionEngine& engine, std::string_view last_name, Gender gender,
                          GrammaticalCase grammatical_case) {
  const std::size_t hyphens = count_hyphens(last_name);
  if (hyphens == 0) return engine.decline(NamePart::LastName, gender, grammatical_case, last_name);
  if (hyphens > 1) return std::string(kCannotDecline);
  const std::size_t at = last_name.find('-');
  return join_halves(engine.decline(NamePart::LastName, gender, grammatical_case,
                                    text::capitalize(last_name.substr(0, at)), true),
                     engine.decline(NamePart::LastName, gender, grammatical_case,
                                    text::capitalize(last_name.substr(at + 1))));
}

std::string capitalize_double_name(std::string_view word) {
  const std::size_t hyphens = count_hyphens(word);
  if (hyphens == 0) return std::string(word);
  if (hyphens > 1) return std::string(kCannotDecline);
  const std::size_t at = word.find('-');
  return join_halves(text::capitalize(word.substr(0, at)), text::capitalize(word.substr(at + 1)));
}

Gender detect_gender(const GenderDetector& detector, std::string_view last_name,
                     std::string_view first_name, std::string_view middle_name) {
  return detector.detect(last_name, first_name, middle_name).value_or(Gender::Androgynous);
}

Gender detect_gender_two_part(const GenderDetector& detector, std::string_view last_name,
                              std::string_view first_name) {
  return detector.detect(last_name, first_name).value_or(Gender::Androgynous);
}

std::string decl_on_case(std::string_view full_name, GrammaticalCase grammatical_case) {
  const auto name = prepare(full_name);
  if (!name) return std::string(kWrongWordCount);
  const DeclensionEngine& engine = DeclensionEngine::standard();
  std::string out = case_lastname(engine, name->last, name->gender, grammatical_case);
  append_word(out, capitalize_double_name(engine.decline(NamePart::FirstName, name->gender,
                                                         grammatical_case, name->first)));
  if (name->has_middle)
    append_word(out, capitalize_double_name(engine.decline(NamePart::MiddleName, name->gender,
                                                           grammatical_case, name->middle)));
  return out;
}

CaseForms decl_on_all_cases(std::string_view full_name) {
  CaseForms out;
  const auto name = prepare(full_name);
  if (!name) {
    out.fill(std::string(kWrongWordCount));
    return out;
  }
  const DeclensionEngine& engine = DeclensionEngine::standard();
  out = case_lastname_all(engine, name->last, name->gender);
  const CaseForms first = engine.decline_all(NamePart::FirstName, name->gender, name->first);
  CaseForms middle;
  if (name->has_middle)
    middle = engine.decline_all(NamePart::MiddleName, name->gender, name->middle);
  for (std::size_t c = 0; c < kCaseCount; ++c) {
    append_word(out[c], capitalize_double_name(first[c]));
    if (name->has_middle) append_word(out[c], capitalize_double_name(middle[c]));
  }
  return out;
}

std::string extract_case_part_fio(std::string_view declined_full_name, std::string_view part) {
  const std::vector<std::string_view> words = text::split_white_space(declined_full_name);
  if (words.size() != 2 && words.size() != 3) return std::string(kWrongWordCountInDeclined);
  if (part == "lastname") return std::string(words[0]);
  if (part == "firstname") return std::string(words[1]);
  return words.size() == 3 ? std::string(words[2]) : std::string();
}

namespace {

// The initial of a first or middle name, in upper case: its first character, or for a
// double name the first characters of its first two halves joined by a hyphen.
std::string initial_of(std::string_view name) {
  const std::size_t hyphen = name.find('-');
  if (hyphen == std::string_view::npos) return text::to_upper(text::first_chars(name, 1));
  std::string_view after = name.substr(hyphen + 1);
  after = after.substr(0, after.find('-'));
  return text::to_upper(
      join_halves(text::first_chars(name.substr(0, hyphen), 1), text::first_chars(after, 1)));
}

}  // namespace

std::string create_initials(std::string_view full_name, std::string_view order,
                            std::string_view spacing) {
  std::vector<std::string_view> pieces;
  for (std::string_view piece : text::split(full_name, ' '))
    if (!piece.empty()) pieces.push_back(text::trim(piece));
  if (pieces.size() != 3) return std::string(full_name);
  const std::string_view last = pieces[0];
  const std::string first = initial_of(pieces[1]);
  const std::string middle = initial_of(pieces[2]);
  const std::string_view between = spacing == "без пробела" ? "." : ". ";
  std::string out;
  out.reserve(last.size() + first.size() + middle.size() + 6);
  if (order == "ФИ") {
    out.append(last).append(" ").append(first).append(between).append(middle).append(".");
  } else {
    out.append(first).append(between).append(middle).append(". ").append(last);
  }
  return out;
}

std::string split_fio(std::string_view full_name, int part) {
  const std::vector<std::string_view> pieces = text::split(full_name, ' ');
  if (pieces.size() != 3) return std::string(kWrongWordCountForSplit);
  if (part < 0 || part > 2) return std::string();
  return std::string(pieces[static_cast<std::size_t>(part)]);
}

}  // namespace zorvik::declension
