#include "office/xlsx/foreign_file.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <vector>

#include <fmt/format.h>

namespace zorvik::xlsx {
namespace {

constexpr std::array<unsigned char, 8> kOleSignature = {0xD0, 0xCF, 0x11, 0xE0,
                                                        0xA1, 0xB1, 0x1A, 0xE1};

// A stream name as an OLE directory stores it: UTF-16LE.
std::string utf16le(std::string_view ascii) {
  std::string out;
  for (char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

}  // namespace

ForeignKind sniff_non_zip(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::array<char, 8> head{};
  if (!in.read(head.data(), head.size())) return ForeignKind::None;
  if (!std::equal(head.begin(), head.end(), kOleSignature.begin(),
                  [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; }))
    return ForeignKind::None;
  // The directory may lie anywhere in the container: look through it all, keeping the
  // end of each piece so that a name split between two pieces is still seen.
  const std::string encrypted = utf16le("EncryptedPackage");
  const std::string workbook = utf16le("Workbook"), book = utf16le("Book");
  std::vector<char> piece(1 << 20);
  std::string window;
  bool legacy = false;
  while (in) {
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    window.append(piece.data(), static_cast<std::size_t>(in.gcount()));
    if (window.find(encrypted) != std::string::npos) return ForeignKind::Encrypted;
    legacy = legacy || window.find(workbook) != std::string::npos ||
             window.find(book) != std::string::npos;
    if (window.size() > encrypted.size()) window.erase(0, window.size() - encrypted.size());
  }
  // An OLE file of some other program (a .doc, say) is no workbook at all.
  return legacy ? ForeignKind::LegacyExcel : ForeignKind::None;
}

bool is_opendocument_spreadsheet(std::string_view mimetype) {
  return mimetype.starts_with("application/vnd.oasis.opendocument.spreadsheet");
}

std::string foreign_reason(ForeignKind kind, std::string_view path_text) {
  switch (kind) {
    case ForeignKind::None:
      return {};
    case ForeignKind::Encrypted:
      return fmt::format("'{}' is password-protected: it must be saved without a password",
                         path_text);
    case ForeignKind::LegacyExcel:
      return fmt::format("'{}' is an old Excel workbook (.xls): it must be saved as .xlsx",
                         path_text);
    case ForeignKind::OpenDocument:
      return fmt::format("'{}' is an OpenDocument spreadsheet (.ods): it must be saved as .xlsx",
                         path_text);
  }
  return {};
}

}  // namespace zorvik::xlsx
