// Reading a 100,000 × 15 workbook, stored both ways (Arg 0: shared strings from a small
// pool; Arg 1: inline strings, nearly all unique), against its physical floor: ISA-L
// inflating the sheet and shared-string parts into a warm buffer plus one pass over the
// bytes. Counters, medians of five runs, as ratios to the floor of the same run in
// processor time (both cores) and by the clock: "read_*" read_sheet with the table in
// hand, "table_*" the work of `zorvik-cli table` (read, then its JSON into /dev/null, the
// table freed only when the process ends, as the command does);
// "peak_MiB" the peak resident memory of a fresh process that reads the workbook once,
// less that of one that reads nothing. "parse1_*" and "parse2_*": the sheet's cells read
// into a sink that keeps nothing, by one parser and by two threads at once, whatever
// ReadLimits::two_threads says for this machine; "parse1_whole_*" by one parser with the
// sheet inflated whole first, not parsed as it arrives from the inflater's thread.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/fs.h"
#include "bench/bench_clock.h"
#include "bench/physical_floor.h"
#include "bench/xlsx_read_bench_workbook.h"
#include "office/xlsx/xlsx_reader.h"
#include "office/zip/zip_archive.h"
#include "tables/read_sheet.h"
#include "tables/table_json.h"

namespace zorvik::bench {
namespace {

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

struct Timing {
  double cpu = 0;   // processor time of the whole process, both cores
  double wall = 0;  // the clock
};

// Medians of `runs` timings of `f`: these machines are shared, and the median is the
// figure that other programs blur least in both directions.
Timing median_timing(const std::function<void()>& f, int runs) {
  auto cpu_now = [] {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  };
  std::vector<double> cpu, wall;
  for (int i = 0; i < runs; ++i) {
    const double c0 = cpu_now();
    const auto w0 = Clock::now();
    f();
    wall.push_back(seconds_since(w0));
    cpu.push_back(cpu_now() - c0);
  }
  auto median = [](std::vector<double>& v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  return {median(cpu), median(wall)};
}

void report(benchmark::State& state, const char* what, Timing run, Timing floor) {
  state.counters[std::string(what) + "_cpu_ratio"] = run.cpu / floor.cpu;
  state.counters[std::string(what) + "_wall_ratio"] = run.wall / floor.wall;
  state.counters[std::string(what) + "_cpu_ms"] = run.cpu * 1e3;
  state.counters[std::string(what) + "_wall_ms"] = run.wall * 1e3;
}

class DiscardCells final : public xlsx::CellSink {
 public:
  void cell(std::uint32_t, std::uint32_t, xlsx::ValueType, std::string_view text) override {
    bytes += text.size();
  }
  std::size_t bytes = 0;
};

// Arg 0: shared strings from a small pool; 1: inline strings, nearly all unique.
BenchTexts texts_of(const benchmark::State& state) {
  return state.range(0) == 0 ? BenchTexts::Shared : BenchTexts::InlineUnique;
}

// read_sheet (the table in hand) and the whole `zorvik-cli table` work (read, then the
// JSON text into /dev/null), each against the physical floor of the same run.
void BM_ReadSheet(benchmark::State& state) {
  const fs::path& path = bench_workbook(texts_of(state));
  InflateFloor floor_work(path);
  std::size_t rows = 0;
  for (auto _ : state) {
    DataTable table = read_sheet(path);
    rows = table.row_count();
    benchmark::DoNotOptimize(table);
  }
  if (rows != kBenchRows) state.SkipWithError("wrong row count");
  constexpr int kRuns = 5;
  const Timing floor = median_timing([&] { benchmark::DoNotOptimize(floor_work.run()); }, kRuns);
  // Reading ends with the table in hand; freeing it later is the caller's business, so
  // the tables are kept until the timing is over.
  std::vector<DataTable> kept;
  kept.reserve(kRuns);
  const Timing read = median_timing([&] { kept.push_back(read_sheet(path)); }, kRuns);
  kept.clear();
  // `zorvik-cli table` leaves its table to the end of the process, so do these runs.
  std::FILE* null = std::fopen("/dev/null", "w");
  const Timing table = median_timing(
      [&] {
        kept.push_back(read_sheet(path));
        write_table_json(kept.back(), null);
      },
      kRuns);
  std::fclose(null);
  kept.clear();
  auto parse = [&](bool two_threads, bool whole_first = false) {
    xlsx::ReadLimits limits{.two_threads = two_threads};
    if (whole_first) limits.parse_while_inflating_from_bytes = ~std::uint64_t{0};
    return median_timing(
        [&] {
          xlsx::WorkbookReader reader(path, limits);
          DiscardCells sink;
          reader.read_cells(0, sink);
          benchmark::DoNotOptimize(sink.bytes);
        },
        kRuns);
  };
  report(state, "parse1", parse(false), floor);
  report(state, "parse1_whole", parse(false, true), floor);
  report(state, "parse2", parse(true), floor);
  long peak = peak_kib(path.string()), base = peak_kib("");
  report(state, "read", read, floor);
  report(state, "table", table, floor);
  state.counters["floor_ms"] = floor.wall * 1e3;
  state.counters["peak_MiB"] = static_cast<double>(peak - base) / 1024.0;
  state.counters["file_MiB"] = static_cast<double>(fs::file_size(path)) / (1 << 20);
  state.counters["xml_MiB"] = static_cast<double>(floor_work.xml_bytes()) / (1 << 20);
}
BENCHMARK(BM_ReadSheet)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace zorvik::bench
