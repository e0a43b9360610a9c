#include "listproc/prepare_data.h"

#include <ctime>
#include <future>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "base/fs.h"
#include "listproc/cell_rules.h"
#include "listproc/extracts.h"
#include "listproc/mixing.h"
#include "listproc/report_writers.h"
#include "run/error_log.h"
#include "run/russian_reason.h"
#include "tables/read_sheet.h"

namespace zorvik::listproc {

std::string source_name(std::string_view path) {
  std::string_view base = path;
  if (path.ends_with(".xlsx")) {
    base = path.substr(0, path.find(".xlsx"));
  } else if (const std::size_t at = path.find(".xlsm"); at != std::string_view::npos) {
    base = path.substr(0, at);
  }
  if (const std::size_t slash = base.rfind('/'); slash != std::string_view::npos)
    base = base.substr(slash + 1);
  return std::string(base);
}

std::string time_stamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return fmt::format("{:02}_{:02}_{:02}", local.tm_hour, local.tm_min, local.tm_sec);
}

namespace {

constexpr std::string_view kLongPathMessage =
    "Перенесите файлы, конечную папку с которой вы работете в корень диска. Проблема может "
    "быть\n в слишком длинном пути к обрабатываемым файлам или конечной папке.";

bool is_yes(std::string_view flag) {
  return flag == "Yes";
}

// Header cells that held numbers or dates become text names; a name that then clashes
// with another column's takes ".1", ".2", … as the reader does for repeated headers.
void names_to_text(DataTable& table) {
  for (std::size_t c = 0; c < table.column_count(); ++c) {
    const ColumnName name = table.column_name(c);
    if (name.is_text()) continue;
    std::string candidate = name.text();
    for (int n = 1; table.has_column(ColumnName(candidate)); ++n)
      candidate = name.text() + "." + std::to_string(n);
    table.rename_column(name, ColumnName(candidate));
  }
}

std::string file_name_of(const std::string& path) {
  return path_to_utf8(path_from_utf8(path).filename());
}

void run(std::string_view file_data, std::string_view path_end_folder, bool dupl, bool mix,
         bool many_dupl, std::string_view number_dupl_columns, Reporter& reporter) {
  // 1. The first sheet; any failure to read it ends the run quietly with one box.
  reporter.progress("чтение файла", 0, 0);
  DataTable table;
  try {
    table = read_sheet(path_from_utf8(file_data), SheetChoice::first_worksheet());
  } catch (const std::exception&) {
    reporter.message(MessageKind::Error, kReadFailureTitle,
                     "Не удалось обработать файл. Возможно файл поврежден");
    return;
  }
  // 2. Names as text.
  names_to_text(table);
  // 3. The columns of the search over several columns.
  std::vector<std::size_t> positions;
  if (many_dupl) {
    positions = prepare_entry_str(number_dupl_columns);
    if (positions.empty()) throw NoMoreNumberColumn();
    for (std::size_t p : positions)
      if (p >= table.column_count()) throw NotNumberColumn(table.column_count());
  }
  // 4–6. Cleaning, the column rules and the mixed-alphabet test.
  reporter.check_cancelled();
  reporter.progress("очистка и проверка", 0, 0);
  clean_table(table);
  apply_column_rules(table, local_today());
  mark_mixed_alphabets(table);
  // 7.
  const std::string stamp = time_stamp();
  const fs::path folder = path_from_utf8(path_end_folder);
  const auto out = [&](const std::string& name) { return folder / path_from_utf8(name); };
  const std::string source = source_name(file_data);
  const std::size_t steps = 6;
  std::size_t step = 0;

  // 8, 9. Per-column extracts, streamed. The duplicates of every column are the biggest
  // report by far; a second thread writes them while this one writes the others. Every
  // report is put in place in the order of the steps, so a failure leaves exactly the
  // reports of the steps before it, as if they had been written one after another.
  // The list's cells made ready once for both reports that repeat its rows; the per-column
  // duplicates nearly always need them, the several-column ones only when they are big,
  // and then make their own.
  std::optional<SharedCells> cells;
  if (dupl) cells.emplace(table);
  std::future<PendingFile> duplicates;
  std::vector<PendingFile> written;
  const auto put_in_place = [&] {
    if (duplicates.valid()) duplicates.get().commit();
    for (PendingFile& file : written) file.commit();
    written.clear();
  };
  try {
    if (dupl) {
      reporter.check_cancelled();
      reporter.progress("дубликаты в каждой колонке — выполнено шагов:", step, steps);
      if (table.column_count() >= kSheetLimit) throw ExceedingQuantity(table.column_count());
      duplicates = std::async(
          std::launch::async,
          [&table, &cells, path = out("Дубликаты в каждой колонке " + stamp + ".xlsx"),
           extracts = collect_column_duplicates(table)] {
            return write_streamed_extracts(path, table, extracts, cells ? &*cells : nullptr);
          });
    }
    ++step;
    if (mix) {
      reporter.check_cancelled();
      reporter.progress("смешения алфавитов — выполнено шагов:", step, steps);
      if (table.column_count() >= kSheetLimit) throw ExceedingQuantity(table.column_count());
      written.push_back(write_streamed_extracts(
          out("Смешения русских и английских букв в словах " + stamp + ".xlsx"), table,
          collect_mixing_rows(table)));
    }
    ++step;
    // 10. Value counts.
    reporter.check_cancelled();
    reporter.progress("количество значений — выполнено шагов:", step++, steps);
    written.push_back(write_value_counts(out("Количество " + stamp + ".xlsx"), table));
    // 11. Duplicates over several columns.
    if (many_dupl) {
      reporter.check_cancelled();
      reporter.progress("дубли по нескольким колонкам — выполнено шагов:", step, steps);
      const std::vector<ManyColumnExtract> sheets = collect_many_column_extracts(table, positions);
      if (!sheets.empty()) {
        written.push_back(
            write_many_column_duplicates(out("Дубли по нескольким колонкам " + stamp + ".xlsx"),
                                         table, sheets, cells ? &*cells : nullptr));
      } else {
        written.push_back(write_plain_workbook(out("Дублей не обнаружено.xlsx"), {}));
      }
    }
    ++step;
    // 12. The processed list.
    reporter.check_cancelled();
    reporter.progress("обработанный список — выполнено шагов:", step++, steps);
    written.push_back(
        write_highlighting_workbook(out("Обработанный " + source + " " + stamp + ".xlsx"),
                                    {SheetView{"Лист1", &table, nullptr}}));
    // 13. Error cells.
    reporter.check_cancelled();
    reporter.progress("ошибки — выполнено шагов:", step++, steps);
    const std::vector<SheetTable> errors = collect_error_cells(table);
    if (!errors.empty()) {
      written.push_back(write_plain_workbook(out("Ошибки " + source + ".xlsx"), views_of(errors)));
    } else {
      written.push_back(write_plain_workbook(out("Ошибок " + source + ".xlsx"), {}));
    }
  } catch (const Cancelled&) {
    // The reports finished before the cancel stay; the one under way is not written.
    put_in_place();
    reporter.message(MessageKind::Info, kTitle,
                     cancelled_text("Обработка списка прервана", "выполнено шагов", step, steps));
    return;
  } catch (...) {
    // The reports of the steps before the failure; a failure of the second thread's
    // report, an earlier step, is the one reported.
    put_in_place();
    throw;
  }
  put_in_place();
  reporter.progress("готово", steps, steps);
  // 14.
  reporter.message(MessageKind::Info, kTitle, "Данные успешно обработаны");
}

}  // namespace

