// Declension throughput: 100,000 three-word full names.
//
//   BM_DeclSplitIntoWords     the floor: only splitting each name into its words
//   BM_DeclFiveCases          the five case columns (decl_on_all_cases)
//   BM_DeclFiveCasesTwoWords  the same for the names without their patronymic, whose
//                             gender comes from the first and last name alone
//   BM_DeclFiveCasesOneByOne  the five case columns by five decl_on_case calls
//   BM_DeclAllStudentColumns  all 44 derived columns of a student table row
//
// items_per_second is names per second; the ratio of a declension benchmark to the floor
// is what the declension costs over merely reading the names.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "declension/decl_case.h"
#include "declension/decl_table.h"
#include "text/unicode.h"

namespace {

using namespace zorvik;

constexpr std::size_t kNames = 100000;

// Deterministic, varied names: surname stems in both genders, first names and
// patronymics of the matching gender.
const std::vector<std::string>& names() {
  static const std::vector<std::string> all = [] {
    const std::vector<std::pair<std::string, std::string>> surnames = {
        {"Иванов", "Иванова"},
        {"Смирнов", "Смирнова"},
        {"Кузнецов", "Кузнецова"},
        {"Достоевский", "Достоевская"},
        {"Толстой", "Толстая"},
        {"Шевченко", "Шевченко"},
        {"Ковальчук", "Ковальчук"},
        {"Черных", "Черных"},
        {"Петкевич", "Петкевич"},
        {"Коваль", "Коваль"},
        {"Арутюнян", "Арутюнян"},
        {"Глинка", "Глинка"},
        {"Петров-Водкин", "Петрова-Водкина"},
        {"Соловьёв", "Соловьёва"},
        {"Белый", "Белая"},
        {"Пушкин", "Пушкина"}};
    const std::vector<std::string> male = {"Иван",  "Сергей", "Дмитрий", "Никита", "Илья",
                                           "Игорь", "Пётр",   "Павел",   "Лев",    "Кузьма"};
    const std::vector<std::string> female = {"Анна",       "Мария", "Наталья", "Любовь", "Ольга",
                                             "Анна-Мария", "Софья", "Ирина",   "Юлия",   "Нинель"};
    const std::vector<std::string> male_middle = {"Иванович", "Сергеевич", "Ильич",  "Петрович",
                                                  "Кузьмич",  "Андреевич", "Юрьевич"};
    const std::vector<std::string> female_middle = {"Ивановна", "Сергеевна", "Ильинична",
                                                    "Петровна", "Андреевна", "Юрьевна"};
    std::vector<std::string> out;
    out.reserve(kNames);
    for (std::size_t i = 0; out.size() < kNames; ++i) {
      const auto& surname = surnames[i % surnames.size()];
      const bool is_male = (i / surnames.size()) % 2 == 0;
      const std::size_t k = i / (2 * surnames.size());
      if (is_male)
        out.push_back(surname.first + " " + male[k % male.size()] + " " +
                      male_middle[(k / male.size() + i) % male_middle.size()]);
      else
        out.push_back(surname.second + " " + female[k % female.size()] + " " +
                      female_middle[(k / female.size() + i) % female_middle.size()]);
    }
    return out;
  }();
  return all;
}

void BM_DeclSplitIntoWords(benchmark::State& state) {
  const auto& all = names();
  for (auto _ : state)
    for (const std::string& name : all) {
      auto words = text::split_white_space(name);
      benchmark::DoNotOptimize(words.data());
    }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * all.size()));
}
BENCHMARK(BM_DeclSplitIntoWords)->Unit(benchmark::kMillisecond);

void BM_DeclFiveCases(benchmark::State& state) {
  const auto& all = names();
  for (auto _ : state)
    for (const std::string& name : all) {
      auto forms = declension::decl_on_all_cases(name);
      benchmark::DoNotOptimize(forms.data());
    }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * all.size()));
}
BENCHMARK(BM_DeclFiveCases)->Unit(benchmark::kMillisecond);

void BM_DeclFiveCasesTwoWords(benchmark::State& state) {
  static const std::vector<std::string> two_words = [] {
    std::vector<std::string> out;
    out.reserve(names().size());
    for (const std::string& name : names()) out.push_back(name.substr(0, name.rfind(' ')));
    return out;
  }();
  for (auto _ : state)
    for (const std::string& name : two_words) {
      auto forms = declension::decl_on_all_cases(name);
      benchmark::DoNotOptimize(forms.data());
    }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * two_words.size()));
}
BENCHMARK(BM_DeclFiveCasesTwoWords)->Unit(benchmark::kMillisecond);

void BM_DeclFiveCasesOneByOne(benchmark::State& state) {
  const auto& all = names();
  for (auto _ : state)
    for (const std::string& name : all)
      for (auto c : declension::kAllCases) {
        auto form = declension::decl_on_case(name, c);
        benchmark::DoNotOptimize(form.data());
      }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * all.size()));
}
BENCHMARK(BM_DeclFiveCasesOneByOne)->Unit(benchmark::kMillisecond);

void BM_DeclAllStudentColumns(benchmark::State& state) {
  const auto& all = names();
  for (auto _ : state)
    for (const std::string& name : all) {
      auto row = declension::student_columns_of(name);
      benchmark::DoNotOptimize(row.data());
    }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * all.size()));
}
BENCHMARK(BM_DeclAllStudentColumns)->Unit(benchmark::kMillisecond);

}  // namespace
