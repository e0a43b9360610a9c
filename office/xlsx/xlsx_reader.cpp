#include "office/xlsx/xlsx_reader.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_map>

#include <fmt/format.h>

#include "base/cancel_point.h"
#include "base/fs.h"
#include "office/xlsx/arriving_part.h"
#include "office/xlsx/foreign_file.h"
#include "office/xlsx/package_paths.h"
#include "office/xlsx/sheet_parser.h"
#include "office/xlsx/xlsx_reader_xml.h"
#include "office/zip/zip_archive.h"
#include "text/unicode.h"

namespace zorvik::xlsx {
namespace {

using Token = XmlScanner::Token;

// Zero-based column of letters "A" … "XFD", or nullopt.
std::optional<std::uint32_t> column_of_letters(std::string_view letters) {
  if (letters.empty() || letters.size() > 3) return std::nullopt;
  std::uint32_t col = 0;
  for (char c : letters) {
    char u = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    if (u < 'A' || u > 'Z') return std::nullopt;
    col = col * 26 + static_cast<std::uint32_t>(u - 'A' + 1);
  }
  if (col > kMaxColumns) return std::nullopt;
  return col - 1;
}

struct Relationship {
  std::string type;
  std::string target;  // resolved zip entry name
};

// Relationships of a part by id; external targets are left out.
std::unordered_map<std::string, Relationship> parse_relationships(std::string_view xml,
                                                                  std::string what,
                                                                  std::string_view base_folder) {
  std::unordered_map<std::string, Relationship> rels;
  XmlScanner x(xml, std::move(what));
  for (Token t; (t = x.next()) != Token::Eof;) {
    if (t != Token::Start || x.name() != "Relationship") continue;
    auto mode = x.attribute("TargetMode");
    if (mode && *mode == "External") continue;
    auto id = x.attribute("Id");
    auto target = x.attribute("Target");
    if (!id || !target) x.fail("a relationship without Id or Target");
    rels[*id] = {x.attribute("Type").value_or(""), resolve_target(base_folder, *target)};
  }
  return rels;
}

bool in_main_namespace(const XmlScanner& x) {
  std::string_view uri = x.namespace_uri();
  return uri.empty() || uri == "http://schemas.openxmlformats.org/spreadsheetml/2006/main" ||
         uri == "http://purl.oclc.org/ooxml/spreadsheetml/main";
}

// A part stored in UTF-16 starts with a byte-order mark.
bool is_utf16(std::string_view data) {
  return data.size() >= 2 &&
         ((data[0] == '\xFF' && data[1] == '\xFE') || (data[0] == '\xFE' && data[1] == '\xFF'));
}

// Whether a part's XML declaration names ISO-8859-1 (Latin-1), as some writers' parts do
// though packages are UTF-8 or UTF-16.
bool declares_latin1(std::string_view data) {
  if (!data.starts_with("<?xml")) return false;
  const std::string_view declaration = data.substr(0, data.find("?>"));
  const std::size_t at = declaration.find("encoding=");
  if (at == std::string_view::npos || at + 10 >= declaration.size()) return false;
  std::string name;
  for (std::size_t i = at + 10; i < declaration.size() && name.size() < 16; ++i) {
    const char c = declaration[i];
    if (c == '"' || c == '\'') break;
    name.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
  }
  return name == "iso-8859-1" || name == "latin1" || name == "iso_8859-1";
}

// The UTF-8 form of a Latin-1 part: each byte is the code point of its value.
ByteBuffer utf8_of_latin1(std::string_view data) {
  std::string out;
  out.reserve(data.size() + data.size() / 8);
  for (const char c : data) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out.push_back(c);
    } else {
      out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
      out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
  }
  return ByteBuffer::copy_of(out);
}

// The UTF-8 form of a UTF-16 part (is_utf16); nullopt when the UTF-16 is broken (a lone
// surrogate, an odd size).
std::optional<std::string> utf16_to_utf8(std::string_view data) {
  const bool little = data[0] == '\xFF';
  if (data.size() % 2 != 0) return std::nullopt;
  auto unit = [&](std::size_t i) -> char32_t {
    const auto lo = static_cast<unsigned char>(data[i + (little ? 0 : 1)]);
    const auto hi = static_cast<unsigned char>(data[i + (little ? 1 : 0)]);
    return static_cast<char32_t>(hi << 8 | lo);
  };
  std::string out;
  out.reserve(data.size());
  for (std::size_t i = 2; i < data.size(); i += 2) {
    char32_t cp = unit(i);
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (i + 2 >= data.size()) return std::nullopt;
      const char32_t low = unit(i + 2);
      if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      return std::nullopt;
    }
    text::append_utf8(out, cp);
  }
  return out;
}

}  // namespace

