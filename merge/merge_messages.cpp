/*
 * Turns the exception caught during a merge into one user message, shown through the Reporter as
 * an error under the merge title. report_merge_failure rethrows the exception in flight and picks
 * the text by its type. Fixed texts come from the constants below, while some cases build text
 * from the exception's path, column, folder, failure kind or template place. Refused access,
 * render errors and any other std::exception are also written to the error log with the caller's
 * location. unknown_names_warning only builds the warning text for template names that match no
 * column.
 */
#include "merge/merge_messages.h"

#include <exception>

#include "base/error.h"
#include "merge/generate_other_docs.h"
#include "merge/merge_errors.h"
#include "office/jinja/template.h"
#include "office/pdf/converter_choice.h"
#include "run/error_log.h"
#include "run/result_folder.h"
#include "run/russian_reason.h"
#include "tables/data_table.h"
#include "tables/name_set.h"

namespace zorvik::merge {
namespace {

constexpr const char* kReadFailed =
    "Не удалось обработать файл xlsx с данными на основе которых будут создаваться документы. "
    "Возможно файл поврежден";
constexpr const char* kAccessRefused = "Закройте все файлы Word созданные Лармой";
constexpr const char* kPathNotFound =
    "Перенесите файлы, конечную папку с которой вы работаете в корень диска. Проблема может "
    "быть\n в слишком длинном пути к обрабатываемым файлам или конечной папке.\nПроверьте "
    "количество символов в ячейках колонки по значениям которой создаются названия "
    "файлов.\nПопробуйте сократить количество символов в колонке по значениям которой "
    "создаются названия файлов.";
constexpr const char* kTemplateSyntax =
    "Ошибка в оформлении вставляемых значений в шаблоне\nПроверьте свой шаблон на наличие "
    "следующих ошибок:\n1) Вставляемые значения должны быть оформлены двойными фигурными "
    "скобками\n{{Вставляемое_значение}}\n2) В названии колонки в таблице откуда берутся данные "
    "- есть пробелы,цифры,знаки пунктуации и т.п.\nв названии колонки должны быть только буквы "
    "и нижнее подчеркивание.\n{{Дата_рождения}}";
constexpr const char* kCheckBox =
    "Уберите галочку из чекбокса Поставьте галочку, если вам нужно создать один "
    "документ\nдля конкретного значения (например для определенного ФИО)";
constexpr const char* kNotFoundValue =
    "Указанное значение не найдено в выбранной колонке\nПроверьте наличие такого значения в "
    "таблице";
constexpr const char* kNotNumberColumn =
    "Колонки с таким порядковым номером нет в таблице.\nПроверьте правильность введенных данных.";
constexpr const char* kNoMoreNumberColumn =
    "Проверьте количество введенных порядковых номеров колонок.\nНе более 3 чисел разделенных "
    "запятыми.\nНапример 3,12,8";
// PDF files are made by the office program of the system; when there is none the user
// is told what to install, or to untick the PDF options.
std::string pdf_converter_missing() {
  // The converter advice comes first, then the alternative of unticking the PDF options.
  return pdf::missing_converter_advice() +
         "\nИли уберите галочки из чекбоксов краткого режима и создания дополнительных pdf "
         "файлов.";
}
constexpr const char* kOtherFs =
    "Слишком длинный путь к файлу. Выберите конечную папку в корне диска или выберите другие "
    "колонки для создания структуры папок";
constexpr const char* kDiskFull =
    "На диске не хватает места: документы записаны не все. Освободите место на диске или "
    "выберите конечную папку на другом диске и запустите создание документов снова.";
constexpr const char* kGeneral = "Возникла ошибка!!! Подробности ошибки в файле error.log";

// A template fault's text, with the place of the fault on a line of its own when known.
std::string with_place(std::string text, const std::string& place) {
  // An empty place adds nothing, so the text stays the bare message.
  if (!place.empty()) text += "\nМесто ошибки: " + place;
  return text;
}

}  // namespace

std::string unknown_names_warning(const std::vector<std::string>& names) {
  return "В шаблоне есть имена, которых нет среди столбцов таблицы: " + name_set(names) +
         ". Они напечатаны пустыми.";
}

// Must be called inside a catch handler: the bare throw below rethrows the current exception, and
// with none in flight the program terminates.
void report_merge_failure(Reporter& reporter, const WrittenCount* written,
                          std::source_location where) {
  auto fail = [&](const std::string& text) {
    reporter.message(MessageKind::Error, kMergeTitle, text);
  };
  try {
    // The first matching clause wins, so the std::exception clause must stay last or it would take
    // the specific cases.
    throw;
  } catch (const ReadFailed& e) {
    // With advice for the workbook's kind, the message names the file and gives that advice;
    // otherwise the generic damaged-file text is shown.
    if (auto advice = workbook_kind_advice(e.reason))
      fail("Не удалось прочитать файл с данными " + e.path + "\n" + *advice);
    else
      fail(kReadFailed);
  } catch (const ColumnNotFound& e) {
    fail("В таблице не найдена указанная колонка ('" + e.column().text() + "',)");
  } catch (const ResultFolderNotFound& e) {
    fail(result_folder_not_found_text(e.folder()));
  } catch (const FileSystemError& e) {
    switch (e.failure()) {
      case FsFailure::AccessRefused:
        // Logged before the text is chosen, so the log holds the failure whichever message the
        // user sees.
        error_log::log_failure(&e, where);
        if (auto place = refused_place_message(e.path()))
          fail(*place);
        else
          fail(kAccessRefused);
        break;
      case FsFailure::PathNotFound:
        fail(kPathNotFound);
        break;
      case FsFailure::DiskFull:
        // written is a pointer that may be null; the plain text is shown then.
        if (written) {
          std::string text = kDiskFull;
          // The count goes before the first point, ending the first sentence: with 3 of 10 written
          // the text reads "...записаны не все (записано 3 из 10). Освободите ...".
          const std::size_t at = text.find('.');
          text.insert(at, " (записано " + std::to_string(written->written) + " из " +
                              std::to_string(written->total) + ")");
          fail(text);
        } else {
          fail(kDiskFull);
        }
        break;
      case FsFailure::Other:
        fail(kOtherFs);
        break;
    }
  } catch (const jinja::SyntaxError& e) {
    // Syntax errors reach the user with the checklist and the place, without a log entry.
    fail(with_place(kTemplateSyntax, e.place()));
  } catch (const jinja::RenderError& e) {
    error_log::log_failure(&e, where);
    fail(error_log::failure_text(with_place(kGeneral, e.place()), &e));
  } catch (const CheckBoxException&) {
    fail(kCheckBox);
  } catch (const NotFoundValue&) {
    fail(kNotFoundValue);
  } catch (const NotNumberColumn&) {
    fail(kNotNumberColumn);
  } catch (const NoMoreNumberColumn&) {
    fail(kNoMoreNumberColumn);
  } catch (const PdfLinux&) {
    fail(pdf_converter_missing());
  } catch (const std::exception& e) {
    // Any other standard exception is logged and shown with the general text pointing to
    // error.log.
    error_log::log_failure(&e, where);
    fail(error_log::failure_text(kGeneral, &e));
  }
}

}  // namespace zorvik::merge
