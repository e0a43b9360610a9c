// The mail merge end to end against the cost of merely writing files.
//
// MergePerRow10k: 10,000 data rows, one document per row, a one-page template with
//   fifteen placeholders; floor: writing 10,000 copies of the unchanged template file the
//   same way (temporary file and rename). Target: ratio <= 3.
// MergeCombined1k: 1,000 rows into one combined document, against the same 1,000 rows
//   merged into 1,000 separate documents (one per row, the same run's other mode); with
//   a header of plain text (header:0), of a placeholder of one value for all rows
//   (header:1) and of one that differs per row (header:2), the last two giving every row's
//   copy a section of its own.
//   Target: ratio_vs_copies (combined / separate, by the clock) <= 1.5. Also reported:
//   the same ratio in processor time over all threads (cpu_ratio_vs_copies); the ratio to
//   writing the combined result's bytes once (ratio, target <= 5); the ratio to writing
//   1,000 copies of the template file (ratio_vs_file_copies).
// Both include reading the data workbook. Counters: seconds by the clock (*_s) and in
// processor time (cpu_*_s), ratios, peak resident size. Run with repetitions to get
// medians.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>

#include "base/fs.h"
#include "bench/bench_clock.h"
#include "bench/docx_bench_data.h"
#include "merge/generate_other_docs.h"
#include "office/xlsx/xlsx_writer.h"

namespace {

using namespace zorvik;
using bench::Clock;
using bench::peak_rss_mb;
using bench::seconds_since;

// Seconds of processor time (user and system) the process has used, all threads.
double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A data workbook whose columns are the template's placeholders; the first column names
// the files.
std::string write_data(const fs::path& path, int rows) {
  xlsx::WorkbookWriter book;
  auto& sheet = book.add_sheet("Данные");
  const jinja::Object first = bench::certificate_context(0);
  std::uint32_t column = 0;
  for (const auto& [key, value] : first.entries()) sheet.write_text(0, column++, key);
  for (int i = 0; i < rows; ++i) {
    const jinja::Object context = bench::certificate_context(i);
    column = 0;
    for (const auto& [key, value] : context.entries())
      sheet.write_text(static_cast<std::uint32_t>(i + 1), column++, jinja::to_text(value));
  }
  book.save(path);
  return first.entries().front().first;
}

struct Fixture {
  TempDir dir{"merge-bench"};
  merge::OtherDocsForm form;
  std::string template_bytes;

  explicit Fixture(int rows,
                   bench::CertificateHeader header = bench::CertificateHeader::SameValue) {
    fs::path tmpl = dir.path() / "template.docx";
    bench::write_certificate_template(tmpl, header);
    template_bytes = read_file(tmpl);
    fs::path data = dir.path() / "data.xlsx";
    form.name_column = write_data(data, rows);
    form.name_file_template_doc = path_to_utf8(tmpl);
    form.name_file_data_doc = path_to_utf8(data);
    form.name_type_file = "Удостоверение";
    fs::create_directories(dir.path() / "out");
    form.path_to_end_folder_doc = path_to_utf8(dir.path() / "out");
  }

  double write_copies(int n, const std::string& sub) {
    fs::create_directories(dir.path() / sub);
    auto start = Clock::now();
    for (int i = 0; i < n; ++i)
      write_file_atomically(dir.path() / sub / (std::to_string(i) + ".docx"), template_bytes);
    return seconds_since(start);
  }
};

void BM_MergePerRow10k(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    Fixture fixture(n);
    double floor = fixture.write_copies(n, "floor");
    RecordingReporter reporter;
    auto start = Clock::now();
    merge::generate_docs_from_template(fixture.form, reporter);
    double work = seconds_since(start);
    if (reporter.has_error()) state.SkipWithError(reporter.messages.back().text.c_str());
    state.counters["floor_s"] = floor;
    state.counters["work_s"] = work;
    state.counters["ratio"] = work / floor;
    state.counters["peak_MB"] = peak_rss_mb();
  }
}
BENCHMARK(BM_MergePerRow10k)->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond);

// One run of the mail merge into a fresh "out"-like folder; the clock and processor
// seconds it took.
struct Timed {
  double wall = 0, cpu = 0;
};
Timed merge_into(merge::OtherDocsForm form, const fs::path& out, benchmark::State& state) {
  fs::create_directories(out);
  form.path_to_end_folder_doc = path_to_utf8(out);
  RecordingReporter reporter;
  double cpu = cpu_seconds();
  auto start = Clock::now();
  merge::generate_docs_from_template(form, reporter);
  Timed timed{seconds_since(start), cpu_seconds() - cpu};
  if (reporter.has_error()) state.SkipWithError(reporter.messages.back().text.c_str());
  return timed;
}

void BM_MergeCombined1k(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto header = static_cast<bench::CertificateHeader>(state.range(1));
  for (auto _ : state) {
    Fixture fixture(n, header);
    merge::OtherDocsForm separate_form = fixture.form;
    Timed separate = merge_into(separate_form, fixture.dir.path() / "separate", state);
    fixture.form.mode_combine = "Yes";
    Timed work = merge_into(fixture.form, fixture.dir.path() / "combined", state);

    fs::path combined;
    for (const auto& entry : fs::directory_iterator(fixture.dir.path() / "combined"))
      combined = entry.path();
    std::string bytes = read_file(combined);
    auto start = Clock::now();
    write_file_atomically(fixture.dir.path() / "once.docx", bytes);
    double floor = seconds_since(start);
    double copies = fixture.write_copies(n, "copies");

    state.counters["floor_s"] = floor;
    state.counters["work_s"] = work.wall;
    state.counters["cpu_work_s"] = work.cpu;
    state.counters["separate_s"] = separate.wall;
    state.counters["cpu_separate_s"] = separate.cpu;
    state.counters["ratio"] = work.wall / floor;
    state.counters["ratio_vs_copies"] = work.wall / separate.wall;
    state.counters["cpu_ratio_vs_copies"] = work.cpu / separate.cpu;
    state.counters["ratio_vs_file_copies"] = work.wall / copies;
    state.counters["peak_MB"] = peak_rss_mb();
  }
}
BENCHMARK(BM_MergeCombined1k)
    ->ArgNames({"rows", "header"})
    ->Args({1000, static_cast<int>(bench::CertificateHeader::Plain)})
    ->Args({1000, static_cast<int>(bench::CertificateHeader::SameValue)})
    ->Args({1000, static_cast<int>(bench::CertificateHeader::RowValue)})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
