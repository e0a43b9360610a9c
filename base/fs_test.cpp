#include "base/fs.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "base/error.h"

namespace zorvik {
namespace {

TEST(FsTest, ErrnoValuesMapToTheThreeFailures) {
  struct Case {
    int error_number;
    FsFailure expected;
  };
  const Case cases[] = {
      {EACCES, FsFailure::AccessRefused}, {EPERM, FsFailure::AccessRefused},
      {EROFS, FsFailure::AccessRefused},  {ENOENT, FsFailure::PathNotFound},
      {ENOTDIR, FsFailure::PathNotFound}, {ENAMETOOLONG, FsFailure::PathNotFound},
      {ENOSPC, FsFailure::Other},         {EIO, FsFailure::Other},
  };
  for (const auto& c : cases)
    EXPECT_EQ(classify_errno(c.error_number), c.expected) << c.error_number;
}

TEST(FsTest, AtomicWriteReplacesWholeFilesOrNothing) {
  TempDir dir;
  fs::path target = dir.path() / path_from_utf8("Справка.docx");
  write_file_atomically(target, "first");
  EXPECT_EQ(read_file(target), "first");

  // A writer that fails leaves the old file and no temporary behind.
  EXPECT_THROW(write_file_atomically(target,
                                     [](const fs::path& temp) {
                                       std::ofstream(temp) << "half";
                                       throw std::runtime_error("disk full");
                                     }),
               std::runtime_error);
  EXPECT_EQ(read_file(target), "first");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

  // The file is open in an office program: refused, untouched.
  std::ofstream(dir.path() / path_from_utf8(".~lock.Справка.docx#")) << "lock";
  try {
    write_file_atomically(target, "second");
    FAIL() << "a locked file was replaced";
  } catch (const FileSystemError& e) {
    EXPECT_EQ(e.failure(), FsFailure::AccessRefused);
  }
  EXPECT_EQ(read_file(target), "first");
}

TEST(FsTest, MissingFoldersAndFilesArePathNotFound) {
  TempDir dir;
  try {
    write_file_atomically(dir.path() / "нет" / "a.txt", "x");
    FAIL();
  } catch (const FileSystemError& e) {
    EXPECT_EQ(e.failure(), FsFailure::PathNotFound);
  }
  try {
    read_file(dir.path() / "нет.txt");
    FAIL();
  } catch (const FileSystemError& e) {
    EXPECT_EQ(e.failure(), FsFailure::PathNotFound);
    EXPECT_EQ(e.kind(), "PathNotFound");
  }
}

TEST(FsTest, TempDirIsRemovedWithItsContents) {
  fs::path kept;
  {
    TempDir dir;
    kept = dir.path();
    std::ofstream(dir.path() / "scratch.docx") << "x";
    EXPECT_TRUE(fs::exists(kept));
  }
  EXPECT_FALSE(fs::exists(kept));
}

}  // namespace
}  // namespace zorvik
