#include "office/pdf/word_converter.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "office/pdf/converter_choice.h"

namespace zorvik::pdf {
namespace {

const fs::path kFakeShell = path_from_utf8(ZORVIK_FAKE_WORD_SHELL);

// The session number the stand-in wrote into a PDF it made.
std::string session_of(const fs::path& pdf) {
  std::string text = read_file(pdf);
  return text.substr(text.rfind(' ') + 1);
}

TEST(WordConverterTest, OneWordServesEveryBatchOfARun) {
  TempDir dir("word-test");
  fs::path a = dir.path() / path_from_utf8("Справка Иванова.docx");
  // The name is full of shell characters. Only numbered scratch files reach the script, so it must
  // convert like any other.
  fs::path b = dir.path() / path_from_utf8("x & del a.docx; $(id)");
  write_file_atomically(a, "один");
  write_file_atomically(b, "два");
  // An existing b.pdf must be replaced by the conversion.
  write_file_atomically(dir.path() / "b.pdf", "old");
  {
    WordConverter word(kFakeShell);
    ASSERT_TRUE(word.available());
    EXPECT_EQ(word.name(), "Microsoft Word");
    word.convert_one(a, dir.path() / path_from_utf8("Справка Иванова.pdf"));
    word.convert({{b, dir.path() / "b.pdf"}});
    EXPECT_TRUE(read_file(dir.path() / "b.pdf").starts_with("%PDF of два in session "));
    // Both files come from the same session, so Word was started once for both calls.
    EXPECT_EQ(session_of(dir.path() / path_from_utf8("Справка Иванова.pdf")),
              session_of(dir.path() / "b.pdf"));
  }
  // A new converter (a new run) starts Word anew.
  WordConverter next(kFakeShell);
  next.convert_one(a, dir.path() / "again.pdf");
  EXPECT_NE(session_of(dir.path() / "again.pdf"), session_of(dir.path() / "b.pdf"));
}

TEST(WordConverterTest, RefusalsAndSilenceAreFailuresThatNameTheDocument) {
  TempDir dir("word-test");
  fs::path good = dir.path() / "good.docx", bad = dir.path() / "bad.docx",
           slow = dir.path() / "slow.docx";
  write_file_atomically(good, "ok");
  write_file_atomically(bad, "FAIL");
  write_file_atomically(slow, "HANG");
  // With a 2 s timeout, the HANG document fails fast.
  WordConverter word(kFakeShell, std::chrono::seconds(2));
  try {
    // bad comes first: the batch still converts good, and the error names only bad.
    word.convert({{bad, dir.path() / "bad.pdf"}, {good, dir.path() / "good.pdf"}});
    ADD_FAILURE() << "no failure";
  } catch (const ConversionError& e) {
    EXPECT_NE(std::string(e.what()).find("bad.docx' (the document is damaged)"), std::string::npos)
        << e.what();
    EXPECT_EQ(std::string(e.what()).find("good.docx"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(fs::exists(dir.path() / "good.pdf"));
  EXPECT_FALSE(fs::exists(dir.path() / "bad.pdf"));

  auto start = std::chrono::steady_clock::now();
  try {
    word.convert_one(slow, dir.path() / "slow.pdf");
    ADD_FAILURE() << "no failure";
  } catch (const ConversionError& e) {
    EXPECT_NE(std::string(e.what()).find("did not answer within 2 s"), std::string::npos)
        << e.what();
  }
  // Bounds the whole wait well above the 2 s timeout, so a session that is not ended would fail
  // here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  // The silent Word was ended; the next document gets a new one.
  word.convert_one(good, dir.path() / "after.pdf");
  EXPECT_TRUE(fs::exists(dir.path() / "after.pdf"));
  // A missing source raises FileSystemError, not ConversionError.
  EXPECT_THROW(word.convert_one(dir.path() / "missing.docx", dir.path() / "m.pdf"),
               FileSystemError);
}

TEST(WordConverterTest, TheScriptDrivesWordAndAnswersALineForEachDocument) {
  std::string_view script = word_script();
  for (const char* part : {"New-Object -ComObject Word.Application", "$word.DisplayAlerts = 0",
                           "$word.Documents.Open($pair[0], $false, $true, $false)",
                           "ExportAsFixedFormat($pair[1], 17)", "Say 'ready'", "Say 'ok'",
                           "failed`t", "$doc.Close(0)", "$word.Quit(0)", "UTF8Encoding $false"})
    EXPECT_NE(script.find(part), std::string_view::npos) << part;
  for (unsigned char c : script) EXPECT_LT(c, 0x80) << "the script is ASCII";
  const auto& arguments = WordConverter::shell_arguments();
  // "-File" must come last so that the script's path follows it directly.
  EXPECT_EQ(arguments.back(), "-File");
  EXPECT_NE(std::find(arguments.begin(), arguments.end(), "-NonInteractive"), arguments.end());
}

TEST(ConverterChoiceTest, WordComesBeforeLibreOffice) {
  InstalledConverters both{kFakeShell, path_from_utf8("/opt/office/soffice")};
  EXPECT_EQ(choose_converter(both)->name(), "Microsoft Word");
  InstalledConverters office{std::nullopt, path_from_utf8("/opt/office/soffice")};
  EXPECT_EQ(choose_converter(office)->name(), "LibreOffice");
  // With nothing installed, a converter is still returned, but it is unavailable and has an empty
  // name.
  auto none = choose_converter({});
  EXPECT_FALSE(none->available());
  EXPECT_EQ(none->name(), "");
  EXPECT_FALSE(missing_converter_advice().empty());
}

}  // namespace
}  // namespace zorvik::pdf
