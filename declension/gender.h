// Gender of a person from the parts of their full name.
//
// The name parts are consulted in order of reliability, and the first one that decides
// wins:
//   1. the patronymic: -ич, -оглы, -улы, -уулу male; -вна, -чна, -шна (so -ична), -кызы,
//      -гызы female;
//   2. the first name, if our list of first names holds it (see first_names.h); a name
//      the list gives to both men and women (Саша, Женя) decides nothing here or in 4;
//   3. the last name: -ова, -ева, -ёва, -ина, -ына, -ая (-ская, -цкая), -яя female; -ов,
//      -ев, -ёв, -ин, -ын, -ой, -ый, -ий (-ский, -цкий) male;
//   4. the first name's ending: -а/-я female; a consonant, -й or -о male.
// A hyphenated part is judged by its first piece (a first name) or either piece (a last
// name). Letter case does not matter. When no part decides, the result is empty.
#pragma once

#include <optional>
#include <string_view>

#include "declension/engine.h"

namespace zorvik::declension {

class GenderDetector {
 public:
  // Gender from last, first and middle name; nullopt when no rule decided.
  std::optional<Gender> detect(std::string_view last_name, std::string_view first_name,
                               std::string_view middle_name) const;
  // Gender from last and first name only.
  std::optional<Gender> detect(std::string_view last_name, std::string_view first_name) const;

  // The single parts' verdicts, for tests and diagnostics. by_first_name is the list,
  // then the ending.
  static std::optional<Gender> by_middle_name(std::string_view middle_name);
  static std::optional<Gender> by_first_name(std::string_view first_name);
  static std::optional<Gender> by_last_name(std::string_view last_name);
};

}  // namespace zorvik::declension
