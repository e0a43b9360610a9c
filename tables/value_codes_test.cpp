#include "tables/value_codes.h"

#include <gtest/gtest.h>

#include <string>

namespace zorvik {
namespace {

// Codes are dense in order of first appearance, equal texts get equal codes however the
// table has grown meanwhile, and texts that differ only in length, a zero byte or their
// ninth byte stay apart.
TEST(ValueCodesTest, TextsGetDenseCodesInOrderOfFirstAppearance) {
  std::vector<std::string> texts = {
      "",         std::string(1, '\0'), "a",        std::string("a\0", 2), "Иванов", "Иванова",
      "12345678", "123456789",          "123456780"};
  for (int i = 0; i < 50000; ++i) texts.push_back("Значение " + std::to_string(i));
  TextCodes codes(4);  // far too small: it grows many times
  for (std::size_t i = 0; i < texts.size(); ++i) ASSERT_EQ(codes.code(texts[i]), i) << i;
  for (std::size_t i = texts.size(); i-- > 0;) ASSERT_EQ(codes.code(texts[i]), i) << i;
  EXPECT_EQ(codes.size(), texts.size());
  EXPECT_EQ(codes.value(4), "Иванов");
}

TEST(ValueCodesTest, NumbersGetDenseCodesInOrderOfFirstAppearance) {
  NumberCodes codes;
  std::vector<std::uint64_t> keys = {0, 1, 0xFFFFFFFFFFFFFFFFull, std::uint64_t{1} << 32};
  for (std::uint64_t k = 2; k < 40000; ++k) keys.push_back(k << 32 | (k * 7));
  for (std::size_t i = 0; i < keys.size(); ++i) ASSERT_EQ(codes.code(keys[i]), i) << i;
  for (std::size_t i = 0; i < keys.size(); ++i) ASSERT_EQ(codes.code(keys[i]), i) << i;
  EXPECT_EQ(codes.size(), keys.size());
}

}  // namespace
}  // namespace zorvik
