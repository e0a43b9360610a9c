// The whole course pipeline for individuals: a course of 500 students and a template tree
// of 12 templates (per-person, combined and summary, in ordinary, adult and minor
// folders), run as the first tab runs it.
//
// Counters: the run's seconds by the clock (total_s) and in processor time over both
// threads (cpu_total_s); its split by stage in processor seconds (reading the workbook,
// declension with the check workbook and the date and age work, the register workbook,
// rendering, composing), taken from the progress the pipeline reports (documents are
// rendered on a second thread while the pipeline writes them, and the documents of a
// combined template are joined as they come, so joining counts in rendering and composing
// is the saving of each combined file); the floor, as the document engine's benchmarks
// take it: writing one copy of the unchanged template file for every document the run
// renders, and the bytes of each combined file once, the same way (temporary file and
// rename); and the run over the floor, by the clock and by processor time, each the least
// of three iterations. Targets: rendering the largest share; ratio <= 2 (by the clock).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <map>

#include "base/fs.h"
#include "bench/docx_bench_data.h"
#include "course/create_documents.h"
#include "office/xlsx/xlsx_writer.h"
#include "office/zip/zip_archive.h"
#include "register/time_stamp.h"

namespace {

using namespace zorvik;
using Clock = std::chrono::steady_clock;

constexpr int kStudents = 500;
constexpr int kMinorsEvery = 5;  // every fifth student is a minor

// Seconds of processor time (user and system) the process has used.
double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

fs::path u8(const std::string& text) {
  return path_from_utf8(text);
}

// Charges the processor time between two progress events to the step named by the earlier one;
// composing ends with done == total and gives the time back to rendering.
class TimingReporter : public Reporter {
 public:
  TimingReporter() : last_(cpu_seconds()) {}
  void message(MessageKind kind, std::string_view, std::string_view text) override {
    charge();
    if (kind == MessageKind::Error) errors.emplace_back(text);
  }
  void progress(std::string_view step, std::size_t done, std::size_t total) override {
    charge();
    step_ = std::string(step);
    if (step_ == "объединение документов" && total > 0 && done == total) step_ = "документ";
  }
  void finish() { charge(); }
  std::map<std::string, double> seconds;
  std::vector<std::string> errors;