ColumnSpan ColumnSpan::parse(std::string_view letters) {
  std::size_t colon = letters.find(':');
  auto first = column_of_letters(trim(letters.substr(0, colon)));
  auto last =
      colon == std::string_view::npos ? first : column_of_letters(trim(letters.substr(colon + 1)));
  if (!first || !last)
    throw std::invalid_argument(fmt::format("'{}' is not a column range such as A:B", letters));
  return {std::min(*first, *last), std::max(*first, *last)};
}

// --- WorkbookReader ---

WorkbookReader::WorkbookReader(const std::filesystem::path& path, ReadLimits limits)
    : path_text_(path_to_utf8(path)), limits_(limits) {
  try {
    zip_ = std::make_unique<ZipReader>(path);
  } catch (const PackageError& e) {
    std::string reason = foreign_reason(sniff_non_zip(path), path_text_);
    if (reason.empty()) {
      // The package's reason names the file too: once is enough.
      std::string_view why = e.what();
      const std::string named = "'" + path_text_ + "' ";
      if (why.starts_with(named)) {
        why.remove_prefix(named.size());
        reason = fmt::format("'{}' is not a workbook: it {}", path_text_, why);
      } else {
        reason = fmt::format("'{}' is not a workbook: {}", path_text_, why);
      }
    }
    throw WorkbookError(reason);
  }
  // Some writers name entries with Windows' separators; a part named twice leaves open
  // which one is meant.
  zip_->read_backslashes_as_slashes();
  if (auto twin = zip_->repeated_name())
    throw WorkbookError(
        fmt::format("'{}' is damaged: two entries are named '{}'", path_text_, *twin));

  // The workbook part: the package's office document, or the usual name.
  std::string workbook_part = "xl/workbook.xml";
  const ByteBuffer root_rels = read_part("_rels/.rels", false);
  if (!root_rels.empty()) {
    for (auto& [id, rel] : parse_relationships(root_rels, "'" + path_text_ + "' _rels/.rels", "")) {
      if (ends_with(rel.type, "/officeDocument")) workbook_part = rel.target;
    }
  }
  const ByteBuffer workbook = read_part(workbook_part, false);
  if (workbook.empty()) {
    const ByteBuffer mimetype = read_part("mimetype", false);
    if (is_opendocument_spreadsheet(mimetype.view()))
      throw WorkbookError(foreign_reason(ForeignKind::OpenDocument, path_text_));
    throw WorkbookError(fmt::format("'{}' is not a workbook: it has no workbook part", path_text_));
  }

  std::string rels_part = folder_of(workbook_part) + "_rels/" +
                          workbook_part.substr(folder_of(workbook_part).size()) + ".rels";
  const ByteBuffer rels_xml = read_part(rels_part, false);
  std::unordered_map<std::string, Relationship> rels;
  if (!rels_xml.empty())
    rels = parse_relationships(rels_xml, "'" + path_text_ + "' " + rels_part,
                               folder_of(workbook_part));
  for (const auto& [id, rel] : rels) {
    if (ends_with(rel.type, "/styles")) styles_part_ = rel.target;
    if (ends_with(rel.type, "/sharedStrings")) shared_strings_part_ = rel.target;
  }

  XmlScanner x(workbook, "'" + path_text_ + "' " + workbook_part);
  bool first = true;
  for (Token t; (t = x.next()) != Token::Eof;) {
    if (t != Token::Start) continue;
    if (first) {
      if (x.name() != "workbook")
        throw WorkbookError(
            fmt::format("'{}' is not a workbook: its main part is <{}>", path_text_, x.name()));
      first = false;
      continue;
    }
    // Extension lists repeat main names in namespaces of their own (x15:workbookPr).
    if (!in_main_namespace(x)) continue;
    if (x.name() == "workbookPr") {
      auto v = x.attribute("date1904");
      date1904_ = v && (*v == "1" || *v == "true");
    } else if (x.name() == "sheet") {
      SheetInfo info;
      auto name = x.attribute("name");
      if (!name) x.fail("a sheet without a name");
      info.name = std::move(*name);
      auto state = x.attribute("state");
      info.hidden = state && (*state == "hidden" || *state == "veryHidden");
      auto id = x.attribute("id");
      auto rel = id ? rels.find(*id) : rels.end();
      if (rel == rels.end()) {
        info.kind = SheetKind::Other;
      } else {
        const std::string& type = rel->second.type;
        info.kind = ends_with(type, "/worksheet")     ? SheetKind::Worksheet
                    : ends_with(type, "/chartsheet")  ? SheetKind::Chartsheet
                    : ends_with(type, "/dialogsheet") ? SheetKind::Dialogsheet
                    : ends_with(type, "acrosheet")    ? SheetKind::Macrosheet
                                                      : SheetKind::Other;
        info.part = entry_name(rel->second.target).value_or("");
      }
      sheets_.push_back(std::move(info));
    }
  }
}

