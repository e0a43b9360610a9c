// Small course workbooks and template trees for the course pipelines' tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/fs.h"
#include "office/docx/docx_test_support.h"
#include "office/xlsx/xlsx_writer.h"
#include "run/reporter.h"

namespace zorvik::course_testing {

namespace fs = std::filesystem;

inline fs::path u8path(const std::string& text) {
  return path_from_utf8(text);
}

// A .docx whose body holds one paragraph per line of `lines` (tags allowed).
inline void write_template(const fs::path& path, const std::vector<std::string>& lines) {
  fs::create_directories(path.parent_path());
  std::string body;
  for (const auto& line : lines) {
    std::string escaped;
    for (char c : line) {
      if (c == '<')
        escaped += "&lt;";
      else if (c == '>')
        escaped += "&gt;";
      else if (c == '&')
        escaped += "&amp;";
      else
        escaped += c;
    }
    body += "<w:p><w:r><w:t xml:space=\"preserve\">" + escaped + "</w:t></w:r></w:p>";
  }
  docx::testing::write_docx(path, {.body = body});
}

// The text of a document's body, paragraphs joined by "\n".
inline std::string document_text(const fs::path& path) {
  return docx::testing::text_of(docx::testing::read_part(path, "word/document.xml"));
}

// Every file below `folder`, as UTF-8 paths relative to it, sorted.
inline std::set<std::string> files_below(const fs::path& folder) {
  std::set<std::string> out;
  if (!fs::exists(folder)) return out;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) {
      const std::u8string relative = entry.path().lexically_relative(folder).generic_u8string();
      out.insert(std::string(relative.begin(), relative.end()));
    }
  return out;
}

using Rows = std::vector<std::vector<std::string>>;  // first row: header; "" leaves a cell empty

inline void write_rows(xlsx::SheetWriter& sheet, const Rows& rows) {
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rows[r].size(); ++c)
      if (!rows[r][c].empty())
        sheet.write_text(static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(c), rows[r][c]);
}

// The course workbook: each sheet by name, in order.
inline void write_workbook(const fs::path& path,
                           const std::vector<std::pair<std::string, Rows>>& sheets) {
  xlsx::WorkbookWriter book;
  for (const auto& [name, rows] : sheets) write_rows(book.add_sheet(name), rows);
  book.save(path);
}

inline std::vector<std::string> texts_of(const RecordingReporter& reporter) {
  std::vector<std::string> out;
  for (const auto& m : reporter.messages) out.push_back(m.text);
  return out;
}

// The temporary folder of one test.
class ScratchFolder {
 public:
  ScratchFolder() : dir_("zorvik-course-test") {}
  const fs::path& path() const { return dir_.path(); }
  fs::path operator/(const std::string& relative) const { return dir_.path() / u8path(relative); }

 private:
  TempDir dir_;
};

}  // namespace zorvik::course_testing
