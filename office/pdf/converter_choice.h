// Which program makes PDF files on this system.
//
// find_installed_converters() looks at the system (converter_choice_posix.cpp,
// converter_choice_windows.cpp); choose_converter() picks from what was found, the same
// way everywhere: Microsoft Word first (Windows only), then LibreOffice.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "office/pdf/pdf_converter.h"

namespace zorvik::pdf {

struct InstalledConverters {
  // The shell that drives Microsoft Word (powershell.exe), when Word is installed.
  std::optional<fs::path> word_shell;
  // LibreOffice's soffice, when installed.
  std::optional<fs::path> office;
};

InstalledConverters find_installed_converters();

std::unique_ptr<PdfConverter> choose_converter(const InstalledConverters& found);

// What to install for PDF files, in the words of this system's users, one or two lines.
std::string missing_converter_advice();

}  // namespace zorvik::pdf
