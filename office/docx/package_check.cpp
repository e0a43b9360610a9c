/*
 * Checks a .docx package as it is opened and stops at the first fault with a DocumentError.
 * check_package runs check_part_names over every entry. It then parses [Content_Types].xml into
 * Default types by extension and Override types by part name, and uses them to pick out the XML
 * parts. Each XML part goes through parse_checked: check_xml_characters scans its bytes before
 * pugixml sees them, check_no_doctype refuses a document type, and a walk of the minimal tree
 * checks the references left unresolved in text and attributes. The texts read along the way are
 * returned by part name.
 */
#include "office/docx/package_check.h"

#include <fmt/format.h>

#include <cstdint>
#include <cstring>
#include <unordered_set>

#include "office/docx/docx_template.h"
#include "text/unicode.h"

namespace zorvik::docx {

namespace {

// `name` fit to be quoted in a message: malformed bytes and control characters become
// U+FFFD.
std::string printable(std::string_view name) {
  std::string out = text::sanitize_utf8(name);
  // Bytes below 0x20 become '?', so a name cannot break a message apart. Every byte of a
  // multi-byte UTF-8 sequence is 0x80 or above and is left alone.
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  return out;
}

// Why `name` is no relative part name, or nullptr when it is one.
const char* name_fault(std::string_view name) {
  // Emptiness is tested first, because the checks below read name.front(), name.back() and
  // name[1].
  if (name.empty()) return "it is empty";
  if (name.find('\0') != std::string_view::npos) return "it holds a NUL character";
  if (name.find('\\') != std::string_view::npos) return "it holds a backslash";
  if (name.front() == '/') return "it starts with '/'";
  // A letter and ':' count as a drive only when they end the name or are followed by '/'. So "C:"
  // and "C:/x.xml" are refused, but "C:x.xml" is not refused here.
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')) &&
      (name.size() == 2 || name[2] == '/'))
    return "it starts with a drive letter";
  if (!text::is_valid_utf8(name)) return "it is not UTF-8";
  // A directory entry ends in '/': its last, empty segment is no fault.
  std::string_view rest = name.back() == '/' ? name.substr(0, name.size() - 1) : name;
  // Splits on '/' and checks each segment: "word//x.xml" yields "word", then an empty segment, and
  // is refused. A lone "/" never gets here, since its leading slash was refused above.
  std::size_t from = 0;
  while (true) {
    std::size_t slash = rest.find('/', from);
    std::string_view segment =
        rest.substr(from, slash == std::string_view::npos ? std::string_view::npos : slash - from);
    if (segment.empty()) return "it has an empty segment";
    if (segment == "..") return "it has a '..' segment";
    if (segment == ".") return "it has a '.' segment";
    if (slash == std::string_view::npos) break;
    from = slash + 1;
  }
  return nullptr;
}

// Folds only A–Z. Other bytes pass unchanged, including those of non-ASCII letters, which suits
// extensions and content types.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The Char production of XML 1.0: tab, LF and CR are the only controls, with no surrogates, no
// U+FFFE or U+FFFF, and nothing past U+10FFFF. U+0001 is refused and U+0009 is allowed.
bool allowed_char(std::uint32_t cp) {
  if (cp < 0x20) return cp == 0x09 || cp == 0x0A || cp == 0x0D;
  if (cp >= 0xD800 && cp <= 0xDFFF) return false;
  return cp != 0xFFFE && cp != 0xFFFF && cp <= 0x10FFFF;
}

// The entity references in a raw (unescaped) text or attribute value of a part.
void check_references(const char* value, std::string_view what) {
  for (const char* amp = std::strchr(value, '&'); amp != nullptr; amp = std::strchr(amp + 1, '&')) {
    const char* end = amp + 1;
    while (*end != '\0' && *end != ';' && *end != '&' && *end != '<' && end - amp < 64) ++end;
    if (*end != ';')
      throw DocumentError(
          fmt::format("{} holds an '&' that begins no character or entity reference", what));
    std::string_view ref(amp + 1, static_cast<std::size_t>(end - amp - 1));
    if (ref == "amp" || ref == "lt" || ref == "gt" || ref == "quot" || ref == "apos") continue;
    if (ref.size() >= 2 && ref[0] == '#') {
      const bool hex = ref[1] == 'x';
      std::string_view digits = ref.substr(hex ? 2 : 1);
      std::uint32_t cp = 0;
      // Capping the digits at eight keeps cp within 32 bits (at most 0xFFFFFFFF or 99999999), so
      // it cannot wrap. Only a lower-case 'x' marks hex, so "#X41" fails on the 'X'.
      bool ok = !digits.empty() && digits.size() <= 8;
      for (char c : digits) {
        if (!ok) break;
        int d = c >= '0' && c <= '9'          ? c - '0'
                : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                              : -1;
        ok = d >= 0;
        // After a bad digit, d is -1 and cp is meaningless, but ok is false and the loop stops on
        // its next pass.
        cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
      }
      // "&#9;" passes as a tab, while "&#0;" decodes to 0, which allowed_char refuses.
      if (ok && allowed_char(cp)) continue;
      throw DocumentError(
          fmt::format("{} refers to character '&{};', which XML forbids", what, printable(ref)));
    }
    // Any other name, such as "nbsp", would need a document type to define it.
    throw DocumentError(fmt::format(
        "{} refers to entity '&{};', which XML does not define (a document type would have to)",
        what, printable(ref)));
  }
}

// Parses `text` into `doc` with a minimal tree and checks all of it.
void parse_checked(pugi::xml_document& doc, std::string_view text, std::string_view what) {
  // Runs before parsing, so pugixml only sees valid UTF-8 of allowed characters, and a fault is
  // reported by byte offset.
  check_xml_characters(text, what);
  // parse_minimal leaves references unresolved, so check_references sees them raw. It also makes
  // no nodes for comments, processing instructions or CDATA, so references inside those go
  // unchecked. parse_doctype keeps a <!DOCTYPE> as a node for check_no_doctype.
  pugi::xml_parse_result parsed = doc.load_buffer(
      text.data(), text.size(), pugi::parse_minimal | pugi::parse_doctype, pugi::encoding_utf8);
  if (!parsed)
    throw DocumentError(fmt::format("{} is not well-formed XML ({} at byte {})", what,
                                    parsed.description(), parsed.offset));
  check_no_doctype(doc, what);
  struct Walker : pugi::xml_tree_walker {
    std::string_view what;
    // Called for every descendant. Text nodes and attribute values are where the raw references
    // remain, and returning true continues the walk.
    bool for_each(pugi::xml_node& node) override {
      if (node.type() == pugi::node_pcdata) {
        check_references(node.value(), what);
      } else if (node.type() == pugi::node_element) {
        for (pugi::xml_attribute a : node.attributes()) check_references(a.value(), what);
      }
      return true;
    }
  } walker;
  walker.what = what;
  doc.traverse(walker);
}

}  // namespace

