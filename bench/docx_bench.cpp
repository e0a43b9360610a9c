// Rendering and composing .docx documents against the cost of merely writing files.
//
// DocxRender10k: one prepared template rendered for 10,000 contexts, each document saved;
//   floor: writing 10,000 copies of the unchanged template file, the same way (temporary
//   file and rename) into the same folder. Target: ratio <= 3.
// DocxCompose1k: 1,000 rendered one-page documents composed into one (page breaks
//   between); floor: writing the composed result's bytes once. Target: ratio <= 5. Also
//   reported: the ratio to writing the 1,000 documents it reads (ratio_vs_inputs).
// Counters: seconds of work and floor, their ratio, and the process's peak resident size.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>

#include "base/fs.h"
#include "bench/bench_clock.h"
#include "bench/docx_bench_data.h"
#include "office/docx/docx_composer.h"
#include "office/docx/docx_template.h"

namespace {

using namespace zorvik;
using bench::Clock;
using bench::peak_rss_mb;
using bench::seconds_since;

void BM_DocxRender10k(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    TempDir dir("docx-bench");
    fs::path tmpl_path = dir.path() / "template.docx";
    bench::write_certificate_template(tmpl_path);
    std::string bytes = read_file(tmpl_path);
    fs::create_directories(dir.path() / "floor");
    fs::create_directories(dir.path() / "out");
    std::vector<jinja::Object> contexts;
    for (int i = 0; i < n; ++i) contexts.push_back(bench::certificate_context(i));

    auto start = Clock::now();
    for (int i = 0; i < n; ++i)
      write_file_atomically(dir.path() / "floor" / (std::to_string(i) + ".docx"), bytes);
    double floor = seconds_since(start);

    start = Clock::now();
    auto tmpl = docx::DocxTemplate::open(tmpl_path);
    for (int i = 0; i < n; ++i)
      tmpl.render_to_file(contexts[i], dir.path() / "out" / (std::to_string(i) + ".docx"));
    double work = seconds_since(start);

    state.counters["floor_s"] = floor;
    state.counters["work_s"] = work;
    state.counters["ratio"] = work / floor;
    state.counters["peak_MB"] = peak_rss_mb();
  }
}
BENCHMARK(BM_DocxRender10k)->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond);

void BM_DocxCompose1k(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    TempDir dir("docx-bench");
    fs::path tmpl_path = dir.path() / "template.docx";
    bench::write_certificate_template(tmpl_path);
    auto tmpl = docx::DocxTemplate::open(tmpl_path);
    std::vector<fs::path> docs;
    for (int i = 0; i < n; ++i) {
      docs.push_back(dir.path() / (std::to_string(i) + ".docx"));
      tmpl.render_to_file(bench::certificate_context(i), docs.back());
    }
    fs::path out = dir.path() / "composed.docx";

    auto start = Clock::now();
    {
      docx::DocxComposer composer(docs[0]);
      for (int i = 1; i < n; ++i) {
        composer.append_page_break();
        composer.append(docs[i]);
      }
      composer.save(out);
    }
    double work = seconds_since(start);

    std::string bytes = read_file(out);
    start = Clock::now();
    write_file_atomically(dir.path() / "floor.docx", bytes);
    double floor = seconds_since(start);

    // A second yardstick: writing the n documents the composition reads.
    std::string one = read_file(docs[1]);
    start = Clock::now();
    for (int i = 0; i < n; ++i)
      write_file_atomically(dir.path() / ("copy" + std::to_string(i) + ".docx"), one);
    double inputs_floor = seconds_since(start);

    state.counters["floor_s"] = floor;
    state.counters["work_s"] = work;
    state.counters["ratio"] = work / floor;
    state.counters["inputs_floor_s"] = inputs_floor;
    state.counters["ratio_vs_inputs"] = work / inputs_floor;
    state.counters["result_MB"] = bytes.size() / 1048576.0;
    state.counters["peak_MB"] = peak_rss_mb();
  }
}
BENCHMARK(BM_DocxCompose1k)->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