 private:
  void charge() {
    double now = cpu_seconds();
    seconds[step_] += now - last_;
    last_ = now;
  }
  double last_;
  std::string step_ = "чтение";
};

void write_course_workbook(const fs::path& path) {
  xlsx::WorkbookWriter book;
  auto& description = book.add_sheet("Описание");
  const std::vector<std::pair<std::string, std::string>> parameters = {
      {"Наименование_программы", "Охрана труда для руководителей и специалистов"},
      {"Тип_программы", "Повышение квалификации"},
      {"Вид_документа", "Удостоверение о повышении квалификации"},
      {"Квалификация_профессия_специальность", "Специалист по охране труда"},
      {"Разряд_класс", "3"},
      {"Разряд_класс_текст", "третий"},
      {"Дата_начало", "2024-12-02 00:00:00"},
      {"Дата_конец", "2024-12-13 00:00:00"},
      {"Объём", "72"},
      {"Руководитель", "Соколов Андрей Викторович"},
      {"Руководитель_подразд", "Белова Ольга Сергеевна"},
      {"Секретарь", "Белова Ольга Сергеевна"},
      {"Преподаватель", "Орлов Олег Олегович"},
      {"Куратор", "Волкова Вера Викторовна"},
      {"Председатель_АК", "Зайцев Захар Захарович"},
      {"База", "среднее общее"},
      {"Аттестация", "зачёт"}};
  description.write_row(0, {"Наименование параметра", "Значение"});
  for (std::size_t i = 0; i < parameters.size(); ++i)
    description.write_row(static_cast<std::uint32_t>(i + 1),
                          {parameters[i].first, parameters[i].second});

  auto& students = book.add_sheet("Данные физлиц");
  students.write_row(0, {"ФИО", "Номер_удостоверения", "Рег_номер", "Дата_выдачи", "Дата_рождения",
                         "Пол", "СНИЛС", "ФИО_представителя"});
  const char* surnames[] = {"Иванов", "Петров", "Сидоров", "Кузнецов", "Смирнов", "Волков"};
  const char* names[] = {"Иван", "Пётр", "Сергей", "Андрей", "Николай", "Артём"};
  const char* patronymics[] = {"Иванович", "Петрович", "Сергеевич", "Андреевич", "Ильич"};
  for (int i = 0; i < kStudents; ++i) {
    std::string full =
        std::string(surnames[i % 6]) + " " + names[(i / 6) % 6] + " " + patronymics[(i / 36) % 5];
    bool minor = i % kMinorsEvery == 0;
    std::string birth = minor ? "2009-0" + std::to_string(1 + i % 9) + "-15"
                              : std::to_string(1960 + i % 40) + "-05-1" + std::to_string(i % 10);
    students.write_row(static_cast<std::uint32_t>(i + 1),
                       {full, std::to_string(100000 + i), "ПК-" + std::to_string(i), "13.12.2024",
                        birth, i % 2 ? "Жен" : "Муж", std::to_string(10000000000LL + i * 7919LL),
                        minor ? "Родителев Роман Романович" : ""});
  }
  book.add_sheet("Данные юрлиц").write_row(0, {"Заказчик"});
  book.save(path);
}

// The certificate package with its body replaced by a table listing the group.
void write_summary_template(const fs::path& path, const fs::path& certificate) {
  ZipReader source(certificate);
  ZipWriter out(path);
  std::string row_open = "<w:tr><w:tc><w:p><w:r><w:t>";
  std::string body =
      "<w:p><w:r><w:t>Приказ о зачислении по {{Программа_о_чем}}</w:t></w:r></w:p><w:tbl>" +
      row_open + "{%tr for s in Итог %}</w:t></w:r></w:p></w:tc></w:tr>" + row_open +
      "{{loop.index}}</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>{{s.ФИО}}</w:t></w:r></w:p>"
      "</w:tc><w:tc><w:p><w:r><w:t>{{s.Дата_рождения}} {{s.СНИЛС}}</w:t></w:r></w:p></w:tc>"
      "</w:tr>" +
      row_open + "{%tr endfor %}</w:t></w:r></w:p></w:tc></w:tr></w:tbl>";
  std::string document = source.read("word/document.xml");
  auto start = document.find("<w:body>") + 8;
  auto end = document.find("<w:sectPr");
  document = document.substr(0, start) + body + document.substr(end);
  for (const auto& name : source.names()) {
    if (name == "word/document.xml")
      out.add(name, document);
    else
      out.copy_raw(source, name);
  }
  out.commit();
}

struct Tree {
  std::vector<std::pair<fs::path, int>> templates;  // path, documents it makes
};

Tree write_tree(const fs::path& root) {
  fs::path certificate = root / "certificate.docx";
  bench::write_certificate_template(certificate);
  const int minors = (kStudents + kMinorsEvery - 1) / kMinorsEvery;
  const int adults = kStudents - minors;
  Tree tree;
  auto add = [&](const std::string& folder, const std::string& name, int rows) {
    fs::path path = root / "templates" / u8(folder) / u8(name);
    fs::create_directories(path.parent_path());
    if (name.find("раздельный") != std::string::npos) {
      fs::copy_file(certificate, path);
      tree.templates.push_back({path, rows});
    } else if (name.find("общий") != std::string::npos) {
      fs::copy_file(certificate, path);
      tree.templates.push_back({path, rows});  // every row; the combined file comes apart
    } else {
      write_summary_template(path, certificate);
      tree.templates.push_back({path, 1});
    }
  };
  add("Общие", "Удостоверение раздельный.docx", kStudents);
  add("Общие", "Справка раздельный.docx", kStudents);
  add("Общие", "Договор раздельный.docx", kStudents);
  add("Общие", "Согласие общий.docx", kStudents);
  add("Общие", "Приказ о зачислении.docx", 0);
  add("Общие", "Ведомость.docx", 0);
  add("Совершеннолетние", "Заявление раздельный.docx", adults);
  add("Совершеннолетние", "Анкета общий.docx", adults);
  add("Совершеннолетние", "Список совершеннолетних.docx", 0);
  add("Несовершеннолетние", "Согласие представителя раздельный.docx", minors);
  add("Несовершеннолетние", "Заявление представителя общий.docx", minors);
  add("Несовершеннолетние", "Список несовершеннолетних.docx", 0);
  fs::remove(certificate);
  // The register templates, so that the run writes the register workbook too.
  for (const char* kind : {"ДПО", "ПО"}) {
    xlsx::WorkbookWriter book;
    auto& sheet = book.add_sheet("Шаблон");
    for (std::uint32_t c = 0; c < 38; ++c) sheet.write_text(0, c, "Поле " + std::to_string(c + 1));
    fs::create_directories(root / "templates" / u8("ФИС-ФРДО"));
    book.save(root / "templates" / u8(std::string("ФИС-ФРДО/Шаблон ФИС-ФРДО ") + kind + ".xlsx"));
  }
  return tree;
}

void BM_CourseDocuments(benchmark::State& state) {
  // Each figure is the least of the iterations': the run and the floor are timed apart,
  // and on a shared machine the file system's pace changes from one second to the next.
  double best_total = 1e9, best_floor = 1e9, best_total_cpu = 1e9, best_floor_cpu = 1e9;
  for (auto _ : state) {
    TempDir dir("course-bench");
    write_course_workbook(dir.path() / "course.xlsx");
    Tree tree = write_tree(dir.path());
    fs::create_directories(dir.path() / "floor");
    fs::create_directories(dir.path() / "out");

    TimingReporter reporter;
    auto start = Clock::now();
    double cpu_start = cpu_seconds();
    create_docs(path_to_utf8(dir.path() / "course.xlsx"), path_to_utf8(dir.path() / "templates"),
                path_to_utf8(dir.path() / "out"),
                std::chrono::year(2024) / std::chrono::December / 25, reporter);
    reporter.finish();
    double total = std::chrono::duration<double>(Clock::now() - start).count();
    double total_cpu = cpu_seconds() - cpu_start;
    if (!reporter.errors.empty()) {
      state.SkipWithError(reporter.errors.front().c_str());
      return;
    }

    // The floor: one plain copy of its template for every document rendered, and the
    // bytes of every combined file written once, as the document engine's benchmarks
    // count them.
    std::vector<std::string> combined;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path() / "out"))
      if (path_to_utf8(entry.path().filename()).starts_with("ОБЩИЙ файл"))
        combined.push_back(read_file(entry.path()));
    start = Clock::now();
    cpu_start = cpu_seconds();
    int copies = 0;
    for (const auto& [path, documents] : tree.templates) {
      std::string bytes = read_file(path);
      for (int i = 0; i < documents; ++i)
        write_file_atomically(dir.path() / "floor" / (std::to_string(copies++) + ".docx"), bytes);
    }
    for (const auto& bytes : combined)
      write_file_atomically(dir.path() / "floor" / (std::to_string(copies++) + ".docx"), bytes);
    double floor = std::chrono::duration<double>(Clock::now() - start).count();
    double floor_cpu = cpu_seconds() - cpu_start;

