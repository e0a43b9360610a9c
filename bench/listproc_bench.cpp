// List processing of a big personal-data list against the floor of reading that workbook
// and writing the processed list once, measured in the same run.
//
// The list: 100,000 rows × 15 personal-data columns, as a training centre's list of
// students looks (fixed seed, so every run sees the same list):
//   - values that belong to one person in real life are unique but for data-entry errors:
//     СНИЛС, ИНН, the passport number, the telephone and both e-mail addresses repeat an
//     earlier row's value in 2 % of rows each; six random passport digits also meet by
//     chance now and then, as they do in real lists;
//   - values shared by many people repeat: surnames (100, in the male or female form),
//     first names (30 + 30), patronymics (30 in both forms), birth dates (1960–2006), the
//     passport series (region of issue, mostly the local one, and year of issue), the
//     issuing-unit code (a few codes per region), the issue date (at 20 or 45), towns
//     (40, the local ones far more often) and positions (20);
//   - dirt in a share of cells: stray blanks (3 % of surnames), wrong letter case (5 %),
//     a Latin "o" in a Cyrillic surname (2 %), missing cells (1 % of surnames, 2 % of
//     patronymics, 5 % of ИНН, 30 % of the second e-mail), dates in three notations with
//     0.5 % impossible ones, short СНИЛС (3 %), 10-digit ИНН (3 %), 5-digit passport
//     numbers (2 %) and trailing tabs (2 %), "нет" for a telephone (4 %), blanks around
//     "@" (10 % of e-mails).
// prepare_list runs with the three options off (/0: the value counts, the processed list
// and the error cells) and on (/1: per-column duplicates, mixed-alphabet extracts,
// duplicates over columns 1,2,3, besides).
//
// Counters: "cpu <step>", the processor time between the run's progress reports (the
// per-column duplicates are written on a second thread, so their time falls into the
// steps that run meanwhile); floor_s, the physical floor of reading the list and writing
// it once (ISA-L inflating its parts into a warm buffer with one pass over the bytes, then
// deflating the written list's parts at level 1 and writing them to a file), total_s
// (prepare_list) and ratio in wall time; floor_all_s and ratio_all, the same against the
// floor of reading the list and writing every report it makes once (the reports repeat
// the list several times over: the per-column duplicates alone are nearly three times the
// processed list); own_read_write_s, our own read_sheet and report
// writer doing that same reading and writing, for how much list processing adds; the
// same in CPU time (cpu_*), each the least of three iterations; and the peak resident
// memory of the run and of our own read and write (VmHWM, reset before each).
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/fs.h"
#include "bench/physical_floor.h"
#include "listproc/prepare_data.h"
#include "listproc/report_writers.h"
#include "tables/read_sheet.h"
#include "text/unicode.h"

