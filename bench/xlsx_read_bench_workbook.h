// A large workbook for the reading benchmark, generated once per process.
#pragma once

#include <filesystem>

namespace zorvik::bench {

inline constexpr int kBenchRows = 100000;
inline constexpr int kBenchColumns = 15;

// The path of a workbook of kBenchRows data rows by kBenchColumns columns (texts from a
// pool of shared strings, unique texts, dates, whole and fractional numbers), written on
// first use into a temporary folder that lives until the process ends.
const std::filesystem::path& bench_workbook();

}  // namespace zorvik::bench