    auto share = [&](const char* step) {
      auto at = reporter.seconds.find(step);
      return at == reporter.seconds.end() ? 0.0 : at->second;
    };
    best_total = std::min(best_total, total);
    best_floor = std::min(best_floor, floor);
    best_total_cpu = std::min(best_total_cpu, total_cpu);
    best_floor_cpu = std::min(best_floor_cpu, floor_cpu);
    total = best_total;
    floor = best_floor;
    total_cpu = best_total_cpu;
    floor_cpu = best_floor_cpu;
    state.counters["total_s"] = total;
    state.counters["reading_s"] = share("чтение");
    state.counters["declension_s"] = share("склонение ФИО");
    state.counters["register_s"] = share("ФИС-ФРДО");
    state.counters["rendering_s"] = share("документ");
    state.counters["composing_s"] = share("объединение документов");
    state.counters["floor_s"] = floor;
    state.counters["ratio"] = total / floor;
    // Processor time is steadier than the clock on a shared machine.
    state.counters["cpu_total_s"] = total_cpu;
    state.counters["cpu_floor_s"] = floor_cpu;
    state.counters["cpu_ratio"] = total_cpu / floor_cpu;
    state.counters["documents"] = copies;
  }
}
BENCHMARK(BM_CourseDocuments)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
