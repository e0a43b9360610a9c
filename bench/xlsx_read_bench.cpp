// Reading a 100,000 × 15 workbook: the floor (inflating the sheet and shared strings from
// the zip, nothing else) against read_sheet. Counters: "ratio" (read_sheet time over the
// floor time, both the best of five runs in CPU time) and "peak_MiB" (the peak resident memory of a
// fresh process that reads the workbook once, less that of one that reads nothing).
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>

#include "base/fs.h"
#include "bench/xlsx_read_bench_workbook.h"
#include "office/zip/zip_archive.h"
#include "tables/read_sheet.h"

namespace zorvik::bench {
namespace {

std::size_t inflate_parts(const fs::path& path) {
  ZipReader zip(path);
  std::string sheet = zip.read("xl/worksheets/sheet1.xml");
  std::string strings = zip.read("xl/sharedStrings.xml");
  return sheet.size() + strings.size();
}

// The best of `runs` timings of `f`, in seconds of this thread's CPU time, so that other
// programs competing for the processor do not blur the ratio.
double seconds_of(const std::function<void()>& f, int runs) {
  auto now = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  };
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    double start = now();
    f();
    best = std::min(best, now() - start);
  }
  return best;
}

// The VmHWM (peak resident memory of this process image) line of /proc/self/status, KiB.
long own_peak_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// A child process started by peak_kib(): reads the workbook named by the variable once
// (or nothing, when it is empty), writes its peak memory to the answer file and exits
// before the benchmarks start. (The child's rusage would not do: Linux carries the
// parent's peak into a spawned child.)
const bool kReadOnceChild = [] {
  const char* path = std::getenv("ZORVIK_BENCH_READ_ONCE");
  const char* answer = std::getenv("ZORVIK_BENCH_ANSWER");
  if (path == nullptr || answer == nullptr) return false;
  if (*path != 0 && read_sheet(path).row_count() != kBenchRows) std::_Exit(1);
  std::ofstream(answer) << own_peak_kib();
  std::_Exit(0);
}();

// Peak resident memory, in KiB, of a fresh process reading `path` once ("" reads nothing).
long peak_kib(const std::string& path) {
  TempDir dir("zorvik-bench-peak");
  fs::path answer = dir.path() / "peak";
  std::string read_var = "ZORVIK_BENCH_READ_ONCE=" + path;
  std::string answer_var = "ZORVIK_BENCH_ANSWER=" + answer.string();
  char* argv[] = {const_cast<char*>("zorvik-bench"), nullptr};
  char* envp[] = {read_var.data(), answer_var.data(), nullptr};
  pid_t pid;
  if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, envp) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  long kib = -1;
  std::ifstream(answer) >> kib;
  return kib;
}

void BM_InflateFloor(benchmark::State& state) {
  const fs::path& path = bench_workbook();
  std::size_t bytes = 0;
  for (auto _ : state) benchmark::DoNotOptimize(bytes = inflate_parts(path));
  state.counters["xml_MiB"] = static_cast<double>(bytes) / (1 << 20);
}
BENCHMARK(BM_InflateFloor)->Unit(benchmark::kMillisecond);

void BM_ReadSheet(benchmark::State& state) {
  const fs::path& path = bench_workbook();
  std::size_t rows = 0;
  for (auto _ : state) {
    DataTable table = read_sheet(path);
    rows = table.row_count();
    benchmark::DoNotOptimize(table);
  }
  if (rows != kBenchRows) state.SkipWithError("wrong row count");
  double floor = seconds_of([&] { inflate_parts(path); }, 5);
  // Reading ends with the table in hand; freeing it later is the caller's business, so
  // the tables are kept until the timing is over.
  std::vector<DataTable> kept;
  kept.reserve(5);
  double read = seconds_of([&] { kept.push_back(read_sheet(path)); }, 5);
  kept.clear();
  long peak = peak_kib(path.string()), base = peak_kib("");
  state.counters["ratio"] = read / floor;
  state.counters["peak_MiB"] = static_cast<double>(peak - base) / 1024.0;
  state.counters["file_MiB"] = static_cast<double>(fs::file_size(path)) / (1 << 20);
  state.counters["floor_ms"] = floor * 1e3;
}
BENCHMARK(BM_ReadSheet)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zorvik::bench
