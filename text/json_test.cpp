#include "text/json.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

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

}  // namespace
}  // namespace zorvik::text
