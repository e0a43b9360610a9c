#include "base/text_set.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace zorvik {
namespace {

TEST(TextSetTest, HoldsEachTextOnceByItsBytes) {
  TextSet set;
  EXPECT_FALSE(set.contains(""));
  // Texts that share a start, differ only in case or after a NUL, and the empty text.
  const std::string cases[] = {
      "", "Иванов", "иванов", "Иванов_2", "Иван", std::string("a\0b", 3), std::string("a\0c", 3),
      "a"};
  for (const std::string& text : cases) EXPECT_TRUE(set.insert(text)) << text;
  for (const std::string& text : cases) {
    EXPECT_FALSE(set.insert(text)) << text;
    EXPECT_TRUE(set.contains(text)) << text;
  }
  EXPECT_EQ(set.size(), std::size(cases));
  EXPECT_FALSE(set.contains("Иванов_3"));
  EXPECT_FALSE(set.contains(std::string("a\0", 2)));
}

// Past the first table and block, and with texts longer than a block: every text is
// still found, and none that was never added.
TEST(TextSetTest, FindsEveryTextAsItGrows) {
  TextSet set;
  std::set<std::string> added;
  for (int i = 0; i < 50000; ++i) {
    std::string text = "Справка Студент " + std::to_string(i) + ".docx";
    if (i % 5000 == 0) text += std::string(70000 + i, 'x');  // beyond the largest block
    EXPECT_EQ(set.insert(text), added.insert(text).second);
    EXPECT_FALSE(set.insert(text));
  }
  EXPECT_EQ(set.size(), added.size());
  for (const std::string& text : added) ASSERT_TRUE(set.contains(text)) << text.substr(0, 40);
  for (int i = 50000; i < 50100; ++i)
    EXPECT_FALSE(set.contains("Справка Студент " + std::to_string(i) + ".docx"));
}

}  // namespace
}  // namespace zorvik
