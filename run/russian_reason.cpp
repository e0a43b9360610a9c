/*
 * Turns the core's English reasons for refusing a file into the Russian messages a user sees.
 * russian_reason tests lowercase phrases in a fixed order and names the file when the reason opens
 * with a quoted one. workbook_kind_advice gives the same kind of advice without a file name, only
 * for password-protected, .xls and .ods workbooks. refused_place_message asks refusal_cause why a
 * path could not be written. When a reason holds several known phrases, the first check that
 * matches decides the message.
 */
#include "run/russian_reason.h"

#include <algorithm>
#include <cctype>

#include "base/fs.h"

namespace zorvik {
namespace {

// Case-insensitive substring test: both texts are copied and lowered byte by byte, so "No such
// file" matches "no such file". An empty part is found in any text.
bool has(std::string_view text, std::string_view part) {
  // The cast to unsigned char keeps UTF-8 bytes of 0x80 and up from reaching std::tolower as
  // negative values, which it does not accept.
  auto lower = [](unsigned char c) { return static_cast<char>(std::tolower(c)); };
  std::string a(text), b(part);
  std::transform(a.begin(), a.end(), a.begin(), lower);
  std::transform(b.begin(), b.end(), b.begin(), lower);
  return a.find(b) != std::string::npos;
}

// The quoted file name a reason opens with ("'…' is …"), or nothing.
std::string_view quoted_file(std::string_view reason) {
  // For example "'/a/b.xlsx' is damaged: …" gives "/a/b.xlsx". A reason with no leading quote, or
  // with no "' is " after it, gives an empty view.
  if (!reason.starts_with('\'')) return {};
  std::size_t end = reason.find("' is ");
  if (end == std::string_view::npos) return {};
  // The name starts after the opening quote and is end - 1 bytes long: for "'ab' is", end is 3 and
  // substr(1, 2) is "ab".
  return reason.substr(1, end - 1);
}

// Any Cyrillic lead byte anywhere in the text counts, including one inside a quoted file name.
bool is_russian(std::string_view text) {
  // Cyrillic letters are encoded as 0xD0/0xD1 lead bytes in UTF-8.
  return std::any_of(text.begin(), text.end(), [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte == 0xD0 || byte == 0xD1;
  });
}

}  // namespace

// The path is converted for refusal_cause. The folder-in-the-way message names the file itself,
// and the read-only message names its parent folder.
std::optional<std::string> refused_place_message(const std::string& path) {
  const fs::path file = path_from_utf8(path);
  switch (refusal_cause(file)) {
    case RefusalCause::FileHeld:
      return std::nullopt;
    case RefusalCause::FolderInTheWay:
      return "Не удалось записать файл «" + path +
             "»: в конечной папке уже есть папка с таким именем.\nПереименуйте или уберите эту "
             "папку и запустите создание снова.";
    case RefusalCause::FolderReadOnly:
      return "Не удалось записать файлы в папку «" + path_to_utf8(file.parent_path()) +
             "»: нет прав на запись в эту папку или диск доступен только для чтения.\nВыберите "
             "другую конечную папку.";
  }
  // Reached for any cause the switch does not return for.
  return std::nullopt;
}

// Only these exact phrases match, so a reason that merely mentions "password" gets nullopt here.
std::optional<std::string> workbook_kind_advice(std::string_view reason) {
  if (has(reason, "is password-protected"))
    return "Книга защищена паролем: откройте её, снимите пароль и сохраните книгу без пароля.";
  if (has(reason, "old Excel workbook"))
    return "Это книга старого формата Excel (.xls): откройте её в Excel или LibreOffice и "
           "сохраните как книгу Excel (.xlsx).";
  if (has(reason, "OpenDocument spreadsheet"))
    return "Это таблица OpenDocument (.ods): откройте её в LibreOffice или Excel и сохраните как "
           "книгу Excel (.xlsx).";
  return std::nullopt;
}

std::string russian_reason(std::string_view reason) {
  std::string_view file = quoted_file(reason);
  // Without a quoted name the subject is the bare word for "file".
  std::string subject = file.empty() ? std::string("файл") : "файл «" + std::string(file) + "»";
  // This is checked before "not a workbook", because an encrypted workbook is reported as "is not
  // a workbook: the file is encrypted".
  if (has(reason, "password") || has(reason, "encrypt"))
    return subject + " защищён паролем: снимите пароль и сохраните книгу заново";
  if (has(reason, "old Excel workbook"))
    return subject +
           " — книга старого формата Excel (.xls): откройте её в Excel или LibreOffice и "
           "сохраните как книгу Excel (.xlsx)";
  if (has(reason, "OpenDocument spreadsheet"))
    return subject +
           " — таблица OpenDocument (.ods): откройте её в LibreOffice или Excel и сохраните как "
           "книгу Excel (.xlsx)";
  if (has(reason, "no such file") || has(reason, "not found") || has(reason, "does not exist"))
    return subject + " не найден";
  if (has(reason, "no space left")) return "на диске не хватает места";
  if (has(reason, "read-only file system")) return "диск доступен только для чтения";
  // "access" matches any reason that contains it, so this check comes after the disk checks.
  if (has(reason, "permission denied") || has(reason, "access"))
    return "нет доступа к файлу: " + subject;
  // This comes before "damaged", so "damaged or too large" gets the combined message.
  if (has(reason, "too large")) return subject + " повреждён или слишком велик";
  // This comes before the zip check, because a .docx refusal quotes the zip reader's "not a zip".
  if (has(reason, "not a .docx document") || has(reason, "has no document body"))
    return subject + " не является документом Word (.docx) или повреждён";
  if (has(reason, "not a workbook") || has(reason, "not a readable workbook") ||
      has(reason, "not a zip"))
    return subject + " не является книгой Excel (xlsx или xlsm)";
  if (has(reason, "damaged") || has(reason, "malformed") || has(reason, "not well-formed") ||
      has(reason, "corrupt"))
    return subject + " повреждён";
  // An empty reason comes back empty, and one containing Cyrillic comes back unchanged.
  if (is_russian(reason) || reason.empty()) return std::string(reason);
  return subject + " не удалось обработать";
}

}  // namespace zorvik
