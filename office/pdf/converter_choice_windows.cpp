// Converters on Windows: Microsoft Word through PowerShell when Word is registered for
// automation, else LibreOffice found through the registry, Program Files or PATH.
#include <windows.h>

#include <cstdlib>

#include "base/process.h"
#include "base/system_io.h"
#include "office/pdf/converter_choice.h"

namespace zorvik::pdf {
namespace {

// Only checks that the key opens for reading; the handle is closed at once, since no value under
// it is read.
bool key_exists(HKEY root, const wchar_t* name) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(root, name, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  ::RegCloseKey(key);
  return true;
}

// The default value of a registry key as a path, when it is text.
std::optional<fs::path> default_value(HKEY root, const wchar_t* name) {
  // The first call asks only for the size in bytes, terminator included; a value shorter than one
  // wide character counts as absent.
  DWORD size = 0;
  if (::RegGetValueW(root, name, nullptr, RRF_RT_REG_SZ, nullptr, nullptr, &size) !=
          ERROR_SUCCESS ||
      size < sizeof(wchar_t))
    return std::nullopt;
  // The buffer holds size / sizeof(wchar_t) characters, e.g. 40 bytes give 20, room for the string
  // and its terminator.
  std::wstring text(size / sizeof(wchar_t), L'\0');
  if (::RegGetValueW(root, name, nullptr, RRF_RT_REG_SZ, nullptr, text.data(), &size) !=
      ERROR_SUCCESS)
    return std::nullopt;
  // Cuts the text at its first null so that the terminator, and anything after it, stays out of
  // the path.
  text.resize(wcsnlen(text.c_str(), text.size()));
  return fs::path(text);
}

std::optional<fs::path> environment_folder(const wchar_t* name) {
  const wchar_t* value = ::_wgetenv(name);
  // An unset or empty variable gives nothing, so no path is ever built on an empty folder.
  if (value == nullptr || *value == 0) return std::nullopt;
  return fs::path(value);
}

// Prefers the copy under the Windows folder and searches PATH only when that one cannot be run.
std::optional<fs::path> find_powershell() {
  if (auto root = environment_folder(L"SystemRoot")) {
    fs::path shell = *root / L"System32" / L"WindowsPowerShell" / L"v1.0" / L"powershell.exe";
    if (sys::is_executable(shell)) return shell;
  }
  return find_on_path({"powershell"});
}

std::optional<fs::path> find_libreoffice() {
  // The installer records the folder of soffice.exe as UNO's install path.
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    for (const wchar_t* key : {L"SOFTWARE\\LibreOffice\\UNO\\InstallPath",
                               L"SOFTWARE\\WOW6432Node\\LibreOffice\\UNO\\InstallPath"}) {
      if (auto folder = default_value(root, key)) {
        fs::path program = *folder / L"soffice.exe";
        if (sys::is_executable(program)) return program;
      }
    }
  }
  // Then the usual install folders, 64-bit and 32-bit, with PATH as the last resort.
  for (const wchar_t* variable : {L"ProgramFiles", L"ProgramW6432", L"ProgramFiles(x86)"}) {
    if (auto folder = environment_folder(variable)) {
      fs::path program = *folder / L"LibreOffice" / L"program" / L"soffice.exe";
      if (sys::is_executable(program)) return program;
    }
  }
  return find_on_path({"soffice"});
}

}  // namespace

InstalledConverters find_installed_converters() {
  InstalledConverters found;
  // PowerShell is looked for only when Word's automation class is registered; LibreOffice is
  // looked for either way, so choose_converter still has it to fall back on.
  if (key_exists(HKEY_CLASSES_ROOT, L"Word.Application\\CLSID"))
    found.word_shell = find_powershell();
  found.office = find_libreoffice();
  return found;
}

std::string missing_converter_advice() {
  return "Не найдены ни Microsoft Word, ни LibreOffice: для создания PDF установите\n"
         "Microsoft Word или LibreOffice.";
}

}  // namespace zorvik::pdf
