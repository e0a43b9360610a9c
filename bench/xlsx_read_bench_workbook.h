// A large workbook for the reading benchmark, generated once per process.
#pragma once

#include <filesystem>

namespace zorvik::bench {

inline constexpr int kBenchRows = 100000;
inline constexpr int kBenchColumns = 15;

// How the texts of the bench workbook are stored.
enum class BenchTexts {
  // A spreadsheet program's usual way: a shared-string table, texts from a small pool
  // repeating down the columns.
  Shared,
  // Inline strings, nearly every text unique: what libraries and exports write, and the
  // realistic case for a list of people.
  InlineUnique,
};

// The path of a workbook of kBenchRows data rows by kBenchColumns columns (texts, dates,
// whole and fractional numbers), written on first use into a temporary folder that lives
// until the process ends.
const std::filesystem::path& bench_workbook(BenchTexts texts = BenchTexts::Shared);

}  // namespace zorvik::bench
