// OfficeConverter with a shell script standing in for the office suite.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/fs.h"
#include "office/pdf/pdf_converter.h"

namespace zorvik::pdf {
namespace {

// A stand-in for the office suite: writes "<stem>.pdf" into --outdir for every input
// except those whose content says FAIL; sleeps when an input says SLEEP. Records its
// arguments, one per line.
fs::path fake_office(const fs::path& dir) {
  fs::path script = dir / "fake-soffice";
  // The script appends each argument to args.txt beside itself, then writes '%PDF of' plus the
  // input's text under the --outdir it saw. It always exits 0, so a failure shows only as a
  // missing output.
  write_file_atomically(script, R"SH(#!/bin/sh
out=""
for a in "$@"; do printf '%s\n' "$a" >> "$(dirname "$0")/args.txt"; done
while [ $# -gt 0 ]; do
  case "$1" in
    --outdir) out="$2"; shift ;;
    -*) ;;
    *) if grep -q SLEEP "$1" 2>/dev/null; then sleep 30; fi
       if ! grep -q FAIL "$1" 2>/dev/null; then
         b=$(basename "$1"); echo "%PDF of $(cat "$1")" > "$out/${b%.*}.pdf"; fi ;;
  esac
  shift
done
exit 0
)SH");
  ::chmod(script.c_str(), 0755);
  return script;
}

// Two sources share one file name, and one name holds shell syntax: each must still land at its
// own target, which holds only if the converter renames inputs before passing them on.
TEST(PdfConverterTest, OneRunConvertsABatchAndPlacesEachResult) {
  TempDir dir("pdf-test");
  OfficeConverter office(fake_office(dir.path()));
  ASSERT_TRUE(office.available());
  fs::create_directories(dir.path() / "a");
  fs::create_directories(dir.path() / "b");
  // Same file names in two folders, and a name a shell would misread.
  fs::path one = dir.path() / "a" / path_from_utf8("Справка.docx"),
           two = dir.path() / "b" / path_from_utf8("Справка.docx"),
           odd = dir.path() / "a" / "x; touch INJECTED $(id).docx";
  write_file_atomically(one, "один");
  write_file_atomically(two, "два");
  write_file_atomically(odd, "три");
  fs::path old_target = dir.path() / "b" / path_from_utf8("Справка.pdf");
  write_file_atomically(old_target, "old");
  // old_target already exists with the text 'old', so convert must replace it.
  office.convert({{one, dir.path() / "a" / path_from_utf8("Справка.pdf")},
                  {two, old_target},
                  {odd, dir.path() / "odd.pdf"}});
  EXPECT_EQ(read_file(dir.path() / "a" / path_from_utf8("Справка.pdf")), "%PDF of один\n");
  EXPECT_EQ(read_file(old_target), "%PDF of два\n");
  EXPECT_EQ(read_file(dir.path() / "odd.pdf"), "%PDF of три\n");
  // No INJECTED file shows that the odd name never went through a shell; the absence of 'touch' in
  // the recorded arguments shows that the name never reached the suite at all.
  EXPECT_FALSE(fs::exists(dir.path() / "INJECTED"));
  std::string args = read_file(dir.path() / "args.txt");
  EXPECT_NE(args.find("-env:UserInstallation=file://"), std::string::npos) << args;
  EXPECT_NE(args.find("--headless"), std::string::npos) << args;
  EXPECT_EQ(args.find("touch"), std::string::npos) << "file names reach the suite: " << args;
}

TEST(PdfConverterTest, MissingOutputsAndHangsAreFailures) {
  TempDir dir("pdf-test");
  // A one-second timeout makes the SLEEP input, which sleeps 30 s, end as a timeout instead of
  // holding up the test.
  OfficeConverter office(fake_office(dir.path()), std::chrono::seconds(1));
  fs::path good = dir.path() / "good.docx", bad = dir.path() / "bad.docx",
           slow = dir.path() / "slow.docx";
  write_file_atomically(good, "ok");
  write_file_atomically(bad, "FAIL");
  write_file_atomically(slow, "SLEEP");
  try {
    // The script exits 0 here, so the failure can come only from bad.pdf being missing, and the
    // message must name bad.docx alone.
    office.convert({{good, dir.path() / "good.pdf"}, {bad, dir.path() / "bad.pdf"}});
    ADD_FAILURE() << "no failure";
  } catch (const ConversionError& e) {
    EXPECT_EQ(e.kind(), "PdfConversion");
    EXPECT_NE(std::string(e.what()).find("bad.docx"), std::string::npos) << e.what();
    EXPECT_EQ(std::string(e.what()).find("good.docx"), std::string::npos) << e.what();
  }
  // The good document is written even though the batch as a whole failed.
  EXPECT_TRUE(fs::exists(dir.path() / "good.pdf"));
  EXPECT_FALSE(fs::exists(dir.path() / "bad.pdf"));
  auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(office.convert_one(slow, dir.path() / "slow.pdf"), ConversionError);
  // Ten seconds leaves room to start the process while still proving that the 30 s sleep was cut
  // short.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // A missing source is a FileSystemError, raised before the suite is started.
  EXPECT_THROW(office.convert_one(dir.path() / "missing.docx", dir.path() / "m.pdf"),
               FileSystemError);
}

}  // namespace
}  // namespace zorvik::pdf