WorkbookReader::~WorkbookReader() = default;

std::optional<std::string> WorkbookReader::entry_name(const std::string& part) const {
  if (zip_->contains(part)) return part;
  // Part names are case-insensitive; zip entry names are not.
  for (const std::string& entry : zip_->names())
    if (ascii_iequals(entry, part)) return entry;
  return std::nullopt;
}

ByteBuffer WorkbookReader::read_part(const std::string& name, bool required) const {
  std::optional<FetchedEntry> entry = fetch_part(name, required);
  if (!entry) return {};
  return finish_part(name, std::move(*entry));
}

std::optional<FetchedEntry> WorkbookReader::fetch_part(const std::string& name,
                                                       bool required) const {
  std::uint64_t left = limits_.max_total_size > inflated_ ? limits_.max_total_size - inflated_ : 0;
  std::uint64_t bound = std::min(limits_.max_part_size, left);
  try {
    std::optional<std::string> entry = entry_name(name);
    std::optional<FetchedEntry> fetched =
        entry ? zip_->fetch_if_present(*entry, bound) : std::optional<FetchedEntry>();
    if (!fetched) {
      if (required)
        throw WorkbookError(
            fmt::format("'{}' is damaged: its part '{}' is missing", path_text_, name));
      return std::nullopt;
    }
    inflated_ += fetched->size();  // as declared; inflating makes sure of it
    return fetched;
  } catch (const PackageError&) {
    rethrow_damaged(std::current_exception());
  }
}

ByteBuffer WorkbookReader::finish_part(const std::string& name, FetchedEntry&& entry) const {
  try {
    ByteBuffer data = std::move(entry).inflate();
    if (is_utf16(data)) return utf8_of_utf16(data, name);
    if (declares_latin1(data)) return utf8_of_latin1(data);
    return data;
  } catch (const PackageError&) {
    rethrow_damaged(std::current_exception());
  }
}

ByteBuffer WorkbookReader::utf8_of_utf16(std::string_view data, const std::string& name) const {
  std::optional<std::string> utf8 = utf16_to_utf8(data);
  if (!utf8)
    throw WorkbookError(
        fmt::format("'{}' is damaged: its part '{}' is not valid UTF-16", path_text_, name));
  return ByteBuffer::copy_of(*utf8);
}

void WorkbookReader::load_styles() const {
  if (styles_loaded_) return;
  styles_loaded_ = true;
  if (styles_part_.empty()) return;
  const ByteBuffer xml = read_part(styles_part_, false);
  if (xml.empty()) return;
  XmlScanner x(xml, "'" + path_text_ + "' " + styles_part_);
  std::unordered_map<int, bool> custom;  // numFmtId → shows a date
  std::vector<int> xf_formats;
  int depth = 0, numfmts_depth = -1, cellxfs_depth = -1;
  for (Token t; (t = x.next()) != Token::Eof;) {
    if (t == Token::Start) {
      ++depth;
      std::string_view name = x.name();
      if (depth == 2 && name == "numFmts") numfmts_depth = depth;
      if (depth == 2 && name == "cellXfs") cellxfs_depth = depth;
      if (numfmts_depth > 0 && depth == numfmts_depth + 1 && name == "numFmt") {
        auto id = parse_unsigned<int>(x.raw_attribute("numFmtId").value_or(""));
        if (!id) x.fail("a number format without a numeric id");
        custom[*id] = is_date_format_code(x.attribute("formatCode").value_or(""));
      }
      if (cellxfs_depth > 0 && depth == cellxfs_depth + 1 && name == "xf")
        xf_formats.push_back(
            parse_unsigned<int>(x.raw_attribute("numFmtId").value_or("0")).value_or(0));
    } else if (t == Token::End) {
      if (depth == numfmts_depth) numfmts_depth = -1;
      if (depth == cellxfs_depth) cellxfs_depth = -1;
      --depth;
    }
  }
  date_styles_.reserve(xf_formats.size());
  for (int id : xf_formats) {
    auto it = custom.find(id);
    date_styles_.push_back(it != custom.end() ? it->second : is_date_format_id(id));
  }
}

