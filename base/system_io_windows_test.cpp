// What only Windows does to files: sharing violations, long paths.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>

#include "base/error.h"
#include "base/fs.h"

namespace zorvik {
namespace {

// Holds a file the way Word holds an open document: nobody else may write or delete it.
class HeldFile {
 public:
  explicit HeldFile(const fs::path& path)
      : handle_(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~HeldFile() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

FsFailure failure_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const FileSystemError& e) {
    return e.failure();
  }
  ADD_FAILURE() << "no failure";
  return FsFailure::Other;
}

TEST(WindowsFilesTest, AFileOpenElsewhereIsAccessRefused) {
  TempDir dir;
  fs::path document = dir.path() / path_from_utf8("Справка Иванов.docx");
  write_file_atomically(document, "before");
  HeldFile word(document);
  ASSERT_TRUE(word.held());
  EXPECT_EQ(failure_of([&] { write_file_atomically(document, "after"); }),
            FsFailure::AccessRefused);
  EXPECT_EQ(failure_of([&] { read_file(document); }), FsFailure::AccessRefused);
  // Nothing of the refused write is left beside it.
  std::size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(dir.path())) entries += entry.exists() ? 1 : 0;
  EXPECT_EQ(entries, 1u);
}

TEST(WindowsFilesTest, PathsLongerThan260CharactersWork) {
  TempDir dir;
  fs::path folder = dir.path();
  for (int i = 0; i < 6; ++i) folder /= path_from_utf8("Документы учебного центра за 2026 год");
  fs::path file = folder / path_from_utf8("Удостоверение о повышении квалификации.docx");
  ASSERT_GT(file.native().size(), 260u);
  zorvik::create_directories(folder);
  write_file_atomically(file, "текст");
  EXPECT_EQ(read_file(file), "текст");
  write_file_atomically(file, "новый текст");
  EXPECT_EQ(read_file(file), "новый текст");
}

}  // namespace
}  // namespace zorvik
