#include "listproc/mixing.h"

#include <vector>

#include "text/unicode.h"

namespace zorvik::listproc {

namespace {

bool is_cyrillic(char32_t cp) {
  return (cp >= U'а' && cp <= U'я') || (cp >= U'А' && cp <= U'Я') || cp == U'ё' || cp == U'Ё';
}

bool is_latin(char32_t cp) {
  return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
}

bool is_word_char(char32_t cp) {
  return cp == '_' || text::is_letter(cp) || text::is_digit(cp);
}

std::string joined(const std::vector<char32_t>& letters, char separator) {
  std::string out;
  for (std::size_t i = 0; i < letters.size(); ++i) {
    if (i > 0) out.push_back(separator);
    text::append_utf8(out, letters[i]);
  }
  return out;
}

// Whether the text can hold a word of both alphabets at all: it needs a Cyrillic letter
// (lead byte D0 or D1) and an ASCII letter.
bool may_mix(std::string_view text) {
  bool cyrillic = false, latin = false;
  for (char c : text) {
    const unsigned char b = static_cast<unsigned char>(c);
    cyrillic |= b == 0xD0 || b == 0xD1;
    latin |= (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
    if (cyrillic && latin) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> check_mixing(std::string_view word) {
  std::vector<char32_t> cyrillic, latin;
  for (std::size_t pos = 0; pos < word.size();) {
    const char32_t cp = text::decode_utf8(word, pos);
    if (is_cyrillic(cp))
      cyrillic.push_back(cp);
    else if (is_latin(cp))
      latin.push_back(cp);
  }
  if (cyrillic.empty() || latin.empty()) return std::nullopt;
  std::string finding = "Ошибка: в слове " + std::string(word);
  if (cyrillic.size() > latin.size())
    return finding + " найдены английские буквы: " + joined(latin, ',');
  if (cyrillic.size() < latin.size())
    return finding + " найдены русские буквы: " + joined(cyrillic, ',');
  return finding + " найдены русские буквы: " + joined(cyrillic, ',') +
         " и английские буквы: " + joined(latin, ';');
}

Cell find_mixing_alphabets(const Cell& cell) {
  if (!cell || !may_mix(*cell)) return cell;
  const std::string_view text = *cell;
  std::string findings;
  std::size_t word_start = 0;
  const auto end_word = [&](std::size_t end) {
    if (end > word_start) {
      if (auto finding = check_mixing(text.substr(word_start, end - word_start))) {
        if (!findings.empty()) findings += "; ";
        findings += *finding;
      }
    }
  };
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    if (!is_word_char(text::decode_utf8(text, pos))) {
      end_word(start);
      word_start = pos;
    }
  }
  end_word(text.size());
  if (findings.empty()) return cell;
  return "Ошибка: в тексте " + *cell + " " + std::string(kMixingMarker) + " " + findings;
}

void mark_mixed_alphabets(DataTable& table) {
  for (std::size_t c = 0; c < table.column_count(); ++c) {
    for (std::size_t r = 0; r < table.row_count(); ++r) {
      const Cell& cell = table.cell(r, c);
      if (!cell || !may_mix(*cell)) continue;
      Cell marked = find_mixing_alphabets(cell);
      if (marked != cell) table.set_cell(r, c, std::move(marked));
    }
  }
}

}  // namespace zorvik::listproc