namespace {

using namespace zorvik;
using bench::DeflateFloor;
using bench::InflateFloor;

constexpr std::size_t kRows = 100000;

DataTable generate_list(std::size_t rows) {
  static const char* const kSurnames[] = {
      "Иванов",      "Смирнов",   "Кузнецов",   "Попов",     "Васильев", "Петров",    "Соколов",
      "Михайлов",    "Новиков",   "Фёдоров",    "Морозов",   "Волков",   "Алексеев",  "Лебедев",
      "Семёнов",     "Егоров",    "Павлов",     "Козлов",    "Степанов", "Николаев",  "Орлов",
      "Андреев",     "Макаров",   "Никитин",    "Захаров",   "Зайцев",   "Соловьёв",  "Борисов",
      "Яковлев",     "Григорьев", "Романов",    "Воробьёв",  "Сергеев",  "Кузьмин",   "Фролов",
      "Александров", "Дмитриев",  "Королёв",    "Гусев",     "Киселёв",  "Ильин",     "Максимов",
      "Поляков",     "Сорокин",   "Виноградов", "Ковалёв",   "Белов",    "Медведев",  "Антонов",
      "Тарасов",     "Жуков",     "Баранов",    "Филиппов",  "Комаров",  "Давыдов",   "Беляев",
      "Герасимов",   "Богданов",  "Осипов",     "Сидоров",   "Матвеев",  "Титов",     "Марков",
      "Миронов",     "Крылов",    "Куликов",    "Карпов",    "Власов",   "Мельников", "Денисов",
      "Гаврилов",    "Тихонов",   "Казаков",    "Афанасьев", "Данилов",  "Савельев",  "Тимофеев",
      "Фомин",       "Чернов",    "Абрамов",    "Мартынов",  "Ефимов",   "Федотов",   "Щербаков",
      "Назаров",     "Калинин",   "Исаев",      "Чернышёв",  "Быков",    "Маслов",    "Родионов",
      "Коновалов",   "Лазарев",   "Воронин",    "Климов",    "Филатов",  "Пономарёв", "Голубев",
      "Кудрявцев",   "Прохоров"};
  static const char* const kMaleNames[] = {
      "Александр", "Дмитрий", "Максим",     "Сергей",  "Андрей",    "Алексей", "Артём",    "Илья",
      "Кирилл",    "Михаил",  "Никита",     "Матвей",  "Роман",     "Егор",    "Арсений",  "Иван",
      "Денис",     "Евгений", "Даниил",     "Тимофей", "Владислав", "Игорь",   "Владимир", "Павел",
      "Руслан",    "Марк",    "Константин", "Тимур",   "Олег",      "Ярослав"};
  static const char* const kFemaleNames[] = {
      "Анастасия",  "Мария",   "Анна",     "Виктория", "Екатерина", "Наталья",
      "Марина",     "Полина",  "Софья",    "Дарья",    "Алиса",     "Ксения",
      "Александра", "Елена",   "Ольга",    "Татьяна",  "Ирина",     "Светлана",
      "Юлия",       "Валерия", "Вероника", "Арина",    "Кристина",  "Алёна",
      "Людмила",    "Галина",  "Надежда",  "Любовь",   "Оксана",    "Евгения"};
  // Male and female forms.
  static const char* const kPatronymics[][2] = {{"Александрович", "Александровна"},
                                                {"Дмитриевич", "Дмитриевна"},
                                                {"Сергеевич", "Сергеевна"},
                                                {"Андреевич", "Андреевна"},
                                                {"Алексеевич", "Алексеевна"},
                                                {"Михайлович", "Михайловна"},
                                                {"Иванович", "Ивановна"},
                                                {"Николаевич", "Николаевна"},
                                                {"Петрович", "Петровна"},
                                                {"Юрьевич", "Юрьевна"},
                                                {"Владимирович", "Владимировна"},
                                                {"Викторович", "Викторовна"},
                                                {"Евгеньевич", "Евгеньевна"},
                                                {"Олегович", "Олеговна"},
                                                {"Игоревич", "Игоревна"},
                                                {"Анатольевич", "Анатольевна"},
                                                {"Васильевич", "Васильевна"},
                                                {"Павлович", "Павловна"},
                                                {"Геннадьевич", "Геннадьевна"},
                                                {"Борисович", "Борисовна"},
                                                {"Валерьевич", "Валерьевна"},
                                                {"Романович", "Романовна"},
                                                {"Константинович", "Константиновна"},
                                                {"Григорьевич", "Григорьевна"},
                                                {"Фёдорович", "Фёдоровна"},
                                                {"Степанович", "Степановна"},
                                                {"Леонидович", "Леонидовна"},
                                                {"Максимович", "Максимовна"},
                                                {"Ильич", "Ильинична"},
                                                {"Никитич", "Никитична"}};
  // The local towns first: they make most of the list.
  static const char* const kTowns[] = {
      "Тверь",    "Ржев",        "Кимры",      "Торжок",          "Вышний Волочёк",
      "Конаково", "Бежецк",      "Осташков",   "Нелидово",        "Удомля",
      "Бологое",  "Кашин",       "Москва",     "Санкт-Петербург", "Ярославль",
      "Смоленск", "Калуга",      "Владимир",   "Иваново",         "Кострома",
      "Вологда",  "Псков",       "Новгород",   "Рязань",          "Тула",
      "Орёл",     "Курск",       "Брянск",     "Липецк",          "Воронеж",
      "Казань",   "Самара",      "Уфа",        "Пермь",           "Екатеринбург",
      "Омск",     "Новосибирск", "Красноярск", "Ростов-на-Дону",  "Краснодар"};
  static const char* const kPositions[] = {"инженер",
                                           "мастер участка",
                                           "электромонтёр",
                                           "слесарь-ремонтник",
                                           "оператор котельной",
                                           "водитель",
                                           "электрогазосварщик",
                                           "машинист крана",
                                           "стропальщик",
                                           "бухгалтер",
                                           "специалист по охране труда",
                                           "прораб",
                                           "монтажник",
                                           "кладовщик",
                                           "энергетик",
                                           "механик",
                                           "токарь",
                                           "лаборант",
                                           "сменный мастер",
                                           "начальник цеха"};
  static const char* const kDomains[] = {"mail.ru", "yandex.ru", "gmail.com", "bk.ru",
                                         "list.ru", "inbox.ru",  "rambler.ru"};
  // Regions of issue (the local one most often) and a few issuing units in each.
  static const char* const kRegions[] = {"28", "28", "28", "28", "28", "28", "45",
                                         "46", "40", "66", "92", "04", "71", "52"};

  std::mt19937 random(20240615);
  const auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  const auto pick = [&](auto& pool) { return std::string(pool[below(std::size(pool))]); };
  const auto digits = [&](int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s.push_back(static_cast<char>('0' + random() % 10));
    return s;
  };
  const auto chance = [&](double percent) { return random() % 1000 < percent * 10; };
  // A town: one of the first twelve in 80 % of rows.
  const auto town = [&] {
    return std::string(kTowns[chance(80) ? below(12) : below(std::size(kTowns))]);
  };
  // Latin letters for e-mail names.
  const auto latin = [](std::string_view cyrillic) {
    static const std::pair<const char*, const char*> kMap[] = {
        {"а", "a"},  {"б", "b"},  {"в", "v"},  {"г", "g"},  {"д", "d"},  {"е", "e"},   {"ё", "e"},
        {"ж", "zh"}, {"з", "z"},  {"и", "i"},  {"й", "y"},  {"к", "k"},  {"л", "l"},   {"м", "m"},
        {"н", "n"},  {"о", "o"},  {"п", "p"},  {"р", "r"},  {"с", "s"},  {"т", "t"},   {"у", "u"},
        {"ф", "f"},  {"х", "kh"}, {"ц", "ts"}, {"ч", "ch"}, {"ш", "sh"}, {"щ", "sch"}, {"ъ", ""},
        {"ы", "y"},  {"ь", ""},   {"э", "e"},  {"ю", "yu"}, {"я", "ya"}};
    const std::string lower = text::to_lower(cyrillic);
    std::string out;
    for (std::size_t i = 0; i < lower.size();) {
      bool found = false;
      for (const auto& [from, to] : kMap) {
        const std::string_view f(from);
        if (lower.compare(i, f.size(), f) == 0) {
          out += to;
          i += f.size();
          found = true;
          break;
        }
      }
      if (!found) out += lower[i++];
    }
    return out;
  };
  // An earlier row's value in `percent` of rows (a data-entry error), else `fresh`.
  std::vector<std::vector<std::string>> issued(6);
  const auto unique = [&](std::size_t kind, double percent, std::string fresh) {
    std::vector<std::string>& seen = issued[kind];
    if (!seen.empty() && chance(percent)) return seen[below(seen.size())];
    seen.push_back(fresh);
    return fresh;
  };
  const auto date = [&](int day, int month, int year) -> std::string {
    if (chance(0.5)) return fmt::format("{:02}.02.{}", 30 + static_cast<int>(below(2)), year);
    if (chance(60)) return fmt::format("{}-{:02}-{:02} 00:00:00", year, month, day);
    if (chance(80)) return fmt::format("{:02}.{:02}.{}", day, month, year);
    return fmt::format("{}/{}/{}", day, month, year);
  };

  std::vector<ColumnName> columns = {"Фамилия",
                                     "Имя",
                                     "Отчество",
                                     "Дата рождения",
                                     "СНИЛС",
                                     "ИНН",
                                     "Серия паспорта",
                                     "Номер паспорта",
                                     "Код подразделения",
                                     "Дата выдачи паспорта",
                                     "Телефон",
                                     "e-mail",
                                     "Адрес электронной почты",
                                     "Город",
                                     "Должность"};
  DataTable table(columns);
  for (std::size_t r = 0; r < rows; ++r) {
    std::vector<Cell> row;
    const bool female = chance(50);
    std::string surname = pick(kSurnames);
    if (female) surname += "а";
    const std::string name = female ? pick(kFemaleNames) : pick(kMaleNames);
    const std::string email_name = latin(surname) + "." + latin(name).substr(0, 1);
    if (chance(5)) surname = chance(50) ? text::to_lower(surname) : text::to_upper(surname);
    if (chance(3)) surname = "  " + surname + " ";
    if (const std::size_t o = surname.find("о"); o != std::string::npos && chance(2))
      surname.replace(o, std::string_view("о").size(), "o");
    row.emplace_back(chance(1) ? Cell() : Cell(surname));
    row.emplace_back(name);
    row.emplace_back(chance(2) ? Cell()
                               : Cell(kPatronymics[below(std::size(kPatronymics))][female]));
    const int day = 1 + static_cast<int>(below(28)), month = 1 + static_cast<int>(below(12)),
              year = 1960 + static_cast<int>(below(47));
    row.emplace_back(date(day, month, year));

    const std::string snils = unique(0, 2, digits(11));
    row.emplace_back(chance(3) ? snils.substr(0, 10)
                               : fmt::format("{}-{}-{} {}", snils.substr(0, 3), snils.substr(3, 3),
                                             snils.substr(6, 3), snils.substr(9)));
    const std::string inn = unique(1, 2, digits(12));
    row.emplace_back(chance(5) ? Cell() : Cell(chance(3) ? inn.substr(0, 10) : inn));

    const std::string region = pick(kRegions);
    const int issued_at = year + (year < 1980 && chance(70) ? 45 : 20);
    row.emplace_back(fmt::format("{} {:02}", region, issued_at % 100));
    const std::string number = unique(2, 2, digits(6));
    row.emplace_back((chance(2) ? number.substr(0, 5) : number) + (chance(2) ? "\t" : ""));
    row.emplace_back(fmt::format("{}-0{:02}", region == "28" ? 690 : 100 + below(80), below(12)));
    row.emplace_back(date(1 + static_cast<int>(below(28)), month, issued_at));

    const std::string phone = unique(3, 2, "9" + digits(9));
    row.emplace_back(
        chance(4) ? Cell("нет")
                  : Cell(fmt::format("+7 ({}) {}-{}-{}", phone.substr(0, 3), phone.substr(3, 3),
                                     phone.substr(6, 2), phone.substr(8))));
    const std::string email =
        unique(4, 2, fmt::format("{}{}@{}", email_name, below(10000), pick(kDomains)));
    row.emplace_back(chance(10) ? std::string(text::to_upper(email))
                                : email.substr(0, email.find('@')) + (chance(10) ? " @ " : "@") +
                                      email.substr(email.find('@') + 1));
    row.emplace_back(
        chance(30) ? Cell()
                   : Cell(unique(5, 2, fmt::format("{}{}@{}", email_name, r, pick(kDomains)))));
    row.emplace_back(town());
    row.emplace_back(pick(kPositions));
    table.add_row(static_cast<RowLabel>(r), std::move(row));
  }
  return table;
}

const fs::path& bench_list() {
  static TempDir dir("zorvik-listproc-bench");
  static const fs::path path = [] {
    const fs::path p = dir.path() / path_from_utf8("Список.xlsx");
    const DataTable table = generate_list(kRows);
    listproc::write_plain_workbook(p, {{"Лист1", &table, nullptr}}).commit();
    return p;
  }();
  return path;
}

// Resets the peak resident memory of the process and reads it back later (Linux).
void reset_peak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}
double peak_mb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// CPU time of the process, all threads (deflating runs beside the writing of the XML):
// on a busy machine the steadier measure of the two.
double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The least time of three runs of `f`, by the clock and in processor time (each the least
// of its own).
struct Least {
  double wall = 1e9, cpu = 1e9;
};
template <typename F>
Least least_of_three(F f) {
  Least least;
  for (int i = 0; i < 3; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = cpu_seconds();
    f();
    least.wall = std::min(least.wall, seconds_since(start));
    least.cpu = std::min(least.cpu, cpu_seconds() - cpu_start);
  }
  return least;
}

// Charges the CPU time between two progress events to the step named by the earlier one,
// so the counters show where a run spends its time.
class StepTimes : public RecordingReporter {
 public:
  void progress(std::string_view step, std::size_t, std::size_t) override {
    charge();
    step_ = step;
  }
  void finish() { charge(); }
  std::vector<std::pair<std::string, double>> seconds;

 private:
  void charge() {
    const double now = cpu_seconds();
    if (!step_.empty()) seconds.emplace_back(step_, now - last_);
    last_ = now;
  }
  std::string step_;
  double last_ = cpu_seconds();
};

void BM_PrepareListAgainstFloor(benchmark::State& state) {
  const fs::path& source = bench_list();
  TempDir out("zorvik-listproc-out");
  // Each time is the least of the iterations': the run and the floor are timed apart, and
  // on a shared machine the pace changes from one second to the next. Peaks are the
  // first iteration's, before the process's heap holds what earlier iterations freed.
  double floor = 0, total = 1e9, floor_cpu = 0, total_cpu = 1e9, own_peak = 0, total_peak = 0;
  double own = 1e9, own_cpu = 1e9;
  bool first = true;
  for (auto _ : state) {
    state.PauseTiming();
    for (const auto& entry : fs::directory_iterator(out.path())) fs::remove(entry.path());
    state.ResumeTiming();
    // Our own reading and writing of the list, for what list processing adds to them.
    reset_peak();
    auto start = std::chrono::steady_clock::now();
    double cpu_start = cpu_seconds();
    {
      DataTable table = read_sheet(source);
      listproc::write_highlighting_workbook(out.path() / "own.xlsx", {{"Лист1", &table, nullptr}})
          .commit();
    }
    own = std::min(own, seconds_since(start));
    own_cpu = std::min(own_cpu, cpu_seconds() - cpu_start);
    if (first) own_peak = peak_mb();

    reset_peak();
    start = std::chrono::steady_clock::now();
    cpu_start = cpu_seconds();
    StepTimes reporter;
    const char* const options = state.range(0) != 0 ? "Yes" : "No";
    listproc::prepare_list(path_to_utf8(source), path_to_utf8(out.path()), options, options,
                           options, "1,2,3", reporter);
    total = std::min(total, seconds_since(start));
    total_cpu = std::min(total_cpu, cpu_seconds() - cpu_start);
    if (first) total_peak = peak_mb();
    first = false;
    reporter.finish();
    for (const auto& [step, seconds] : reporter.seconds) state.counters["cpu " + step] = seconds;
    double output = 0;
    for (const auto& entry : fs::directory_iterator(out.path()))
      if (entry.path().stem() != "floor" && entry.path().stem() != "own")
        output += static_cast<double>(entry.file_size());
    state.counters["output_MB"] = output / (1 << 20);
    state.counters["floor_MB"] =
        static_cast<double>(fs::file_size(out.path() / "own.xlsx")) / (1 << 20);
    if (reporter.has_error()) state.SkipWithError(reporter.messages.front().text.c_str());
  }
  // The physical floor, timed once the runs are over so that its buffers count in no peak:
  // the list's parts inflated, and the parts of the list as written deflated and written,
  // by the libraries alone.
  InflateFloor read_floor(source);
  {
    DeflateFloor write_floor(out.path() / "own.xlsx", out.path() / "floor.bin");
    const Least both = least_of_three([&] {
      benchmark::DoNotOptimize(read_floor.run());
      benchmark::DoNotOptimize(write_floor.run());
    });
    floor = both.wall;
    floor_cpu = both.cpu;
  }
  // The floor of everything the run writes: the list inflated as above, and every report
  // deflated and written once, each timed on its own so that no more than one report's XML
  // is held at a time.
  Least all_floor = least_of_three([&] { benchmark::DoNotOptimize(read_floor.run()); });
  std::vector<fs::path> reports;
  for (const auto& entry : fs::directory_iterator(out.path()))
    if (entry.path().extension() == ".xlsx" && entry.path().stem() != "own")
      reports.push_back(entry.path());
  for (const fs::path& report : reports) {
    DeflateFloor write_floor(report, out.path() / "floor.bin");
    const Least written = least_of_three([&] { benchmark::DoNotOptimize(write_floor.run()); });
    all_floor.wall += written.wall;
    all_floor.cpu += written.cpu;
  }
  state.counters["floor_s"] = floor;
  state.counters["total_s"] = total;
  state.counters["ratio"] = total / floor;
  state.counters["cpu_floor_s"] = floor_cpu;
  state.counters["cpu_total_s"] = total_cpu;
  state.counters["cpu_ratio"] = total_cpu / floor_cpu;
  state.counters["floor_all_s"] = all_floor.wall;
  state.counters["ratio_all"] = total / all_floor.wall;
  state.counters["cpu_floor_all_s"] = all_floor.cpu;
  state.counters["cpu_ratio_all"] = total_cpu / all_floor.cpu;
  state.counters["own_read_write_s"] = own;
  state.counters["cpu_own_read_write_s"] = own_cpu;
  state.counters["own_peak_MB"] = own_peak;
  state.counters["peak_MB"] = total_peak;
}
BENCHMARK(BM_PrepareListAgainstFloor)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(3);

}  // namespace
