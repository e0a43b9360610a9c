// Converters on Linux and other POSIX systems: LibreOffice from PATH.
#include "base/process.h"
#include "office/pdf/converter_choice.h"

namespace zorvik::pdf {

InstalledConverters find_installed_converters() {
  return {std::nullopt, find_on_path({"soffice", "libreoffice"})};
}

std::string missing_converter_advice() {
  return "LibreOffice не найден: для создания PDF установите LibreOffice Writer\n"
         "(пакет libreoffice-writer).";
}

}  // namespace zorvik::pdf
