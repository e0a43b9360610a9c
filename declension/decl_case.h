// Declension of one full name (ФИО) held as text.
//
// A full name is last name, first name and middle name separated by white space; two
// words (no middle name) are declined as well. These operations never fail on a bad
// name: where a name cannot be handled they return one of the fixed texts below in
// place of the result, and that text ends up in the user's documents and check
// workbook, where the user sees it and corrects the source list.
//
// Splitting differs on purpose: decl_on_case and extract_case_part_fio split at runs of
// any Unicode white space (a no-break space included), create_initials and split_fio at
// the ASCII space only.
#pragma once

#include <string>
#include <string_view>

#include "declension/engine.h"
#include "declension/gender.h"

namespace zorvik::declension {

// The failure texts, letter for letter as the users know them.
inline constexpr std::string_view kWrongWordCount =
    "Проверьте количество слов в ФИО, должно быть 3 или 2 разделенных пробелами слова";
inline constexpr std::string_view kWrongWordCountInDeclined =
    "Проверьте количество слов в ФИО, должно быть 3 или 2 слова разделенных пробелами слова";
inline constexpr std::string_view kWrongWordCountForSplit =
    "Проверьте количество слов, должно быть 3 разделенных пробелами слова";
inline constexpr std::string_view kCannotDecline = "Не удалось просклонять";

// The full name in `grammatical_case`: every word capitalised and declined, joined by
// single spaces; kWrongWordCount unless it has two or three words.
std::string decl_on_case(std::string_view full_name, GrammaticalCase grammatical_case);

// decl_on_case in all five cases, in the order of kAllCases. The same texts as five
// calls, with the gender detected and every word looked up once.
CaseForms decl_on_all_cases(std::string_view full_name);

// A last name in a case. A double last name (one hyphen) has each half capitalised and
// declined on its own; with two or more hyphens the result is kCannotDecline.
std::string case_lastname(const DeclensionEngine& engine, std::string_view last_name, Gender gender,
                          GrammaticalCase grammatical_case);

// A declined first or middle name with both halves of a double name capitalised
// ("Анны-марии" -> "Анны-Марии"); unchanged without a hyphen; kCannotDecline with two or
// more hyphens.
std::string capitalize_double_name(std::string_view word);

// The gender for the declension: the detector's verdict, androgynous when it decides
// nothing.
Gender detect_gender(const GenderDetector& detector, std::string_view last_name,
                     std::string_view first_name, std::string_view middle_name);
Gender detect_gender_two_part(const GenderDetector& detector, std::string_view last_name,
                              std::string_view first_name);

// One word of a declined full name: `part` "lastname" gives the first word, "firstname"
// the second, anything else the third (the empty text for a two-word name).
// kWrongWordCountInDeclined unless the text has two or three words.
std::string extract_case_part_fio(std::string_view declined_full_name, std::string_view part);

// The short form with initials of a three-word full name (split at ASCII spaces):
// `order` "ФИ" gives "Иванов И.И.", anything else "И.И. Иванов"; `spacing` "без пробела"
// writes the initials together, anything else as "И. И.". A double name gives a double
// initial (Анна-Мария -> А-М). Anything but three words comes back unchanged.
// A first or middle name with a hyphen at one end keeps the hyphen beside the initial of
// the other side ("-Анна" -> "-А", "Анна-" -> "А-", "-" -> "-").
std::string create_initials(std::string_view full_name, std::string_view order,
                            std::string_view spacing);

// Word `part` (0 last, 1 first, 2 middle name) of a full name split at single ASCII
// spaces; kWrongWordCountForSplit unless there are exactly three pieces.
std::string split_fio(std::string_view full_name, int part);

}  // namespace zorvik::declension