void check_xml_characters(std::string_view text, std::string_view what) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  // A leading UTF-8 byte order mark is skipped rather than decoded.
  std::size_t i = n >= 3 && s[0] == 0xEF && s[1] == 0xBB && s[2] == 0xBF ? 3 : 0;
  constexpr std::uint64_t kOnes = ~std::uint64_t{0} / 255;
  auto fail_bytes = [&](std::size_t at) {
    throw DocumentError(fmt::format("{} is not UTF-8 (byte {})", what, at));
  };
  while (i < n) {
    // Plain ASCII from tab up, eight bytes at a time.
    if (i + 8 <= n) {
      std::uint64_t w;
      std::memcpy(&w, s + i, 8);
      // The test is zero only when no byte has its top bit set (seen in w itself) and no byte lies
      // below 0x20 (subtracting 0x20 from each byte borrows there). So "<w:t>abc" passes as one
      // block. Tab, LF and CR fail the test and are then taken one byte at a time.
      if (((w | ((w - kOnes * 0x20) & ~w)) & (kOnes * 0x80)) == 0) {
        i += 8;
        continue;
      }
    }
    const unsigned char c = s[i];
    std::uint32_t cp = 0;
    std::size_t len = 1;
    if (c < 0x80) {
      cp = c;
      len = 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
      cp = c & 0x1F;
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      cp = c & 0x0F;
      len = 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
      cp = c & 0x07;
      len = 4;
    } else {
      fail_bytes(i);
    }
    // A sequence cut off by the end of the text. Here and below, the byte reported is the lead
    // byte.
    if (i + len > n) fail_bytes(i);
    for (std::size_t k = 1; k < len; ++k) {
      // "\xC3\x28" fails here, since 0x28 is no continuation byte.
      if ((s[i + k] & 0xC0) != 0x80) fail_bytes(i);
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      fail_bytes(i);
    // Well-formed UTF-8 still has to pass allowed_char. "a\x01" decodes to U+0001 and is refused,
    // as are EF BF BE (U+FFFE) and EF BF BF (U+FFFF).
    if (!allowed_char(cp))
      throw DocumentError(
          fmt::format("{} holds character U+{:04X}, which XML forbids (byte {})", what, cp, i));
    i += len;
  }
}

void check_no_doctype(const pugi::xml_document& doc, std::string_view what) {
  // Only the top-level children are looked at, because a document type can stand only in the
  // prolog.
  for (pugi::xml_node node = doc.first_child(); node; node = node.next_sibling())
    if (node.type() == pugi::node_doctype)
      throw DocumentError(fmt::format(
          "{} declares a document type (<!DOCTYPE …>), which a Word document may not have", what));
}