void prepare_list(std::string_view file_data, std::string_view path_end_folder,
                  std::string_view checkbox_dupl, std::string_view checkbox_mix_alphabets,
                  std::string_view checkbox_many_dupl, std::string_view number_dupl_columns,
                  Reporter& reporter) {
  const auto error = [&](std::string_view text) {
    reporter.message(MessageKind::Error, kTitle, text);
  };
  try {
    if (path_end_folder.empty()) {
      // A cancelled folder dialog: refuse rather than write into the root of the drive.
      error("Не выбрана конечная папка. Выберите папку, куда будут записаны файлы обработки.");
      return;
    }
    run(file_data, path_end_folder, is_yes(checkbox_dupl), is_yes(checkbox_mix_alphabets),
        is_yes(checkbox_many_dupl), number_dupl_columns, reporter);
  } catch (const Cancelled&) {
    reporter.message(MessageKind::Info, kTitle, "Обработка списка прервана: отчёты не созданы");
  } catch (const NoMoreNumberColumn& e) {
    error_log::log_failure(&e);
    error("Введите числа через запятую. Например 3,8,25,1");
  } catch (const NotNumberColumn& e) {
    error_log::log_failure(&e);
    error(
        "Введите числа не превышающие количество колонок в таблице которую вы хотите "
        "обработать");
  } catch (const ExceedingQuantity& e) {
    error(fmt::format(
        "Слишком много листов для файла отчёта: нужно {}, а в файле отчёта может быть не больше "
        "{}.\nОтчёт по каждой колонке делает по листу на колонку, а файл ошибок — по листу на "
        "колонку с ошибками. Уменьшите количество колонок в таблице или снимите галочки "
        "проверки каждой колонки.",
        e.sheets(), kSheetLimit - 1));
  } catch (const DuplicateColumn& e) {
    error_log::log_failure(&e);
    error(
        fmt::format("Ошибка при обработке значения в таблице уже есть колонка «{}», которую "
                    "программа добавляет в отчёт. Переименуйте эту колонку.",
                    e.column().text()));
  } catch (const FileSystemError& e) {
    const std::string name = file_name_of(e.path());
    switch (e.failure()) {
      case FsFailure::PathNotFound:
        error(kLongPathMessage);
        break;
      case FsFailure::AccessRefused:
        error(
            fmt::format("Не удалось записать файл «{}»: он открыт в другой программе или нет "
                        "прав на запись в конечную папку.\nЗакройте файл и запустите обработку "
                        "снова.",
                        name));
        break;
      case FsFailure::DiskFull:
        error(
            fmt::format("Не удалось записать файл «{}»: на диске не хватает места.\nОсвободите "
                        "место на диске или выберите конечную папку на другом диске и "
                        "запустите обработку снова.",
                        name));
        break;
      case FsFailure::Other:
        error_log::log_failure(&e);
        error(fmt::format("Не удалось записать файл «{}»: {}", name, russian_reason(e.what())));
        break;
    }
  } catch (const Error& e) {
    if (e.kind() != "WorkbookWrite") throw;
    error_log::log_failure(&e);
    error(fmt::format("Не удалось записать файл отчёта: {}", russian_reason(e.what())));
  }
}

}  // namespace zorvik::listproc
