// The folder an operation writes its results into, checked before any work is done, and
// what the user is told when it does not exist. Every operation that writes into a
// chosen folder (the mail merge, both course pipelines, list processing) says it in the
// same words:
//
//   require_result_folder(folder);   // at the start of the run
//   …
//   catch (const ResultFolderNotFound& e) { show(result_folder_not_found_text(e.folder())); }
//
// A folder that goes missing later (removed during the run) or a path too long for the
// system is not this failure: those surface as FileSystemError where a file is written.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

#include "base/error.h"

namespace zorvik {

// The chosen result folder is not an existing folder. Kind "ResultFolderNotFound".
class ResultFolderNotFound : public Error {
 public:
  explicit ResultFolderNotFound(std::string folder,
                                std::source_location where = std::source_location::current());
  // The folder as chosen (UTF-8); empty when none was chosen.
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
};

// Throws ResultFolderNotFound unless `folder` (UTF-8, as chosen) names an existing folder.
void require_result_folder(std::string_view folder,
                           std::source_location where = std::source_location::current());

// «Папка для результатов не найдена: «/путь».\nВыберите существующую папку.», or, for an
// empty path, that no folder was chosen.
std::string result_folder_not_found_text(std::string_view folder);

}  // namespace zorvik
