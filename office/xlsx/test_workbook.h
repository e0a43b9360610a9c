// Test support: small workbooks written from raw sheet XML, for tests only.
//
// TestWorkbook writes the minimal package a workbook reader needs — content types,
// package and workbook relationships, workbook part, one part per sheet, and optionally
// shared strings and styles — so a test can state exactly the cells it is about:
//
//   TestWorkbook book;
//   book.shared_strings({"ФИО", "Иванов"})
//       .number_formats({0, 14})              // cell format 0: General, 1: built-in date 14
//       .sheet("Лист1", R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>
//                          <row r="2"><c r="A2" s="1"><v>45296</v></c></row>)");
//   book.write(dir / "book.xlsx");
//
// The sheet XML is the content of <sheetData>; `after_data` goes after it (mergeCells…).
// Every part can be replaced wholesale with raw_part() to build damaged packages.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "office/zip/zip_archive.h"

namespace zorvik::testing {

class TestWorkbook {
 public:
  // A worksheet with `sheet_data` inside <sheetData>; `state` is "", "hidden" or
  // "veryHidden".
  TestWorkbook& sheet(std::string name, std::string sheet_data, std::string state = "",
                      std::string after_data = "") {
    sheets_.push_back({std::move(name), "worksheet", std::move(sheet_data), std::move(state),
                       std::move(after_data)});
    return *this;
  }
  // A chart sheet (no cells).
  TestWorkbook& chart_sheet(std::string name) {
    sheets_.push_back({std::move(name), "chartsheet", "", "", ""});
    return *this;
  }
  // Shared strings as plain texts (escaped for XML here), or as raw <si> contents.
  TestWorkbook& shared_strings(const std::vector<std::string>& texts) {
    std::vector<std::string> items;
    for (const std::string& text : texts)
      items.push_back("<t xml:space=\"preserve\">" + escape(text) + "</t>");
    return raw_shared_strings(items);
  }
  TestWorkbook& raw_shared_strings(std::vector<std::string> si_contents) {
    strings_ = std::move(si_contents);
    has_strings_ = true;
    return *this;
  }
  // Cell formats (xf index → numFmtId) and custom number formats (id → format code).
  TestWorkbook& number_formats(std::vector<int> xf_format_ids,
                               std::map<int, std::string> custom = {}) {
    xf_formats_ = std::move(xf_format_ids);
    custom_formats_ = std::move(custom);
    has_styles_ = true;
    return *this;
  }
  TestWorkbook& date1904(bool on = true) {
    date1904_ = on;
    return *this;
  }
  // Replaces (or adds) a part with the given bytes; an empty `bytes` removes the part.
  TestWorkbook& raw_part(std::string name, std::string bytes) {
    overrides_[std::move(name)] = std::move(bytes);
    return *this;
  }

  std::map<std::string, std::string> parts() const {
    std::map<std::string, std::string> parts;
    std::string types =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Default Extension="xml" ContentType="application/xml"/>)"
        R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)";
    std::string sheets, rels;
    for (std::size_t i = 0; i < sheets_.size(); ++i) {
      const Sheet& s = sheets_[i];
      std::string n = std::to_string(i + 1);
      bool chart = s.kind == "chartsheet";
      std::string part = chart ? "chartsheets/sheet" + n + ".xml" : "worksheets/sheet" + n + ".xml";
      sheets += "<sheet name=\"" + escape(s.name) + "\" sheetId=\"" + n + "\"" +
                (s.state.empty() ? "" : " state=\"" + s.state + "\"") + " r:id=\"rId" + n + "\"/>";
      rels += "<Relationship Id=\"rId" + n +
              "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/" +
              s.kind + "\" Target=\"" + part + "\"/>";
      parts["xl/" + part] =
          chart
              ? std::string(
                    R"(<chartsheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetViews><sheetView workbookViewId="0"/></sheetViews></chartsheet>)")
              : std::string(
                    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                    R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)") +
                    s.data + "</sheetData>" + s.after + "</worksheet>";
    }
    if (has_strings_) {
      std::string sst =
          R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" uniqueCount=")" +
          std::to_string(strings_.size()) + "\">";
      for (const std::string& si : strings_) sst += "<si>" + si + "</si>";
      parts["xl/sharedStrings.xml"] = sst + "</sst>";
      rels +=
          R"(<Relationship Id="rIdS" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)";
    }
    if (has_styles_) {
      std::string styles =
          R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";
      if (!custom_formats_.empty()) {
        styles += "<numFmts>";
        for (const auto& [id, code] : custom_formats_)
          styles += "<numFmt numFmtId=\"" + std::to_string(id) + "\" formatCode=\"" + escape(code) +
                    "\"/>";
        styles += "</numFmts>";
      }
      styles += "<cellXfs>";
      for (int id : xf_formats_)
        styles += "<xf numFmtId=\"" + std::to_string(id) + "\" fontId=\"0\"/>";
      parts["xl/styles.xml"] = styles + "</cellXfs></styleSheet>";
      rels +=
          R"(<Relationship Id="rIdT" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)";
    }
    parts["[Content_Types].xml"] = types + "</Types>";
    parts["_rels/.rels"] =
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
        R"(</Relationships>)";
    parts["xl/_rels/workbook.xml.rels"] =
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" +
        rels + "</Relationships>";
    parts["xl/workbook.xml"] =
        R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
        R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)" +
        std::string(date1904_ ? R"(<workbookPr date1904="1"/>)" : "") + "<sheets>" + sheets +
        "</sheets></workbook>";
    for (const auto& [name, bytes] : overrides_) {
      if (bytes.empty()) {
        parts.erase(name);
      } else {
        parts[name] = bytes;
      }
    }
    return parts;
  }

  void write(const std::filesystem::path& path) const {
    ZipWriter zip(path);
    for (auto& [name, bytes] : parts()) zip.add(name, bytes);
    zip.commit();
  }

  static std::string escape(const std::string& text) {
    std::string out;
    for (char c : text) {
      switch (c) {
        case '&':
          out += "&amp;";
          break;
        case '<':
          out += "&lt;";
          break;
        case '>':
          out += "&gt;";
          break;
        case '"':
          out += "&quot;";
          break;
        default:
          out += c;
      }
    }
    return out;
  }

 private:
  struct Sheet {
    std::string name, kind, data, state, after;
  };
  std::vector<Sheet> sheets_;
  std::vector<std::string> strings_;
  bool has_strings_ = false;
  std::vector<int> xf_formats_;
  std::map<int, std::string> custom_formats_;
  bool has_styles_ = false;
  bool date1904_ = false;
  std::map<std::string, std::string> overrides_;
};

}  // namespace zorvik::testing
