// What a file given as a workbook is when it is no workbook we can read, for a message
// that tells the user what to do: a password-protected workbook, an old .xls workbook or
// an OpenDocument spreadsheet under another name.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zorvik::xlsx {

enum class ForeignKind {
  None,          // nothing recognised: a damaged file or another kind of file
  Encrypted,     // an Office workbook saved with a password (an encrypted OLE container)
  LegacyExcel,   // an Excel 97–2003 workbook (.xls)
  OpenDocument,  // an OpenDocument spreadsheet (.ods)
};

// Looks at a file that did not open as a zip package. Encrypted workbooks and .xls
// workbooks are both OLE compound files; the names of their streams tell them apart.
// Reads the file once, in pieces; a file that cannot be read is None.
ForeignKind sniff_non_zip(const std::filesystem::path& path);

// Whether the "mimetype" entry of a zip package names an OpenDocument spreadsheet.
bool is_opendocument_spreadsheet(std::string_view mimetype);

// The reason for a WorkbookError: "'<path>' is password-protected: …" and so on; empty
// for None.
std::string foreign_reason(ForeignKind kind, std::string_view path_text);

}  // namespace zorvik::xlsx
