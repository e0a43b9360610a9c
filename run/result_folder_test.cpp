/*
 * Checks that only an existing directory passes and that both message variants read as the user
 * sees them.
 */
#include "run/result_folder.h"

#include <gtest/gtest.h>

#include "base/fs.h"

namespace zorvik {
namespace {

TEST(ResultFolderTest, OnlyAnExistingFolderPasses) {
  TempDir dir("result-folder-test");
  // A regular file in the folder gives a path that exists yet is not a folder.
  write_file_atomically(dir.path() / "файл.txt", "x");
  EXPECT_NO_THROW(require_result_folder(path_to_utf8(dir.path())));
  const std::string missing = path_to_utf8(dir.path() / path_from_utf8("нет такой"));
  for (const std::string& folder :
       {missing, path_to_utf8(dir.path() / path_from_utf8("файл.txt")), std::string()}) {
    try {
      require_result_folder(folder);
      // Reached only when no exception was thrown for a path that should fail.
      ADD_FAILURE() << folder;
    } catch (const ResultFolderNotFound& e) {
      EXPECT_EQ(e.folder(), folder);
      EXPECT_EQ(e.kind(), "ResultFolderNotFound");
    }
  }
  EXPECT_EQ(result_folder_not_found_text("/д/Итоги"),
            "Папка для результатов не найдена: «/д/Итоги».\nВыберите существующую папку.");
  EXPECT_EQ(result_folder_not_found_text(""),
            "Папка для результатов не выбрана.\nВыберите существующую папку.");
}

}  // namespace
}  // namespace zorvik
