// Words typed with Russian and English letters mixed (a Latin «o» inside a surname).
//
// A word is a run of word characters: letters and digits of any script and "_". Only the
// Russian letters а–я, А–Я, ё, Ё and the English letters a–z, A–Z are counted; a word
// holding both has a finding, and a cell with at least one such word is replaced by an
// error text that quotes the whole cell and every finding.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tables/data_table.h"

namespace zorvik::listproc {

// The piece of text that marks a cell rewritten by find_mixing_alphabets.
inline constexpr std::string_view kMixingMarker = "найдено смешение русского и английского:";

// The finding for one word, or nothing when it uses one alphabet (or none).
std::optional<std::string> check_mixing(std::string_view word);

// The cell unchanged, or "Ошибка: в тексте " + text + " найдено смешение русского и
// английского: " + the findings joined by "; ".
Cell find_mixing_alphabets(const Cell& cell);

// find_mixing_alphabets over every cell of the table, or of one column.
void mark_mixed_alphabets(DataTable& table);
void mark_mixed_alphabets(DataTable& table, std::size_t column);

}  // namespace zorvik::listproc