namespace {

// Shared strings of the commonest form, <si><t>text</t></si> (or <t xml:space="preserve">)
// with text free of references and carriage returns, taken straight from the bytes while
// the scanner is between items of an unprefixed <sst>; anything else is left to it.
void take_plain_shared_strings(XmlScanner& x, SharedStrings& strings) {
  using xml_bytes::has_at;
  if (!x.ready_for_caller() || x.open_element() != "sst") return;
  const std::string_view doc = x.document();
  const std::size_t limit = x.limit();
  std::size_t at = x.position(), taken = at;
  for (;;) {
    while (at < limit && is_xml_space(doc[at])) ++at;
    if (!has_at(doc, at, limit, "<si>")) break;
    const std::size_t text_begin = xml_bytes::after_text_start(doc, at + 4, limit);
    if (text_begin == 0) break;
    const std::size_t i = xml_bytes::plain_text_end(doc, text_begin, limit);
    if (i == std::string_view::npos || !has_at(doc, i, limit, "</t></si>")) break;
    const std::string_view text = doc.substr(text_begin, i - text_begin);
    if (!text::is_valid_utf8(text)) break;
    if (text.find('_') == std::string_view::npos)  // nearly always: no escape to decode
      strings.add(text);
    else
      strings.add(decode_escapes(text));
    at = taken = i + 9;
  }
  if (taken != x.position()) x.took(taken, false, {});
}

}  // namespace

void WorkbookReader::load_shared_strings() const {
  if (strings_loaded_) return;
  strings_loaded_ = true;
  if (shared_strings_part_.empty()) return;
  parse_shared_strings(read_part(shared_strings_part_, false));
}

void WorkbookReader::parse_shared_strings(const ByteBuffer& xml) const {
  if (xml.empty()) return;
  XmlScanner x(xml, "'" + path_text_ + "' " + shared_strings_part_);
  bool in_si = false, in_t = false;
  int rph = 0;
  std::string text;
  for (;;) {
    if (!in_si && limits_.shortcut) take_plain_shared_strings(x, shared_strings_);
    const Token t = x.next();
    if (t == Token::Eof) break;
    if (t == Token::Start) {
      std::string_view name = x.name();
      if (name == "si") {
        text.clear();
        std::string_view simple;
        switch (x.simple_content("t", simple)) {
          case XmlScanner::Simple::Text:
            if (!decode_xml_text(simple, text)) x.fail("text is not UTF-8");
            [[fallthrough]];
          case XmlScanner::Simple::Empty:
            decode_escapes_in_place(text);
            shared_strings_.add(text);
            text.clear();
            break;
          case XmlScanner::Simple::No:
            in_si = true;
            break;
        }
      } else if (name == "t") {
        in_t = in_si && rph == 0;
      } else if (name == "rPh") {
        ++rph;
      } else if (name == "sst") {
        auto count = parse_unsigned<std::size_t>(x.raw_attribute("uniqueCount").value_or(""));
        if (count) shared_strings_.reserve(std::min(*count, xml.size() / 8));
      }
    } else if (t == Token::Text) {
      if (in_t) x.append_text(text);
    } else if (t == Token::End) {
      std::string_view name = x.name();
      if (name == "t") {
        in_t = false;
      } else if (name == "rPh") {
        --rph;
      } else if (name == "si") {
        in_si = false;
        decode_escapes_in_place(text);
        shared_strings_.add(text);
        text.clear();
      }
    }
  }
}

std::optional<std::size_t> WorkbookReader::first_worksheet() const {
  for (std::size_t i = 0; i < sheets_.size(); ++i)
    if (sheets_[i].kind == SheetKind::Worksheet) return i;
  return std::nullopt;
}

