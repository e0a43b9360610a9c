/*
 * Turns whatever was found on the system into one PdfConverter: Word when its shell was found,
 * else LibreOffice, else a NoConverter that refuses every batch.
 */
#include "office/pdf/converter_choice.h"

#include "office/pdf/word_converter.h"

namespace zorvik::pdf {

std::unique_ptr<PdfConverter> choose_converter(const InstalledConverters& found) {
  if (found.word_shell) return std::make_unique<WordConverter>(*found.word_shell);
  if (found.office) return std::make_unique<OfficeConverter>(*found.office);
  return std::make_unique<NoConverter>();
}

std::unique_ptr<PdfConverter> make_pdf_converter() {
  return choose_converter(find_installed_converters());
}

}  // namespace zorvik::pdf
