/*
 * Writes tables through write_table_json into a temporary file. It compares the text with
 * nlohmann::json's compact dump of the same content, then checks that a table far larger than the
 * buffer still parses whole.
 */
#include "tables/table_json.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

namespace zorvik {
namespace {

// Reading back after rewind shows exactly the bytes written, including the final line break.
std::string json_of(const DataTable& table) {
  std::FILE* file = std::tmpfile();
  EXPECT_TRUE(write_table_json(table, file));
  std::rewind(file);
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  std::fclose(file);
  return text;
}

TEST(TableJson, WritesWhatTheDocumentTreeWrote) {
  // Cells are listed column by column. The quotes, newline and control byte test escaping, labels
  // 0, 3, 7 need not be consecutive, and the number-kind name is written as its text "1".
  DataTable table(
      {ColumnName("ФИО"), ColumnName::of_value(ColumnName::Kind::Number, "1")},
      {{Cell("Иванов \"И\"\n"), std::nullopt, Cell("")}, {Cell("72"), Cell("\x01"), std::nullopt}},
      {0, 3, 7});
  const std::string text = json_of(table);
  nlohmann::ordered_json expected = {{"columns", {"ФИО", "1"}},
                                     {"rows",
                                      {{{"label", 0}, {"cells", {"Иванов \"И\"\n", "72"}}},
                                       {{"label", 3}, {"cells", {nullptr, "\x01"}}},
                                       {{"label", 7}, {"cells", {"", nullptr}}}}}};
  // Matching ordered_json's dump checks the key order, the escaping and the absence of spaces at
  // once.
  EXPECT_EQ(text, expected.dump() + "\n");
  // Many rows pass through the buffer in pieces.
  std::vector<Cell> column(50000, Cell(std::string(40, 'x')));
  std::vector<RowLabel> labels(column.size());
  for (std::size_t i = 0; i < labels.size(); ++i) labels[i] = static_cast<RowLabel>(i);
  DataTable big({ColumnName("a")}, {column}, labels);
  auto parsed = nlohmann::json::parse(json_of(big));
  EXPECT_EQ(parsed["rows"].size(), 50000u);
  EXPECT_EQ(parsed["rows"][49999]["label"], 49999);
}

}  // namespace
}  // namespace zorvik
