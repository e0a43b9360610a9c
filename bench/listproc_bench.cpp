// List processing of a big personal-data list against the floor of reading that workbook
// and writing the processed list once, measured in the same run.
//
// The list: 100,000 rows × 15 personal-data columns, generated with the faults real lists
// have (stray blanks, lower-case names, Latin letters in Cyrillic words, dates in several
// notations, short numbers, missing cells) and with names, birth dates, towns and
// passport-office codes drawn from small pools, so that they repeat as they do in real
// lists. prepare_list runs with all three options on (per-column duplicates,
// mixed-alphabet extracts, duplicates over columns 1,2,3).
//
// Counters: floor_s (read + write once), total_s (prepare_list), ratio, and the peak
// resident memory of each (VmHWM, reset before each measurement).
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <random>
#include <string>

#include <fmt/format.h>

#include "base/fs.h"
#include "listproc/prepare_data.h"
#include "listproc/report_writers.h"
#include "tables/read_sheet.h"

namespace {

using namespace zorvik;

constexpr std::size_t kRows = 100000;

DataTable generate_list(std::size_t rows) {
  static const char* const kSurnames[] = {
      "Иванов",  "Смирнов", "Кузнецов", "Попов",    "Васильев", "Петров",    "Соколов", "Михайлов",
      "Новиков", "Фёдоров", "Морозов",  "Волков",   "Алексеев", "Лебедев",   "Семёнов", "Егоров",
      "Павлов",  "Козлов",  "Степанов", "Николаев", "Орлов",    "Андреев",   "Макаров", "Никитин",
      "Захаров", "Зайцев",  "Соловьёв", "Борисов",  "Яковлев",  "Григорьев", "Романов", "Воробьёв"};
  static const char* const kNames[] = {
      "Александр", "Дмитрий", "Максим", "Сергей", "Андрей", "Алексей", "Артём",   "Илья",
      "Кирилл",    "Михаил",  "Никита", "Матвей", "Роман",  "Егор",    "Арсений", "Иван"};
  static const char* const kPatronymics[] = {
      "Александрович", "Дмитриевич", "Сергеевич",  "Андреевич", "Алексеевич",
      "Михайлович",    "Иванович",   "Николаевич", "Петрович",  "Юрьевич"};
  static const char* const kTowns[] = {"Москва", "Тверь", "Омск", "Казань", "Пермь",
                                       "Самара", "Уфа",   "Тула", "Курск",  "Орёл"};
  static const char* const kPositions[] = {"инженер",           "мастер участка", "электромонтёр",
                                           "слесарь-ремонтник", "оператор",       "водитель"};
  std::mt19937 random(20240615);
  const auto pick = [&](auto& pool) { return std::string(pool[random() % std::size(pool)]); };
  const auto digits = [&](int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s.push_back(static_cast<char>('0' + random() % 10));
    return s;
  };
  const auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };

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
    std::string surname = pick(kSurnames);
    if (chance(3)) surname = "  " + surname + " ";
    if (chance(2))
      surname.replace(surname.find("о") != std::string::npos ? surname.find("о") : 0,
                      surname.find("о") != std::string::npos ? 2 : 0, "o");
    row.emplace_back(chance(1) ? Cell() : Cell(chance(5) ? "иВАНОВ" : surname));
    row.emplace_back(pick(kNames));
    row.emplace_back(chance(2) ? Cell() : Cell(pick(kPatronymics)));
    const int day = 1 + static_cast<int>(random() % 28),
              month = 1 + static_cast<int>(random() % 12),
              year = 1960 + static_cast<int>(random() % 45);
    if (chance(60)) {
      row.emplace_back(fmt::format("{}-{:02}-{:02} 00:00:00", year, month, day));
    } else if (chance(80)) {
      row.emplace_back(fmt::format("{:02}.{:02}.{}", day, month, year));
    } else {
      row.emplace_back(fmt::format("{}/{}/{}", day, month, year));
    }
    const std::string snils = digits(11);
    row.emplace_back(chance(3) ? snils.substr(0, 10)
                               : fmt::format("{} {} {} {}", snils.substr(0, 3), snils.substr(3, 3),
                                             snils.substr(6, 3), snils.substr(9)));
    row.emplace_back(chance(5) ? Cell() : Cell(digits(chance(3) ? 10 : 12)));
    row.emplace_back(fmt::format("{} {}", digits(2), digits(2)));
    row.emplace_back(digits(chance(2) ? 5 : 6) + (chance(2) ? "\t" : ""));
    row.emplace_back(fmt::format("{}0-0{:02}", 100 + random() % 80, random() % 30));
    row.emplace_back(fmt::format("{:02}.{:02}.{}", day, month, year + 20));
    row.emplace_back(chance(4) ? Cell("нет")
                               : Cell("+7 (9" + digits(2) + ") " + digits(3) + "-" + digits(2) +
                                      "-" + digits(2)));
    row.emplace_back(fmt::format("user{}@mail.ru", r));
    row.emplace_back(chance(30) ? Cell()
                                : Cell(fmt::format("u{} @ example.org", random() % 1000000)));
    row.emplace_back(pick(kTowns));
    row.emplace_back(pick(kPositions));
    table.add_row(static_cast<RowLabel>(r), std::move(row));
  }
  return table;
}

const fs::path& bench_list() {
  static TempDir dir("zorvik-listproc-bench");
  static const fs::path path = [] {
    const fs::path p = dir.path() / "Список.xlsx";
    const DataTable table = generate_list(kRows);
    listproc::write_plain_workbook(p, {{"Лист1", &table, nullptr}});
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

void BM_PrepareListAgainstFloor(benchmark::State& state) {
  const fs::path& source = bench_list();
  TempDir out("zorvik-listproc-out");
  double floor = 0, total = 0, floor_peak = 0, total_peak = 0;
  for (auto _ : state) {
    reset_peak();
    auto start = std::chrono::steady_clock::now();
    {
      DataTable table = read_sheet(source);
      listproc::write_highlighting_workbook(out.path() / "floor.xlsx",
                                            {{"Лист1", &table, nullptr}});
    }
    floor = seconds_since(start);
    floor_peak = peak_mb();

    reset_peak();
    start = std::chrono::steady_clock::now();
    RecordingReporter reporter;
    listproc::prepare_list(path_to_utf8(source), path_to_utf8(out.path()), "Yes", "Yes", "Yes",
                           "1,2,3", reporter);
    total = seconds_since(start);
    total_peak = peak_mb();
    if (reporter.has_error()) state.SkipWithError(reporter.messages.front().text.c_str());
  }
  state.counters["floor_s"] = floor;
  state.counters["total_s"] = total;
  state.counters["ratio"] = total / floor;
  state.counters["floor_peak_MB"] = floor_peak;
  state.counters["peak_MB"] = total_peak;
}
BENCHMARK(BM_PrepareListAgainstFloor)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
