/*
 * Tests that need no office suite (refusal without a converter, file URL encoding), plus one that
 * converts two text files of the same name with whatever suite the system has and is skipped when
 * none is found.
 */
#include "office/pdf/pdf_converter.h"

#include <gtest/gtest.h>

#include "base/fs.h"

namespace zorvik::pdf {
namespace {

TEST(PdfConverterTest, NoConverterRefuses) {
  NoConverter none;
  EXPECT_FALSE(none.available());
  EXPECT_THROW(none.convert_one("a.docx", "a.pdf"), ConversionError);
  // A path that cannot be run makes an OfficeConverter unavailable, and convert then throws
  // ConversionError before the missing source is ever checked.
  OfficeConverter missing("/nonexistent/soffice");
  EXPECT_FALSE(missing.available());
  EXPECT_THROW(missing.convert_one("a.docx", "a.pdf"), ConversionError);
}

TEST(PdfConverterTest, FileUrlsAreAbsoluteAndEscaped) {
  // A relative path must come back absolute, with the Cyrillic folder name, its spaces and the '#'
  // all percent-encoded.
  const std::string url = file_url(path_from_utf8("Папка с пробелом/a#b.docx"));
  EXPECT_TRUE(url.starts_with("file:///")) << url;
  EXPECT_TRUE(
      url.ends_with("/%D0%9F%D0%B0%D0%BF%D0%BA%D0%B0%20%D1%81%20%D0%BF%D1%80%D0%BE%D0%B1"
                    "%D0%B5%D0%BB%D0%BE%D0%BC/a%23b.docx"))
      << url;
  EXPECT_EQ(url.find('\\'), std::string::npos) << url;
}

TEST(PdfConverterTest, RealOfficeSuiteMakesPdfs) {
  auto converter = make_pdf_converter();
  if (!converter->available()) GTEST_SKIP() << "no office suite installed";
  TempDir dir("pdf-test");
  fs::create_directories(dir.path() / "a");
  fs::create_directories(dir.path() / "b");
  write_file_atomically(dir.path() / "a" / "doc.txt", "Первый документ\n");
  write_file_atomically(dir.path() / "b" / "doc.txt", "Второй документ\n");
  converter->convert({{dir.path() / "a" / "doc.txt", dir.path() / "one.pdf"},
                      {dir.path() / "b" / "doc.txt", dir.path() / "two.pdf"}});
  for (const char* name : {"one.pdf", "two.pdf"})
    EXPECT_EQ(read_file(dir.path() / name).substr(0, 5), "%PDF-") << name;
}

}  // namespace
}  // namespace zorvik::pdf
