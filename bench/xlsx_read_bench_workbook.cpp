/*
 * Writes the reading benchmark's workbook with libxlsxwriter. It has a header row, then kBenchRows
 * rows whose values come from the row number through remainders, so every run gives the same file.
 * bench_workbook generates each kind at most once per process into a static temporary folder and
 * returns a reference to a static path. The Shared file is written on the first call whatever kind
 * is asked for.
 */
#include "bench/xlsx_read_bench_workbook.h"

#include <xlsxwriter.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "base/fs.h"

namespace zorvik::bench {
namespace {

const char* const kSurnames[] = {"Иванов", "Петрова",  "Сидоров",  "Кузнецова", "Смирнов",
                                 "Попова", "Васильев", "Соколова", "Михайлов",  "Новикова"};
const char* const kNames[] = {"Иван", "Мария", "Пётр", "Анна", "Сергей", "Ольга", "Алексей"};
const char* const kPatronymics[] = {"Иванович", "Петровна", "Сергеевич", "Алексеевна"};
const char* const kGroups[] = {"ПК-1", "ПК-2", "ПП-1", "ПО-3", "ДПО-7"};

// Any library error becomes an exception naming the step, for example "cell: " followed by the
// library's text, so generation stops at the first failed write.
void check(lxw_error error, const char* what) {
  if (error != LXW_NO_ERROR)
    throw std::runtime_error(std::string(what) + ": " + lxw_strerror(error));
}

void generate(const fs::path& path, BenchTexts texts) {
  const bool unique = texts == BenchTexts::InlineUnique;
  // Constant-memory mode writes every text inline.
  lxw_workbook_options options{};
  options.constant_memory = unique ? LXW_TRUE : LXW_FALSE;
  lxw_workbook* book = workbook_new_opt(path.c_str(), &options);
  if (book == nullptr) throw std::runtime_error("cannot create the bench workbook");
  lxw_worksheet* sheet = workbook_add_worksheet(book, "Данные");
  lxw_format* date = workbook_add_format(book);
  format_set_num_format(date, "dd.mm.yyyy");
  lxw_format* money = workbook_add_format(book);
  format_set_num_format(money, "#,##0.00");
  const char* headers[kBenchColumns] = {
      "Фамилия", "Имя",   "Отчество", "Группа", "Дата_рождения", "Дата_выдачи", "СНИЛС", "Номер",
      "Сумма",   "Адрес", "Телефон",  "Оценка", "Дата_приказа",  "Примечание",  "Часы"};
  for (int c = 0; c < kBenchColumns; ++c)
    check(worksheet_write_string(sheet, 0, c, headers[c], nullptr), "header");
  for (int r = 1; r <= kBenchRows; ++r) {
    lxw_row_t row = static_cast<lxw_row_t>(r);
    // For row 50: year 1960 + 50 % 45 = 1965, month 1 + 50 % 12 = 3, day 1 + 50 % 28 = 23. Days
    // stop at 28, so every date is valid.
    auto day = [&](int base, int spread) {
      int y = base + r % spread, m = 1 + r % 12, d = 1 + r % 28;
      return lxw_datetime{y, m, d, 0, 0, 0.0};
    };
    lxw_datetime born = day(1960, 45), issued = day(2015, 10), order = day(2020, 5);
    std::string address =
        "г. Москва, ул. Лесная, д. " + std::to_string(r % 977) + ", кв. " + std::to_string(r);
    std::string phone = "+7 (9" + std::to_string(10 + r % 89) + ") " +
                        std::to_string(100 + r % 900) + "-" + std::to_string(10 + r % 90) + "-" +
                        std::to_string(10 + r % 89);
    // Unique texts: a surname with a number, as many real lists of people nearly are.
    const std::string surname =
        unique ? std::string(kSurnames[r % 10]) + "-" + std::to_string(r) : kSurnames[r % 10];
    // For row 1000 in unique mode: surname pool entry 0 with "-1000" and group entry 0 with "/3",
    // since 1000 % 997 = 3.
    const std::string group =
        unique ? std::string(kGroups[r % 5]) + "/" + std::to_string(r % 997) : kGroups[r % 5];
    check(worksheet_write_string(sheet, row, 0, surname.c_str(), nullptr), "cell");
    check(worksheet_write_string(sheet, row, 1, kNames[r % 7], nullptr), "cell");
    check(worksheet_write_string(sheet, row, 2, kPatronymics[r % 4], nullptr), "cell");
    check(worksheet_write_string(sheet, row, 3, group.c_str(), nullptr), "cell");
    check(worksheet_write_datetime(sheet, row, 4, &born, date), "cell");
    check(worksheet_write_datetime(sheet, row, 5, &issued, date), "cell");
    check(worksheet_write_number(sheet, row, 6, 10000000000.0 + r * 7919.0, nullptr), "cell");
    check(worksheet_write_number(sheet, row, 7, r, nullptr), "cell");
    // Row 1003 gives 1500.5 + 3 / 4.0 = 1501.25.
    check(worksheet_write_number(sheet, row, 8, 1500.5 + r % 1000 / 4.0, money), "cell");
    check(worksheet_write_string(sheet, row, 9, address.c_str(), nullptr), "cell");
    check(worksheet_write_string(sheet, row, 10, phone.c_str(), nullptr), "cell");
    check(worksheet_write_number(sheet, row, 11, 2 + r % 4, nullptr), "cell");
    check(worksheet_write_datetime(sheet, row, 12, &order, date), "cell");
    // Only every third row gets this cell, so the column is sparse.
    if (r % 3 == 0) check(worksheet_write_string(sheet, row, 13, "без замечаний", nullptr), "cell");
    check(worksheet_write_number(sheet, row, 14, 72 + (r % 5) * 0.1, nullptr), "cell");
  }
  check(workbook_close(book), "close");
}

}  // namespace

const fs::path& bench_workbook(BenchTexts texts) {
  static TempDir dir("zorvik-bench");
  static const fs::path shared = [] {
    fs::path p = dir.path() / "bench-shared.xlsx";
    generate(p, BenchTexts::Shared);
    return p;
  }();
  // A Shared request returns before the inline workbook is built, so only the first InlineUnique
  // call pays for generating it.
  if (texts == BenchTexts::Shared) return shared;
  static const fs::path inline_unique = [] {
    fs::path p = dir.path() / "bench-inline.xlsx";
    generate(p, BenchTexts::InlineUnique);
    return p;
  }();
  return inline_unique;
}

}  // namespace zorvik::bench