std::size_t WorkbookReader::sheet_index(std::string_view name) const {
  for (std::size_t i = 0; i < sheets_.size(); ++i)
    if (sheets_[i].name == name) return i;
  throw SheetNotFound(std::string(name),
                      fmt::format("'{}' has no sheet named '{}'", path_text_, name));
}

namespace {

// Where a second parser can take over a sheet part: the first row start tag at or after
// the middle of the rows, or npos. A "<row" found there may still lie inside a comment or
// a CDATA section; the first scanner finds that out when it gets there (XmlScanner::
// stop_at), and the part is then read as one.
std::size_t split_point(std::string_view xml, std::size_t rows_begin) {
  const std::size_t middle = rows_begin + (xml.size() - rows_begin) / 2;
  for (std::size_t at = xml.find("<row", middle); at != std::string_view::npos;
       at = xml.find("<row", at + 4)) {
    const char after = at + 4 < xml.size() ? xml[at + 4] : '\0';
    if (after == ' ' || after == '>' || after == '\t' || after == '\n' || after == '\r') return at;
  }
  return std::string_view::npos;
}

// Joins the thread of a second parser however the first one ends, telling it to stop.
class Joiner {
 public:
  Joiner(std::thread& thread, std::atomic<bool>& stop) : thread_(thread), stop_(stop) {}
  ~Joiner() {
    stop_.store(true, std::memory_order_relaxed);
    join();
  }
  void join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread& thread_;
  std::atomic<bool>& stop_;
};

}  // namespace

WorkbookReader::SheetBytes WorkbookReader::load_shared_strings_and_sheet(
    const std::string& part) const {
  // Both parts are taken from the archive here (it is read on one thread), then the sheet
  // is inflated on a second thread while this one inflates and reads the shared strings.
  // Failures come as they would one after another: the shared strings' first.
  std::optional<FetchedEntry> strings;
  if (!strings_loaded_ && !shared_strings_part_.empty()) {
    strings_loaded_ = true;
    strings = fetch_part(shared_strings_part_, false);
  }
  std::optional<FetchedEntry> sheet;
  std::exception_ptr sheet_failure;
  try {
    sheet = fetch_part(part, true);
  } catch (...) {
    sheet_failure = std::current_exception();
  }
  SheetBytes bytes;
  std::thread inflater;
  if (sheet && !two_parsers(sheet->size()) &&
      sheet->size() >= limits_.parse_while_inflating_from_bytes &&
      std::thread::hardware_concurrency() >= 2) {
    bytes.arriving = std::make_unique<ArrivingPart>(std::move(*sheet), limits_.arrival_slice_bytes);
  } else if (sheet && strings && sheet->size() >= limits_.inflate_ahead_from_bytes &&
             std::thread::hardware_concurrency() >= 2) {
    try {
      inflater = std::thread([&] {
        try {
          bytes.whole = finish_part(part, std::move(*sheet));
        } catch (...) {
          sheet_failure = std::current_exception();
        }
      });
    } catch (const std::system_error&) {
      // No second thread to be had: the sheet is inflated after the shared strings.
    }
  }
  const auto wait = [&] {
    if (inflater.joinable()) inflater.join();
  };
  try {
    if (strings) parse_shared_strings(finish_part(shared_strings_part_, std::move(*strings)));
  } catch (...) {
    wait();
    throw;
  }
  const bool inflated_ahead = inflater.joinable();
  wait();
  if (sheet_failure) std::rethrow_exception(sheet_failure);
  if (!inflated_ahead && !bytes.arriving) bytes.whole = finish_part(part, std::move(*sheet));
  return bytes;
}

SheetContext WorkbookReader::sheet_context(const SheetInfo& info, std::optional<ColumnSpan> columns,
                                           std::size_t part_size) const {
  return {.shared_strings = shared_strings_,
          .date_styles = date_styles_,
          .date1904 = date1904_,
          .max_text_size = limits_.max_text_size,
          .workbook = path_text_,
          .sheet = info.name,
          .part_size = part_size,
          .first_column = columns ? columns->first : 0,
          .last_column = columns ? columns->last : kMaxColumns - 1,
          .shortcut = limits_.shortcut};
}

