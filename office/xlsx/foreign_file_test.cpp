// Files given as workbooks that are something else: each is named for what it is, so
// that the user knows how to save it.
#include "office/xlsx/foreign_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "base/fs.h"
#include "office/docx/office_suite_testing.h"
#include "office/xlsx/xlsx_reader.h"

namespace zorvik::xlsx {
namespace {

namespace fs = std::filesystem;

// An OLE compound file's first sector and a directory entry named `stream` far behind
// it, as in a container whose directory lies at its end.
std::string ole_with_stream(const std::string& stream) {
  std::string file = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
  file.resize(3 << 20, '\0');  // past the first piece the sniffer reads
  for (char c : stream) file += std::string{c, '\0'};
  file.resize(file.size() + 128, '\0');
  return file;
}

// The reason the reader gives for `path`.
std::string refusal(const fs::path& path) {
  try {
    WorkbookReader reader(path);
  } catch (const WorkbookError& e) {
    return e.what();
  }
  return "read as a workbook";
}

TEST(ForeignFileTest, PasswordProtectedAndOldWorkbooksAreNamed) {
  TempDir dir;
  struct Case {
    std::string name, bytes, says;
  };
  const Case cases[] = {
      {"Список.xlsx", ole_with_stream("EncryptedPackage"),
       "is password-protected: it must be saved without a password"},
      {"Старый.xlsx", ole_with_stream("Workbook"),
       "is an old Excel workbook (.xls): it must be saved as .xlsx"},
      {"Документ.xlsx", ole_with_stream("WordDocument"), "is not a workbook"},
      {"Пусто.xlsx", "", "is not a workbook"},
  };
  for (const auto& c : cases) {
    const fs::path path = dir.path() / path_from_utf8(c.name);
    std::ofstream(path, std::ios::binary) << c.bytes;
    const std::string reason = refusal(path);
    EXPECT_NE(reason.find(c.says), std::string::npos) << c.name << ": " << reason;
    // The path once.
    const std::string shown = "'" + path_to_utf8(path) + "'";
    EXPECT_EQ(reason.find(shown), 0u) << reason;
    EXPECT_EQ(reason.find(shown, 1), std::string::npos) << reason;
  }
}

// Files saved by LibreOffice as .xls and .ods, renamed as workbooks.
TEST(ForeignFileTest, SpreadsheetsOfOtherFormatsSavedByAnOfficeSuite) {
  const std::string office = docx::testing::find_office();
  if (office.empty()) GTEST_SKIP() << "no office suite installed";
  TempDir dir;
  const fs::path csv = dir.path() / "list.csv";
  std::ofstream(csv) << "ФИО;Группа\nИванов;1\n";
  const fs::path out = dir.path() / "out";
  fs::create_directories(out);
  docx::testing::convert(office, dir.path(), "xls", {csv}, out);
  docx::testing::convert(office, dir.path(), "ods", {csv}, out);
  fs::rename(out / "list.xls", out / "Список.xlsx");
  fs::rename(out / "list.ods", out / "Список.xlsm");
  EXPECT_NE(refusal(out / path_from_utf8("Список.xlsx")).find("is an old Excel workbook (.xls)"),
            std::string::npos);
  EXPECT_NE(refusal(out / path_from_utf8("Список.xlsm"))
                .find("is an OpenDocument spreadsheet (.ods): it must be saved as .xlsx"),
            std::string::npos);
}

}  // namespace
}  // namespace zorvik::xlsx
