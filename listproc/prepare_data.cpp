#include "listproc/prepare_data.h"

#include <ctime>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "base/cancel_point.h"
#include "base/fs.h"
#include "base/system_io.h"
#include "base/two_threads.h"
#include "listproc/cell_rules.h"
#include "listproc/extracts.h"
#include "listproc/mixing.h"
#include "listproc/report_writers.h"
#include "office/xlsx/xlsx_patcher.h"
#include "run/error_log.h"
#include "run/result_folder.h"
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
  // The folder separators of this system: '/', and on Windows '\\' too.
  constexpr std::string_view kSeparators =
      std::filesystem::path::preferred_separator == '/' ? "/" : "/\\";
  if (const std::size_t slash = base.find_last_of(kSeparators); slash != std::string_view::npos)
    base = base.substr(slash + 1);
  return std::string(base);
}

std::string time_stamp() {
  const std::tm local = sys::local_time(std::time(nullptr));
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

// The message of a disk that filled while `failed` was written; with `kept`, the reports
// that were written before it.
std::string disk_full_text(const std::string& failed,
                           const std::vector<std::string>* kept = nullptr) {
  std::string text =
      fmt::format("Не удалось записать файл «{}»: на диске не хватает места.\n", failed);
  if (kept && kept->empty()) {
    text += "Отчёты не записаны.\n";
  } else if (kept) {
    text += kept->size() == 1 ? "Записан отчёт " : "Записаны отчёты ";
    for (std::size_t i = 0; i < kept->size(); ++i) text += (i ? ", «" : "«") + (*kept)[i] + "»";
    text += ".\n";
  }
  return text +
         "Освободите место на диске или выберите конечную папку на другом диске и запустите "
         "обработку снова.";
}

void run(std::string_view file_data, std::string_view path_end_folder, bool dupl, bool mix,
         bool many_dupl, std::string_view number_dupl_columns, Reporter& reporter) {
  // A cancel stops the work under way on each thread at its next cancel point: within a
  // thousand rows read, a column cleaned, a block of a report written.
  const std::function<void()> check_cancelled = [&] { reporter.check_cancelled(); };
  const CancelScope cancel_scope(check_cancelled);
  // 1. The first sheet; any failure to read it ends the run quietly with one box.
  reporter.progress("чтение файла", 0, 0);
  DataTable table;
  try {
    table = read_sheet(path_from_utf8(file_data), SheetChoice::first_worksheet());
  } catch (const Cancelled&) {
    throw;
  } catch (const std::exception& e) {
    auto advice = workbook_kind_advice(e.what());
    reporter.message(MessageKind::Error, kReadFailureTitle,
                     advice ? "Не удалось прочитать файл " + std::string(file_data) + "\n" + *advice
                            : std::string("Не удалось обработать файл. Возможно файл поврежден"));
    return;
  }
  // The reports write every cell of the list, so a list they cannot hold ends here: most
  // often one value typed far to the right of or below the list.
  if (!fits_as_grid(table)) {
    reporter.message(
        MessageKind::Error, kReadFailureTitle,
        fmt::format("Таблица в файле {} слишком велика для отчётов: {} строк и {} колонок, до "
                    "ячейки {}{}. Удалите лишние ячейки справа и снизу от списка и запустите "
                    "обработку ещё раз.",
                    file_data, table.row_count() + 1, table.column_count(),
                    xlsx::column_letters(static_cast<std::uint32_t>(table.column_count())),
                    table.row_count() + 1));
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
  // Each column is cleaned, ruled and tested on its own, so two threads share the columns.
  const CalendarDate today = local_today();
  std::vector<ColumnKinds> kinds;
  for (const ColumnName& name : table.columns()) kinds.push_back(column_kinds(name.text()));
  for_each_on_two_threads(
      table.column_count(), [&](std::size_t) { reporter.check_cancelled(); },
      [&](std::size_t column) {
        clean_column(table, column);
        apply_column_rules(table, column, kinds[column], today);
        mark_mixed_alphabets(table, column);
      });
  // 7.
  const std::string stamp = time_stamp();
  const fs::path folder = path_from_utf8(path_end_folder);
  const auto out = [&](const std::string& name) { return folder / path_from_utf8(name); };
  const std::string source = source_name(file_data);

  // 8–13. The reports. Each step's report is written to a file of its own by a job; two
  // threads take the jobs in step order (the per-column duplicates, by far the biggest,
  // first, while the other thread goes through the rest), and the files are put in place
  // in step order once every job has ended. So a failure or a cancel leaves exactly the
  // reports of the steps before it, as if they had been written one after another.
  // The list's cells are made ready once for both reports that repeat its rows, by the
  // first of them to run (the other thread meanwhile goes on with its own report); the
  // per-column duplicates nearly always need them, the several-column ones only when they
  // are big, and then make their own.
  std::optional<SharedCells> cells;
  std::once_flag cells_made;
  const auto shared = [&]() -> const SharedCells* {
    if (!dupl) return nullptr;
    std::call_once(cells_made, [&] { cells.emplace(table); });
    return &*cells;
  };
  struct Report {
    std::size_t step;       // of the six
    std::string_view name;  // for the progress
    std::function<PendingFile()> write;
  };
  const std::size_t steps = 6;
  std::vector<Report> reports;
  const auto check_sheet_limit = [&] {
    if (table.column_count() >= kSheetLimit) throw ExceedingQuantity(table.column_count());
  };
  if (dupl) {
    reports.push_back({0, "дубликаты в каждой колонке — выполнено шагов:", [&] {
                         check_sheet_limit();
                         return write_streamed_extracts(
                             out("Дубликаты в каждой колонке " + stamp + ".xlsx"), table,
                             collect_column_duplicates(table), shared());
                       }});
  }
  if (mix) {
    reports.push_back({1, "смешения алфавитов — выполнено шагов:", [&] {
                         check_sheet_limit();
                         return write_streamed_extracts(
                             out("Смешения русских и английских букв в словах " + stamp + ".xlsx"),
                             table, collect_mixing_rows(table));
                       }});
  }
  // 10. Value counts.
  reports.push_back({2, "количество значений — выполнено шагов:", [&] {
                       return write_value_counts(out("Количество " + stamp + ".xlsx"), table);
                     }});
  // 11. Duplicates over several columns.
  if (many_dupl) {
    reports.push_back({3, "дубли по нескольким колонкам — выполнено шагов:", [&] {
                         const std::vector<ManyColumnExtract> sheets =
                             collect_many_column_extracts(table, positions);
                         if (sheets.empty())
                           return write_plain_workbook(out("Дублей не обнаружено.xlsx"), {});
                         return write_many_column_duplicates(
                             out("Дубли по нескольким колонкам " + stamp + ".xlsx"), table, sheets,
                             shared());
                       }});
  }
  // 12. The processed list.
  reports.push_back({4, "обработанный список — выполнено шагов:", [&] {
                       return write_highlighting_workbook(
                           out("Обработанный " + source + " " + stamp + ".xlsx"),
                           {SheetView{"Лист1", &table, nullptr}});
                     }});
  // 13. Error cells.
  reports.push_back({5, "ошибки — выполнено шагов:", [&] {
                       const std::vector<SheetTable> errors = collect_error_cells(table);
                       if (errors.empty())
                         return write_plain_workbook(out("Ошибок " + source + ".xlsx"), {});
                       return write_plain_workbook(out("Ошибки " + source + ".xlsx"),
                                                   views_of(errors));
                     }});

  std::vector<std::optional<PendingFile>> written(reports.size());
  // The reports written before the first one that was not, in step order; the step of
  // that one (or of the end).
  const auto put_in_place = [&] {
    for (std::size_t i = 0; i < reports.size(); ++i) {
      if (!written[i]) return reports[i].step;
      written[i]->commit();
    }
    return steps;
  };
  try {
    for_each_on_two_threads(
        reports.size(),
        [&](std::size_t i) {
          reporter.check_cancelled();
          reporter.progress(reports[i].name, reports[i].step, steps);
        },
        [&](std::size_t i) {
          const CancelScope scope(check_cancelled);
          written[i] = reports[i].write();
        });
  } catch (const Cancelled&) {
    // The reports finished before the cancel stay; the one under way is not written.
    const std::size_t done = put_in_place();
    reporter.message(MessageKind::Info, kTitle,
                     cancelled_text("Обработка списка прервана", "выполнено шагов", done, steps));
    return;
  } catch (const FileSystemError& e) {
    if (e.failure() != FsFailure::DiskFull) {
      put_in_place();  // the reports of the steps before the failure
      throw;
    }
    // Nothing more fits on the disk: every report finished before it filled stays, and
    // the message names them.
    std::vector<std::string> kept;
    for (auto& report : written) {
      if (!report) continue;
      report->commit();
      kept.push_back(path_to_utf8(report->target().filename()));
    }
    reporter.message(MessageKind::Error, kTitle, disk_full_text(file_name_of(e.path()), &kept));
    return;
  } catch (...) {
    // The reports of the steps before the failure.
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
    require_result_folder(path_end_folder);
    run(file_data, path_end_folder, is_yes(checkbox_dupl), is_yes(checkbox_mix_alphabets),
        is_yes(checkbox_many_dupl), number_dupl_columns, reporter);
  } catch (const Cancelled&) {
    reporter.message(MessageKind::Info, kTitle, "Обработка списка прервана: отчёты не созданы");
  } catch (const ResultFolderNotFound& e) {
    error(result_folder_not_found_text(e.folder()));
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
        if (auto place = refused_place_message(e.path())) {
          error(*place);
          break;
        }
        error(
            fmt::format("Не удалось записать файл «{}»: он открыт в другой программе или нет "
                        "прав на запись в конечную папку.\nЗакройте файл и запустите обработку "
                        "снова.",
                        name));
        break;
      case FsFailure::DiskFull:
        error(disk_full_text(name));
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