void check_xml_part(std::string_view text, std::string_view part, std::string_view shown) {
  pugi::xml_document doc;
  parse_checked(doc, text, fmt::format("'{}': part {}", shown, printable(part)));
}

bool is_xml_part(std::string_view name, std::string_view content_type) {
  // Both suffixes are compared without regard to ASCII case. "Word/Document.XML" counts as XML,
  // and so does "custom/data.bin" when its type is "application/vnd.zorvik.test+xml".
  auto ends_with = [](std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && ascii_lower(s.substr(s.size() - tail.size())) == tail;
  };
  return ends_with(name, ".xml") || ends_with(name, ".rels") || ends_with(content_type, "+xml") ||
         ascii_lower(content_type) == "application/xml" || ascii_lower(content_type) == "text/xml";
}

void check_part_names(const ZipReader& zip, std::string_view shown) {
  // Maps each name in its text::to_lower form to the first entry that had it, so that a clash can
  // name both entries.
  std::unordered_map<std::string, const std::string*> seen;
  seen.reserve(zip.names().size());
  for (const std::string& name : zip.names()) {
    if (const char* fault = name_fault(name))
      throw DocumentError(fmt::format("'{}' is damaged: entry '{}' is not a valid part name ({})",
                                      shown, printable(name), fault));
    // A failed emplace means an earlier entry folds to the same name. If the two are equal byte
    // for byte it is a plain duplicate; otherwise they differ in case, like "word/document.xml"
    // and "Word/Document.XML".
    auto [it, added] = seen.emplace(text::to_lower(name), &name);
    if (added) continue;
    if (*it->second == name)
      throw DocumentError(
          fmt::format("'{}' is damaged: entry '{}' appears twice", shown, printable(name)));
    throw DocumentError(
        fmt::format("'{}' is damaged: entries '{}' and '{}' differ only in letter case", shown,
                    printable(*it->second), printable(name)));
  }
}

std::unordered_map<std::string, std::string> check_package(const ZipReader& zip,
                                                           std::string_view shown) {
  // Names are checked first, so every name below is nonempty and name.back() is valid.
  check_part_names(zip, shown);
  auto read = [&](const std::string& name) {
    try {
      return zip.read(name);
    } catch (const PackageError& e) {
      throw DocumentError(fmt::format("'{}' is damaged: {}", shown, e.what()));
    }
  };
  std::unordered_map<std::string, std::string> texts;
  // Content types by lower-case extension and by lower-case part name.
  std::unordered_map<std::string, std::string> defaults, overrides;
  const std::string types_part = "[Content_Types].xml";
  // Without this part both maps stay empty, and only names ending in .xml or .rels are checked.
  if (zip.contains(types_part)) {
    std::string text = read(types_part);
    pugi::xml_document doc;
    // Without readable content types the package is no document at all.
    parse_checked(doc, text,
                  fmt::format("'{}' is not a .docx document: part {}", shown, types_part));
    for (pugi::xml_node node : doc.document_element().children()) {
      if (std::strcmp(node.name(), "Default") == 0) {
        // A repeated extension or part name keeps the type of its last entry.
        defaults[ascii_lower(node.attribute("Extension").value())] =
            node.attribute("ContentType").value();
      } else if (std::strcmp(node.name(), "Override") == 0) {
        std::string_view part = node.attribute("PartName").value();
        // Override names are absolute ("/word/document.xml") while zip names are relative, so the
        // leading '/' is dropped before lowering.
        if (!part.empty() && part.front() == '/') part.remove_prefix(1);
        overrides[text::to_lower(part)] = node.attribute("ContentType").value();
      }
    }
    texts.emplace(types_part, std::move(text));
  }
  for (const std::string& name : zip.names()) {
    // Directories hold no data, and the content types part was already checked and stored above.
    if (name.back() == '/' || name == types_part) continue;
    std::string_view type;
    // An Override wins over a Default. Otherwise the extension after the last dot in the final
    // segment is looked up: "_rels/.rels" yields "rels", and "word.d/file" has no extension.
    if (auto o = overrides.find(text::to_lower(name)); o != overrides.end()) {
      type = o->second;
    } else {
      const std::size_t dot = name.rfind('.'), slash = name.rfind('/');
      if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        if (auto d = defaults.find(ascii_lower(name.substr(dot + 1))); d != defaults.end())
          type = d->second;
    }
    // Parts that are not XML are never read.
    if (!is_xml_part(name, type)) continue;
    std::string text = read(name);
    check_xml_part(text, name, shown);
    texts.emplace(name, std::move(text));
  }
  return texts;
}

}  // namespace zorvik::docx
