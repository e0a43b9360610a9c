#include "text/json.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <random>

namespace zorvik::text {
namespace {

// The same text as the JSON library writes (compact, UTF-8 kept, bad bytes replaced).
TEST(JsonString, WritesWhatTheJsonLibraryWrites) {
  const std::string cases[] = {
      "",
      "Иванов Иван",
      "кавычки \" и \\ обратная черта",
      std::string("управляющие \x01\x1f\b\f\n\r\t\x7f", 26),
      std::string("ноль \0 внутри", 22),
      "эмодзи \xF0\x9F\x98\x80",
      "обрыв \xD0",
      "лишнее \x80\xBF продолжение",
      "суррогат \xED\xA0\x80",
      "длинная запись \xC0\xAF",
  };
  for (const std::string& value : cases) {
    std::string ours;
    append_json_string(ours, value);
    const std::string library =
        nlohmann::json(value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    EXPECT_EQ(ours, library) << value;
    EXPECT_NO_THROW((void)nlohmann::json::parse(ours)) << ours;
  }
}

// Escapes at every place of texts long enough to be scanned in blocks.
TEST(JsonString, EscapesAnywhereInLongText) {
  const std::string pieces[] = {"a",    "Ж", "\"",  "\\", "\n", std::string(1, '\0'),
                                "\x1F", " ", "\x7F"};
  std::mt19937 random(5);
  for (int i = 0; i < 20000; ++i) {
    std::string value;
    for (int k = static_cast<int>(random() % 50); k > 0; --k)
      value += pieces[random() % 4 == 0 ? random() % 9 : random() % 2];
    std::string ours;
    append_json_string(ours, value);
    ASSERT_EQ(ours, nlohmann::json(value).dump()) << value;
  }
}

}  // namespace
}  // namespace zorvik::text
