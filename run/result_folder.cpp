/*
 * Checks a chosen result folder before a run and turns a missing one into the user's two-line
 * message.
 */
#include "run/result_folder.h"

#include <filesystem>
#include <system_error>

#include "base/fs.h"

namespace zorvik {

ResultFolderNotFound::ResultFolderNotFound(std::string folder, std::source_location where)
    : Error("ResultFolderNotFound", "the result folder does not exist: '" + folder + "'", where),
      folder_(std::move(folder)) {}

void require_result_folder(std::string_view folder, std::source_location where) {
  std::error_code ec;
  // Empty is tested first. The error_code form makes a missing or unreadable path give false
  // instead of throwing, and a regular file also fails.
  if (folder.empty() || !std::filesystem::is_directory(path_from_utf8(folder), ec))
    throw ResultFolderNotFound(std::string(folder), where);
}

std::string result_folder_not_found_text(std::string_view folder) {
  if (folder.empty()) return "Папка для результатов не выбрана.\nВыберите существующую папку.";
  return "Папка для результатов не найдена: «" + std::string(folder) +
         "».\nВыберите существующую папку.";
}

}  // namespace zorvik
