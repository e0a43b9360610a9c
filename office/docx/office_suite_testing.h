// An installed office suite for tests that let it open what the engine writes.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zorvik::docx::testing {

namespace fs = std::filesystem;

// The office suite's program, empty when none is installed. The tests drive it through
// a POSIX shell, so a Windows build (which may see the Linux suite under Wine) has none.
inline std::string find_office() {
#ifdef _WIN32
  return {};
#endif
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/opt/libreoffice/program"})
    for (const char* name : {"soffice", "libreoffice"}) {
      fs::path p = fs::path(dir) / name;
      if (fs::exists(p)) return p.string();
    }
  return {};
}

// One run of the suite over several files (paths are our own temporary ones).
inline void convert(const std::string& office, const fs::path& work, const std::string& filter,
                    const std::vector<fs::path>& files, const fs::path& outdir) {
  std::string command = "'" + office + "' -env:UserInstallation=file://" +
                        (work / "profile").string() + " --headless --convert-to " + filter +
                        " --outdir '" + outdir.string() + "'";
  for (const auto& f : files) command += " '" + f.string() + "'";
  command += " >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// The text of each page of `pdf` as poppler's pdftotext reads it; empty when it is not
// installed.
inline std::vector<std::string> pdf_page_texts(const fs::path& pdf) {
  if (std::system("pdftotext -v >/dev/null 2>&1") != 0) return {};
  fs::path text = fs::path(pdf).replace_extension(".txt");
  std::string command =
      "pdftotext -layout '" + pdf.string() + "' '" + text.string() + "' >/dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(text, std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> pages;  // pdftotext ends every page with a form feed
  for (std::size_t at = 0, end; (end = all.find('\f', at)) != std::string::npos; at = end + 1)
    pages.push_back(all.substr(at, end - at));
  return pages;
}

}  // namespace zorvik::docx::testing
