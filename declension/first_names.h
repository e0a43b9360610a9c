// A compiled-in list of first names with the gender they give on their own.
//
// The list holds the common Russian first names, the common names of the peoples of
// Russia and its neighbours, and the foreign names met in documents, above all those whose
// ending misleads: male names in -а, -я, -ь, -и, -е (Никита, Игорь, Гарри, Хосе), female
// names in a consonant, -ь, -и, -е, -о, -у (Кармен, Любовь, Мэри, Анке, Марго, Алсу), and
// the names that serve both men and women (Саша, Женя), which decide nothing.
#pragma once

#include <string_view>

namespace zorvik::declension {

enum class ListedGender : unsigned char { NotListed, Male, Female, Both };

// The verdict of the list for `lower`, a first name in lower case (one piece of a double
// name); NotListed for a name the list does not hold.
ListedGender listed_first_name_gender(std::string_view lower);

}  // namespace zorvik::declension
