/*
 * Checks russian_reason against reasons shaped like those of the workbook and document readers, as
 * one table of English inputs and their expected Russian outputs. Several inputs hold more than
 * one known phrase, so they also pin down the order of the checks.
 */
#include "run/russian_reason.h"

#include <gtest/gtest.h>

namespace zorvik {
namespace {

TEST(RussianReasonTest, KnownReasonsOfTheWorkbookReaderBecomeRussian) {
  struct Case {
    const char* english;
    const char* russian;
  };
  // Three cases depend on that order: the encrypted case also says "not a workbook", the .docx
  // case also says "not a zip", and "damaged or too large" must get the combined wording. The No
  // such file case has no quoted name, and the last case shows that a reason that is already
  // Russian is kept.
  const Case cases[] = {
      {"'/д/Список.xlsx' is not a workbook: its main part is <html>",
       "файл «/д/Список.xlsx» не является книгой Excel (xlsx или xlsm)"},
      {"'/д/Список.xlsx' is damaged: its part 'xl/workbook.xml' is missing",
       "файл «/д/Список.xlsx» повреждён"},
      {"'/д/a.xlsx' is damaged or too large: sheet 'Лист1' holds more than 64 MB of text",
       "файл «/д/a.xlsx» повреждён или слишком велик"},
      {"'/д/a.xlsx' is not a workbook: the file is encrypted (password-protected)",
       "файл «/д/a.xlsx» защищён паролем: снимите пароль и сохраните книгу заново"},
      {"'/д/a.xlsx' is password-protected: it must be saved without a password",
       "файл «/д/a.xlsx» защищён паролем: снимите пароль и сохраните книгу заново"},
      {"'/д/a.xlsx' is an old Excel workbook (.xls): it must be saved as .xlsx",
       "файл «/д/a.xlsx» — книга старого формата Excel (.xls): откройте её в Excel или "
       "LibreOffice и сохраните как книгу Excel (.xlsx)"},
      {"'/д/a.xlsm' is an OpenDocument spreadsheet (.ods): it must be saved as .xlsx",
       "файл «/д/a.xlsm» — таблица OpenDocument (.ods): откройте её в LibreOffice или Excel и "
       "сохраните как книгу Excel (.xlsx)"},
      {"'/д/Приказ.docx' is not a .docx document: '/д/Приказ.docx' is not a readable zip "
       "package: Not a zip archive",
       "файл «/д/Приказ.docx» не является документом Word (.docx) или повреждён"},
      {"cannot open: No such file or directory", "файл не найден"},
      {"cannot write '/д/Отчёт.xlsx': No space left on device", "на диске не хватает места"},
      {"Something entirely new", "файл не удалось обработать"},
      {"уже по-русски", "уже по-русски"},
  };
  // Streaming the English input names the failing case in the test output.
  for (const auto& c : cases) EXPECT_EQ(russian_reason(c.english), c.russian) << c.english;
}

}  // namespace
}  // namespace zorvik
