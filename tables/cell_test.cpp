#include "tables/cell.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zorvik {
namespace {

// Texts around the length kept inside the cell, and long ones.
const std::string kShort = "Иванов";                                  // 12 bytes
const std::string kLongestShort(Cell::kSmallSize, 'x');               // 22 bytes
const std::string kShortestLong(Cell::kSmallSize + 1, 'y');           // 23 bytes
const std::string kLong = "Александр Константинович Преображенский";  // well past it

TEST(CellTest, ReadsLikeAnOptionalText) {
  const Cell missing, missing_too = std::nullopt;
  EXPECT_FALSE(missing.has_value());
  EXPECT_FALSE(missing);
  EXPECT_EQ(missing, missing_too);
  EXPECT_EQ(missing, std::nullopt);
  EXPECT_EQ(*missing, "");
  EXPECT_THROW(missing.value(), std::bad_optional_access);
  EXPECT_EQ(missing.value_or("nan"), "nan");
  EXPECT_EQ(missing.to_optional(), std::nullopt);
  EXPECT_EQ(cell_text(missing), "nan");

  const Cell empty("");
  EXPECT_TRUE(empty.has_value());
  EXPECT_NE(empty, missing) << "missing is no text, not even the empty one";
  EXPECT_EQ(empty, "");
  EXPECT_TRUE(empty->empty());

  for (const std::string& text : {kShort, kLongestShort, kShortestLong, kLong}) {
    const Cell cell(text);
    EXPECT_TRUE(cell.has_value()) << text;
    EXPECT_EQ(*cell, text);
    EXPECT_EQ(cell.value(), text);
    EXPECT_EQ(cell->size(), text.size());
    EXPECT_EQ(cell, text);
    EXPECT_EQ(cell, text.c_str());
    EXPECT_EQ(cell, std::string_view(text));
    EXPECT_NE(cell, missing);
    EXPECT_NE(cell, Cell(text + "!"));
    EXPECT_EQ(cell.to_optional(), std::optional<std::string>(text));
    EXPECT_EQ(Cell(std::optional<std::string>(text)), cell);
  }
  EXPECT_EQ(Cell(std::optional<std::string>()), missing);
}

// Every way of copying, moving and assigning between missing, short, long and arena
// cells keeps the texts apart and right (and under the sanitizers, frees each block
// exactly once).
TEST(CellTest, CopiesMovesAndAssignmentsBetweenEveryKind) {
  CellArena arena;
  const std::vector<Cell> kinds = {
      Cell(),      Cell(""),          Cell(kShort),      Cell(kShortestLong),
      Cell(kLong), arena.make(kLong), arena.make(kShort)};
  for (const Cell& a : kinds) {
    for (const Cell& b : kinds) {
      Cell target = a;
      Cell source = b;
      target = source;  // copy
      EXPECT_EQ(target, b);
      EXPECT_EQ(source, b);
      Cell moved = a;
      moved = std::move(source);
      EXPECT_EQ(moved, b);
      EXPECT_FALSE(source.has_value());  // NOLINT: a moved-from cell is missing
      Cell built(std::move(moved));
      EXPECT_EQ(built, b);
      built = built;  // NOLINT: self-assignment keeps the cell
      EXPECT_EQ(built, b);
      built.reset();
      EXPECT_FALSE(built.has_value());
    }
  }
}

TEST(CellTest, ArenaCellsOutliveTheArenaAndSpanBlocks) {
  std::vector<Cell> cells;
  std::vector<std::string> texts;
  {
    CellArena arena;
    for (int i = 0; i < 40000; ++i) {  // several blocks' worth
      texts.push_back("строка номер " + std::to_string(i) + " — " + std::string(i % 50, 'z'));
      cells.push_back(arena.make(texts.back()));
    }
    texts.push_back(std::string(1 << 20, 'b'));  // past what a block takes: a block of its own
    cells.push_back(arena.make(texts.back()));
    texts.push_back("");
    cells.push_back(arena.make(texts.back()));
  }
  ASSERT_EQ(cells.size(), texts.size());
  for (std::size_t i = 0; i < cells.size(); ++i) ASSERT_EQ(*cells[i], texts[i]) << i;
  // Dropping most cells keeps the others' blocks.
  std::vector<Cell> some;
  for (std::size_t i = 0; i < cells.size(); i += 997) some.push_back(cells[i]);
  cells.clear();
  for (std::size_t k = 0; k < some.size(); ++k) EXPECT_EQ(*some[k], texts[k * 997]);
}

// Cells sharing a block are copied and dropped on two threads at once.
TEST(CellTest, SharedBlocksAcrossThreads) {
  CellArena arena;
  std::vector<Cell> table;
  for (int i = 0; i < 1000; ++i) table.push_back(arena.make(kLong + std::to_string(i)));
  const auto churn = [&] {
    for (int round = 0; round < 200; ++round) {
      std::vector<Cell> copies(table.begin(), table.end());
      for (const Cell& c : copies) ASSERT_EQ(c->substr(0, kLong.size()), kLong);
    }
  };
  std::thread other(churn);
  churn();
  other.join();
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(table[i], kLong + std::to_string(i));
}

}  // namespace
}  // namespace zorvik
