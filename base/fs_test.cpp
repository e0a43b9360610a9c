#include "base/fs.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <vector>

#include "base/error.h"
#include "base/system_io.h"
#include "base/windows_errors.h"

namespace zorvik {
namespace {

TEST(FsTest, ErrnoValuesMapToTheirFailures) {
  struct Case {
    int error_number;
    FsFailure expected;
  };
  const Case cases[] = {
      {EACCES, FsFailure::AccessRefused},
      {EPERM, FsFailure::AccessRefused},
      {EROFS, FsFailure::AccessRefused},
      {ENOENT, FsFailure::PathNotFound},
      {ENOTDIR, FsFailure::PathNotFound},
      {ENAMETOOLONG, FsFailure::PathNotFound},
      {ENOSPC, FsFailure::DiskFull},
#ifdef EDQUOT
      {EDQUOT, FsFailure::DiskFull},
#endif
      {EIO, FsFailure::Other},
  };
  for (const auto& c : cases)
    EXPECT_EQ(classify_errno(c.error_number), c.expected) << c.error_number;
}

// What Windows answers maps to the same failures, so its users get the same messages.
TEST(FsTest, WindowsErrorsMapToTheirFailures) {
  struct Case {
    unsigned long windows_error;
    FsFailure expected;
  };
  const Case cases[] = {
      {5, FsFailure::AccessRefused},   // access denied
      {32, FsFailure::AccessRefused},  // sharing violation: the file is open in Word
      {33, FsFailure::AccessRefused},  // lock violation
      {19, FsFailure::AccessRefused},  // write-protected
      {2, FsFailure::PathNotFound},   {3, FsFailure::PathNotFound},
      {123, FsFailure::PathNotFound},  // a name Windows refuses
      {206, FsFailure::PathNotFound},  // too long
      {112, FsFailure::DiskFull},     {39, FsFailure::DiskFull},
      {1117, FsFailure::Other},  // an I/O device error
  };
  for (const auto& c : cases)
    EXPECT_EQ(classify_errno(sys::errno_of_windows_error(c.windows_error)), c.expected)
        << c.windows_error;
}

TEST(FsTest, PortableNamesAreTheSameOnEverySystem) {
  const std::pair<const char*, const char*> cases[] = {
      {"Справка Иванов.docx", "Справка Иванов.docx"},
      {"CON.docx", "CON_.docx"},
      {"con", "con_"},
      {"Nul .docx", "Nul_ .docx"},
      {"LPT9.pdf", "LPT9_.pdf"},
      {"COM0.docx", "COM0.docx"},
      {"CONSOLE.docx", "CONSOLE.docx"},
      {"ООО Ромашка.", "ООО Ромашка"},
      {"Итог . . ", "Итог"},
      {"...", "_"},
      {"", ""},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(portable_name(name), expected) << name;
}

// Writing into a folder removes the scratch files that runs killed earlier left there:
// only ours by their exact name, only settled ones, and never one a process still holds.
TEST(FsTest, AWriteSweepsTheScratchFilesOfKilledRuns) {
  TempDir dir;
  auto old_file = [&](const std::string& name) {
    const fs::path path = dir.path() / path_from_utf8(name);
    write_file_atomically(dir.path() / "unused", "x");  // sweeps now, before the files exist
    std::ofstream(path) << "x";
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::minutes(5));
    return path;
  };
  const fs::path abandoned = old_file(".zorvik-Ab12cd");
  const fs::path not_ours[] = {old_file(".zorvik-Ab12c"), old_file(".zorvik-Ab12cd.docx"),
                               old_file("zorvik-Ab12cd"), old_file(".zorvik-Ab_2cd")};
  const fs::path fresh = dir.path() / ".zorvik-new123";
  std::ofstream(fresh) << "x";  // its maker may not hold it yet
  int held = -1, error = 0;
  const fs::path live = sys::create_held_file(dir.path(), ".zorvik-", &held, &error);
  ASSERT_FALSE(live.empty()) << error;
  // Where nothing is held for the file (Windows), a writer that has it open holds it.
  if (held < 0) held = sys::open_file(live, sys::Access::WriteExisting);
  ASSERT_GE(held, 0);
  fs::last_write_time(live, fs::file_time_type::clock::now() - std::chrono::minutes(5));

  // The folder was swept a moment ago; a new sweep waits a minute, unless the process is
  // new, as the next run's is. A fresh folder path stands in for that.
  const fs::path same_folder = dir.path() / ".";
  write_file_atomically(same_folder / path_from_utf8("Приказ.docx"), "документ");
  EXPECT_FALSE(fs::exists(abandoned));
  for (const fs::path& path : not_ours) EXPECT_TRUE(fs::exists(path)) << path;
  EXPECT_TRUE(fs::exists(fresh));
  EXPECT_TRUE(fs::exists(live));
  // Released, it is abandoned like any other.
  sys::close_file(held);
  EXPECT_TRUE(sys::remove_if_unheld(live));
  EXPECT_FALSE(fs::exists(live));
}

// A file written for a name that was free goes there only if the name is still free: a
// file another process made meanwhile stays, and the written one is dropped.
TEST(FsTest, ANewFileNeverReplacesOneMadeMeanwhile) {
  TempDir dir;
  const fs::path target = dir.path() / path_from_utf8("Справка Иванов.docx");
  PendingFile mine = write_file_pending(target, "мой");
  write_file_atomically(target, "чужой");  // another run, between our look and our write
  EXPECT_FALSE(mine.commit_if_new());
  EXPECT_EQ(read_file(target), "чужой");
  PendingFile again = write_file_pending(dir.path() / "free.docx", "мой");
  EXPECT_TRUE(again.commit_if_new());
  EXPECT_EQ(read_file(dir.path() / "free.docx"), "мой");
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 2u) << "a scratch file was left";
}

// A refused write is told apart by its place: a folder in the way, a folder that takes
// no files, or else the file itself held.
TEST(FsTest, ARefusedWriteNamesItsCause) {
  TempDir dir;
  fs::create_directories(dir.path() / "Справка.docx");
  EXPECT_EQ(refusal_cause(dir.path() / "Справка.docx"), RefusalCause::FolderInTheWay);
  EXPECT_EQ(refusal_cause(dir.path() / "Приказ.docx"), RefusalCause::FileHeld);
  const fs::path locked = dir.path() / "locked";
  fs::create_directories(locked);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  int error = 0;
  const fs::path probe = sys::create_unique_file(locked, ".probe-", &error);
  if (probe.empty()) {
    EXPECT_EQ(refusal_cause(locked / "Приказ.docx"), RefusalCause::FolderReadOnly);
  } else {
    fs::remove(probe);  // an administrator writes anywhere: nothing to tell here
  }
  fs::permissions(locked, fs::perms::owner_all);
  EXPECT_TRUE(fs::is_empty(locked));
}

TEST(FsTest, UniqueFilesAreNewAndReplacingIsOneStep) {
  TempDir dir;
  std::set<fs::path> made;
  for (int i = 0; i < 50; ++i) {
    int error = 0;
    fs::path file = sys::create_unique_file(dir.path(), ".zorvik-", &error);
    ASSERT_FALSE(file.empty()) << error;
    EXPECT_TRUE(path_to_utf8(file.filename()).starts_with(".zorvik-"));
    EXPECT_TRUE(fs::is_regular_file(file));
    made.insert(file);
  }
  EXPECT_EQ(made.size(), 50u);

  fs::path target = dir.path() / path_from_utf8("Приказ.docx");
  write_file_atomically(target, "old");
  write_file_atomically(dir.path() / "new", "new");
  EXPECT_EQ(sys::replace_file(dir.path() / "new", target), 0);
  EXPECT_EQ(read_file(target), "new");
  EXPECT_FALSE(fs::exists(dir.path() / "new"));
  fs::create_directories(dir.path() / "folder" / "inside");
  write_file_atomically(dir.path() / "other", "x");
  EXPECT_NE(sys::replace_file(dir.path() / "other", dir.path() / "folder"), 0);
  EXPECT_TRUE(fs::is_directory(dir.path() / "folder" / "inside"));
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

// Pending files stay out of sight until committed; dropped ones leave nothing behind.
TEST(FsTest, PendingFilesAppearOnlyWhenCommitted) {
  TempDir dir;
  const auto write = [](std::string text) {
    return [text](const fs::path& temp) { std::ofstream(temp) << text; };
  };
  const fs::path a = dir.path() / "a.xlsx", b = dir.path() / "b.xlsx";
  PendingFile first = write_file_pending(a, write("A"));
  {
    PendingFile dropped = write_file_pending(b, write("B"));
    EXPECT_EQ(dropped.target(), b);
    EXPECT_FALSE(fs::exists(a));
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  PendingFile moved = std::move(first);
  first.commit();  // moved from: nothing to do
  EXPECT_FALSE(fs::exists(a));
  moved.commit();
  EXPECT_EQ(read_file(a), "A");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

  // A target that cannot take the file: the commit fails and the temporary goes.
  fs::create_directory(b);
  fs::create_directory(b / "inside");
  PendingFile blocked = write_file_pending(b, write("B"));
  EXPECT_THROW(blocked.commit(), FileSystemError);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST(FsTest, MissingFoldersAndFilesArePathNotFound) {
  TempDir dir;
  try {
    write_file_atomically(dir.path() / path_from_utf8("нет") / "a.txt", "x");
    FAIL();
  } catch (const FileSystemError& e) {
    EXPECT_EQ(e.failure(), FsFailure::PathNotFound);
  }
  try {
    read_file(dir.path() / path_from_utf8("нет.txt"));
    FAIL();
  } catch (const FileSystemError& e) {
    EXPECT_EQ(e.failure(), FsFailure::PathNotFound);
    EXPECT_EQ(e.kind(), "PathNotFound");
  }
}

// A name cut at a NUL would be another file: the user's file of that shorter name.
TEST(FsTest, PathsWithANulAreRefusedAndTheShorterNameIsUntouched) {
  TempDir dir;
  write_file_atomically(dir.path() / path_from_utf8("Справка Иванов"), "файл пользователя");
  const fs::path with_nul = dir.path() / std::string("Справка Иванов\0 Иван.docx", 42);
  for (const auto& write :
       std::vector<std::function<void()>>{[&] { write_file_atomically(with_nul, "документ"); },
                                          [&] { zorvik::create_directories(with_nul); }}) {
    try {
      write();
      ADD_FAILURE() << "no error";
    } catch (const FileSystemError& e) {
      EXPECT_EQ(e.failure(), FsFailure::PathNotFound);
    }
  }
  EXPECT_EQ(read_file(dir.path() / path_from_utf8("Справка Иванов")), "файл пользователя");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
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
