#include "text/unicode.h"

#include <gtest/gtest.h>

#include <random>

namespace zorvik::text {
namespace {

TEST(Utf8, MalformedBytesBecomeReplacementCharacters) {
  struct Case {
    std::string input;
    std::u32string expected;
  };
  const Case cases[] = {
      {"Ж", U"Ж"},
      {"\xF0\x9F\x98\x80", U"\U0001F600"},
      {"\xC0\xAF", U"\uFFFD\uFFFD"},                      // overlong '/'
      {"\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD"},            // overlong, three bytes
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},            // a surrogate
      {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"a\xD0", U"a\uFFFD"},                              // cut short at the end
      {"\xD0"
       "a",
       U"\uFFFDa"},           // cut short before ASCII
      {"\x80Ж", U"\uFFFDЖ"},  // stray continuation byte
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_u32(c.input), c.expected) << c.input;
    EXPECT_EQ(is_valid_utf8(c.input),
              c.expected.find(kReplacementCharacter) == std::u32string::npos);
    EXPECT_EQ(to_u32(sanitize_utf8(c.input)), c.expected);
  }
  EXPECT_TRUE(is_valid_utf8("\uFFFD"));  // the replacement character itself is fine
  EXPECT_EQ(to_utf8(U"Ёж\U0001F600"), "Ёж\U0001F600");
}

// Checked sixteen bytes at a time, valid and broken text of every kind of character,
// across block boundaries, is judged as character by character.
TEST(Utf8, ValidityOfLongText) {
  const std::string pieces[] = {
      "a",        "Ж",        "ё",        "€",        "\U0001F600",   "\x80",
      "\xC0\xAF", "\xC1\x81", "\xD0",     "\xE2\x82", "\xED\xA0\x80", "\xF4\x90\x80\x80",
      "\xFF",     "\xF0\x9F", "\xDF\xBF", "\xC2\x80"};
  std::mt19937 random(11);
  for (int i = 0; i < 100000; ++i) {
    std::string text;
    const int n = static_cast<int>(random() % 40);
    for (int k = 0; k < n; ++k) {
      // Mostly ASCII and Cyrillic, now and then anything.
      const unsigned pick = random() % 100;
      text += pick < 50 ? pieces[0] : pick < 90 ? pieces[1 + pick % 2] : pieces[random() % 16];
    }
    const bool expected = to_u32(text).find(kReplacementCharacter) == std::u32string::npos;
    ASSERT_EQ(is_valid_utf8(text), expected) << i;
  }
}

TEST(Utf8, LengthsInCharacters) {
  EXPECT_EQ(length("Иванов И.И."), 11u);
  EXPECT_EQ(length("\U0001F600x"), 2u);
  EXPECT_EQ(first_chars("Иванов", 2), "Ив");
  EXPECT_EQ(first_chars("Ив", 5), "Ив");
  EXPECT_EQ(first_chars("", 1), "");
}

TEST(WhiteSpace, UnicodeWhiteSpaceSplitsAndTrims) {
  EXPECT_TRUE(is_white_space(U'\u00A0'));
  EXPECT_TRUE(is_white_space(U'\u2003'));
  EXPECT_TRUE(is_white_space(U'\u3000'));
  EXPECT_FALSE(is_white_space(U'\u200B'));  // zero-width space is not white space
  EXPECT_FALSE(is_white_space(U'\uFEFF'));
  EXPECT_FALSE(is_white_space(U'Ж'));

  const std::string text = "\u00A0 Иванов\t\tИван\u202FИванович\n\u3000";
  EXPECT_EQ(split_white_space(text), (std::vector<std::string_view>{"Иванов", "Иван", "Иванович"}));
  EXPECT_EQ(trim(text), "Иванов\t\tИван\u202FИванович");
  EXPECT_EQ(collapse_white_space(text), "Иванов Иван Иванович");
  EXPECT_TRUE(split_white_space(" \u00A0 ").empty());
  EXPECT_EQ(trim(" \u00A0 "), "");
  EXPECT_EQ(trim("a\x80"), "a\x80");  // a stray byte at the end is not white space
  EXPECT_EQ(trim("\x80 "), "\x80");
}

TEST(Split, KeepsEmptyPieces) {
  EXPECT_EQ(split("a  b", ' '), (std::vector<std::string_view>{"a", "", "b"}));
  EXPECT_EQ(split("", ' '), (std::vector<std::string_view>{""}));
  EXPECT_EQ(split(" a ", ' '), (std::vector<std::string_view>{"", "a", ""}));
}

TEST(CaseMapping, CyrillicLatinAndBeyond) {
  EXPECT_EQ(to_lower("ИВАНОВ Ёлкин ABC"), "иванов ёлкин abc");
  EXPECT_EQ(to_upper("ёжик abc ǆ"), "ЁЖИК ABC Ǆ");
  EXPECT_EQ(capitalize("иВАНОВ"), "Иванов");
  EXPECT_EQ(capitalize("анна-мария"), "Анна-мария");
  EXPECT_EQ(capitalize("ǆemal"), "ǅemal");  // title case, not upper case
  EXPECT_EQ(capitalize(""), "");
  EXPECT_EQ(capitalize(U"ёЖ"), U"Ёж");
  EXPECT_TRUE(is_letter(U'ё'));
  EXPECT_FALSE(is_letter(U'-'));
  EXPECT_TRUE(is_digit(U'٣'));
}

}  // namespace
}  // namespace zorvik::text
