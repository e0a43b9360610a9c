// A .docx package for the document fuzz targets, built from fuzzed part texts.
//
// An input that starts with "PK" is taken as a whole package as it is. Any other input is
// split at "\n--part--\n" into word/document.xml, word/styles.xml, word/numbering.xml and
// word/header1.xml (missing pieces are left out), around which the package's content
// types and relationships are written as a word processor would.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "office/docx/docx_test_support.h"
#include "office/zip/zip_archive.h"

namespace zorvik::fuzz {

inline void write_docx_package(const std::filesystem::path& path, std::string_view input) {
  if (input.substr(0, 2) == "PK") {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(input.data(), static_cast<std::streamsize>(input.size()));
    return;
  }
  static const char* const kParts[] = {"word/document.xml", "word/styles.xml", "word/numbering.xml",
                                       "word/header1.xml"};
  static const char* const kTypes[] = {"styles", "numbering", "header"};
  std::map<std::string, std::string> parts;
  auto pieces = split(input, "\n--part--\n");
  for (std::size_t i = 0; i < pieces.size() && i < 4; ++i) parts[kParts[i]] = pieces[i];
  std::string rels =
      R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
  for (std::size_t i = 1; i < pieces.size() && i < 4; ++i)
    rels += std::string("<Relationship Id=\"rId") + std::to_string(i) +
            "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/" +
            kTypes[i - 1] + "\" Target=\"" + std::string(kParts[i]).substr(5) + "\"/>";
  rels += "</Relationships>";
  std::string types =
      R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
      R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
      R"(<Default Extension="xml" ContentType="application/xml"/>)";
  for (const auto& [name, text] : parts)
    types += "<Override PartName=\"/" + name + "\" ContentType=\"" +
             docx::testing::content_type(name) + "\"/>";
  types += "</Types>";
  ZipWriter zip(path);
  zip.add("[Content_Types].xml", types, 0);
  zip.add(
      "_rels/.rels",
      R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>)",
      0);
  zip.add("word/_rels/document.xml.rels", rels, 0);
  for (const auto& [name, text] : parts) zip.add(name, text, 0);
  zip.commit();
}

}  // namespace zorvik::fuzz