void WorkbookReader::rethrow_damaged(std::exception_ptr failure) const {
  try {
    std::rethrow_exception(failure);
  } catch (const PackageError& e) {
    throw WorkbookError(fmt::format("'{}' is damaged: {}", path_text_, e.what()));
  }
}

bool WorkbookReader::read_arriving_cells(ArrivingPart& part, const SheetInfo& info, CellSink& sink,
                                         std::optional<ColumnSpan> columns,
                                         ByteBuffer& whole) const {
  // A fault in the part's XML counts only once the part is known to inflate sound, as
  // when it is inflated whole first: a damaged entry is the failure to tell.
  try {
    std::string_view doc;
    bool complete = part.more(doc);
    while (!complete && doc.size() < 4) complete = part.more(doc);  // any byte-order mark
    if (is_utf16(doc)) {
      while (!complete) complete = part.more(doc);
      whole = utf8_of_utf16(doc, info.part);
      return false;
    }
    XmlScanner x(doc, "'" + path_text_ + "' " + info.part);
    if (!complete) x.read_as_arriving([&](std::string_view& view) { return part.more(view); });
    const SheetContext context = sheet_context(info, columns, part.size());
    SheetParser parser(context, x, sink);
    if (parser.run_to_sheet_data()) parser.run();
  } catch (...) {
    // A cancelled read ends here, without waiting for the rest of the part to arrive.
    cancel_point();
    if (std::exception_ptr damaged = part.finish()) rethrow_damaged(damaged);
    throw;
  }
  if (std::exception_ptr damaged = part.finish()) rethrow_damaged(damaged);
  return true;
}

bool two_threads_pay() {
  return std::thread::hardware_concurrency() >= 4;
}

void WorkbookReader::read_cells(std::size_t index, CellSink& sink,
                                std::optional<ColumnSpan> columns) const {
  const SheetInfo& info = sheets_.at(index);
  if (info.kind != SheetKind::Worksheet) return;
  if (info.part.empty())
    throw WorkbookError(
        fmt::format("'{}' is damaged: sheet '{}' has no part", path_text_, info.name));
  load_styles();
  SheetBytes bytes = load_shared_strings_and_sheet(info.part);
  if (bytes.arriving && read_arriving_cells(*bytes.arriving, info, sink, columns, bytes.whole))
    return;
  const std::string_view doc(bytes.whole);
  XmlScanner x(doc, "'" + path_text_ + "' " + info.part);
  const SheetContext context = sheet_context(info, columns, doc.size());
  SheetParser first(context, x, sink);
  if (!first.run_to_sheet_data()) return;

  const std::size_t split = limits_.two_threads && doc.size() >= limits_.parallel_from_bytes
                                ? split_point(doc, x.position())
                                : std::string_view::npos;
  if (split == std::string_view::npos) {
    first.run();
    return;
  }

  // Two parsers at once: this thread reads the rows before `split` straight into the
  // sink, a second one the rest into a buffer, passed on afterwards, so the sink sees the
  // cells in the same order as from one parser.
  XmlScanner later = x.continue_at(split);
  x.stop_at(split);
  BufferedCells buffered;
  SheetParser second(context, later, buffered);
  std::atomic<bool> stop{false};
  second.start_inside_sheet_data(&stop);
  std::exception_ptr second_failure;
  std::thread thread;
  try {
    thread = std::thread([&] {
      try {
        second.run();
      } catch (...) {
        second_failure = std::current_exception();
      }
    });
  } catch (const std::system_error&) {  // no thread to be had: one parser
    x.resume();
    first.run();
    return;
  }
  Joiner joiner(thread, stop);
  first.run();
  if (!x.stopped_at_split()) return;  // the split was no row boundary: read as one
  // The second parser is done only when the first got there.
  joiner.join();
  if (second.rejected()) {
    // The rows after the split cannot be numbered without the ones before it.
    x.resume();
    first.run();
    return;
  }
  first.count_out(second.handed_out());
  buffered.pass_on(sink);  // the cells before a failure come first, as from one parser
  if (second_failure) std::rethrow_exception(second_failure);
}

std::vector<std::string> list_sheet_names(const std::filesystem::path& path) {
  WorkbookReader reader(path);
  std::vector<std::string> names;
  for (const SheetInfo& sheet : reader.sheets()) names.push_back(sheet.name);
  return names;
}

}  // namespace zorvik::xlsx
