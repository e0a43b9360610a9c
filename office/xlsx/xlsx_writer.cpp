/*
 * Builds .xlsx files through libxlsxwriter and provides the sheet-name and column-width rules that
 * the writers share. WorkbookWriter has the library write into a file in its own scratch folder;
 * each SheetWriter holds a library worksheet handle and sends every cell through its workbook,
 * which checks that the workbook is still open and turns a CellStyle into a cached library format.
 * save() closes the library workbook, which writes the scratch file, and then moves or copies that
 * file into place through write_file_atomically. Sheets and cells must be added before save();
 * after it, every call on the workbook or its sheets throws.
 */
#include "office/xlsx/xlsx_writer.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "base/fs.h"
#include "base/system_io.h"
#include "text/unicode.h"

namespace zorvik::xlsx {

namespace {

// All of these are ASCII, so the byte-wise search below cannot match inside a multi-byte UTF-8
// character.
constexpr std::string_view kForbiddenInSheetName = "[]:*?/\\";

// SheetWriter keeps the library handle as void*; this turns it back into the library's type.
lxw_worksheet* worksheet(void* handle) {
  return static_cast<lxw_worksheet*>(handle);
}

// The message has the form "what: library text", so the caller's context comes before the
// library's reason.
[[noreturn]] void library_refused(lxw_error error, const std::string& what) {
  throw WorkbookWriteError(fmt::format("{}: {}", what, lxw_strerror(error)));
}

// The name with letter case folded, for comparing sheet names.
std::string folded(std::string_view name) {
  std::string out;
  // decode_utf8 moves pos past each character; folding to upper case and then to lower case makes,
  // for example, "Лист" and "ЛИСТ" produce the same key.
  for (std::size_t pos = 0; pos < name.size();)
    text::append_utf8(out, text::to_lower(text::to_upper(text::decode_utf8(name, pos))));
  return out;
}

// The width to hand to libxlsxwriter so that the sheet stores `width`. The library
// converts a width w >= 1 into pixels as int(w * 7 + 0.5) + 5 and stores pixels / 7
// (7 pixels per character and 5 pixels of padding for the default font), so w must be
// the stored width less the padding.
double library_width(double width) {
  // 12/7 is the width at which the passed value, width - 5/7, is exactly 1, the lowest value the
  // first formula accepts.
  if (width >= 12.0 / 7.0) return width - 5.0 / 7.0;
  // Narrower columns go through another formula (int(w * 12 + 0.5) pixels); this comes
  // close enough for them.
  return width * 7.0 / 12.0;
}

}  // namespace

// Returns the first problem found, or nullopt for an acceptable name; the length is counted in
// characters, so it is checked only after the UTF-8 check has passed.
std::optional<std::string> sheet_name_problem(std::string_view name) {
  if (name.empty()) return "a sheet name cannot be empty";
  if (!text::is_valid_utf8(name)) return "a sheet name must be valid UTF-8";
  if (text::length(name) > kMaxSheetName)
    return fmt::format("a sheet name is at most {} characters long", kMaxSheetName);
  if (name.find_first_of(kForbiddenInSheetName) != std::string_view::npos)
    return "a sheet name cannot hold any of [ ] : * ? / \\";
  // front() and back() are safe here because the empty name was refused first.
  if (name.front() == '\'' || name.back() == '\'')
    return "a sheet name cannot begin or end with an apostrophe";
  return std::nullopt;
}

// Two characters of room beyond the longest text, then the caller's cap, then kMaxColumnWidth; for
// example 10 characters gives 12, or 8 with a cap of 8.
double width_by_rule(std::size_t longest_text, std::optional<double> cap) {
  double width = static_cast<double>(longest_text) + 2;
  if (cap) width = std::min(width, *cap);
  return std::min(width, kMaxColumnWidth);
}

// The widest of the header and the present cells decides the width; missing cells are skipped, and
// when every text is empty there is no width to suggest.
std::optional<double> column_width_by_rule(std::string_view header,
                                           const std::vector<std::optional<std::string>>& cells,
                                           std::optional<double> cap) {
  std::size_t longest = text::length(header);
  for (const auto& cell : cells)
    if (cell) longest = std::max(longest, text::length(*cell));
  if (longest == 0) return std::nullopt;
  return width_by_rule(longest, cap);
}

// --- WorkbookWriter ---

struct WorkbookWriter::State {
  Options options;
  // The scratch folder and everything the library puts in it are removed with the writer.
  TempDir scratch{"zorvik-xlsx"};
  // Kept alive here because the library options point into this string's storage for as long as
  // the workbook is open.
  std::string scratch_dir;
  fs::path scratch_file;
  // Null after save(), which hands the workbook to workbook_close; the destructor frees it only
  // while it is still here.
  lxw_workbook* workbook = nullptr;
  // Each distinct style with its library format, looked up by a linear search; the library owns
  // the formats.
  std::vector<std::pair<CellStyle, lxw_format*>> formats;
  // Set by save(), even when saving then fails, so the workbook cannot be used again.
  bool finished = false;
};

WorkbookWriter::WorkbookWriter() : WorkbookWriter(Options{}) {}

WorkbookWriter::WorkbookWriter(Options options) : state_(std::make_unique<State>()) {
  state_->options = options;
  // libxlsxwriter takes the workbook's path as UTF-8 text on every system, but opens its
  // temporary files with the system's narrow calls, which on Windows read the ANSI code
  // page: a scratch folder whose path is not plain ASCII (a Cyrillic user name) is left
  // to the library, which then takes the system's temporary folder as the system names it.
  state_->scratch_dir = path_to_utf8(state_->scratch.path());
  state_->scratch_file = state_->scratch.path() / "book.xlsx";
  // Only a path made entirely of bytes below 0x80 is passed to the library as its temporary
  // folder.
  const bool ascii = std::all_of(state_->scratch_dir.begin(), state_->scratch_dir.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  lxw_workbook_options lxw_options{};
  lxw_options.constant_memory = options.constant_memory ? LXW_TRUE : LXW_FALSE;
  lxw_options.tmpdir = ascii ? state_->scratch_dir.data() : nullptr;
  // ZIP64 lets the entries of a very large workbook go past the plain zip limits.
  lxw_options.use_zip64 = LXW_TRUE;
  state_->workbook = workbook_new_opt(path_to_utf8(state_->scratch_file).c_str(), &lxw_options);
  if (state_->workbook == nullptr) throw WorkbookWriteError("cannot start a new workbook");
}

WorkbookWriter::~WorkbookWriter() {
  if (state_->workbook != nullptr) lxw_workbook_free(state_->workbook);
}

void WorkbookWriter::check_open() const {
  if (state_->finished) throw WorkbookWriteError("the workbook has already been saved");
}

// Checks the name's form, then compares its case-folded key with every existing sheet, and finally
// lets the library refuse it. The returned reference remains valid as more sheets are added,
// because each SheetWriter lives on the heap.
SheetWriter& WorkbookWriter::add_sheet(std::string_view name) {
  check_open();
  if (auto problem = sheet_name_problem(name))
    throw SheetNameError(std::string(name), fmt::format("sheet name '{}': {}", name, *problem));
  const std::string key = folded(name);
  for (const auto& sheet : sheets_)
    if (folded(sheet->name()) == key)
      throw SheetNameError(
          std::string(name),
          fmt::format("sheet name '{}': the workbook already has sheet '{}'", name, sheet->name()));
  // A std::string gives the null-terminated text that the library call needs, which a string_view
  // does not promise.
  const std::string owned(name);
  lxw_worksheet* handle = workbook_add_worksheet(state_->workbook, owned.c_str());
  if (handle == nullptr)
    throw SheetNameError(owned, fmt::format("sheet name '{}' was refused", owned));
  sheets_.push_back(std::unique_ptr<SheetWriter>(new SheetWriter(*this, handle, owned)));
  return *sheets_.back();
}

void* WorkbookWriter::format_for(const CellStyle& style) {
  // The default style uses no library format at all: the null pointer stands for that.
  if (style == CellStyle{}) return nullptr;
  for (const auto& [known, format] : state_->formats)
    if (known == style) return format;
  lxw_format* format = workbook_add_format(state_->workbook);
  if (format == nullptr) throw WorkbookWriteError("cannot add a cell format");
  if (style.bold) format_set_bold(format);
  if (style.fill) {
    format_set_pattern(format, LXW_PATTERN_SOLID);
    // Only the low 24 bits are passed on, so 0xFFA500 arrives unchanged and any higher bits are
    // dropped.
    format_set_bg_color(format, static_cast<lxw_color_t>(*style.fill & 0xFFFFFF));
  }
  state_->formats.emplace_back(style, format);
  return format;
}

void WorkbookWriter::save(const std::filesystem::path& path) {
  check_open();
  // A workbook needs at least one sheet, so an empty one named "Sheet" is added.
  if (sheets_.empty()) add_sheet("Sheet");
  state_->finished = true;
  lxw_workbook* workbook = std::exchange(state_->workbook, nullptr);
  // errno is cleared so that a failure to create a file can be reported with the system error the
  // library left behind, or EIO when it left none.
  errno = 0;
  const lxw_error closed = workbook_close(workbook);  // frees the workbook
  if (closed != LXW_NO_ERROR) {
    if (closed == LXW_ERROR_CREATING_XLSX_FILE || closed == LXW_ERROR_CREATING_TMPFILE)
      throw_fs_error(errno != 0 ? errno : EIO, path_to_utf8(state_->scratch_file),
                     "cannot write the workbook");
    library_refused(closed, "cannot write the workbook");
  }
  write_file_atomically(path, [&](const fs::path& temp) {
    std::error_code ec;
    // Moving the finished scratch file is enough when both are on the same file system.
    fs::rename(state_->scratch_file, temp, ec);
    if (!ec) return;
    // Another file system: copy instead.
    fs::copy_file(state_->scratch_file, temp, fs::copy_options::overwrite_existing, ec);
    if (ec) throw_fs_error(sys::errno_of(ec), path_to_utf8(path), "cannot write");
  });
}

// --- SheetWriter ---

SheetWriter::SheetWriter(WorkbookWriter& book, void* handle, std::string name)
    : book_(book), handle_(handle), name_(std::move(name)) {}

// Refuses cells outside the sheet; in constant-memory mode it also refuses a row lower than the
// last one written, while more cells on the same row are allowed.
void SheetWriter::check_cell(std::uint32_t row, std::uint32_t column) {
  book_.check_open();
  if (row >= kWriterMaxRows || column >= kWriterMaxColumns)
    throw WorkbookWriteError(fmt::format(
        "sheet '{}': cell (row {}, column {}) lies outside the sheet", name_, row + 1, column + 1));
  if (book_.state_->options.constant_memory) {
    if (last_row_ && row < *last_row_)
      throw WorkbookWriteError(
          fmt::format("sheet '{}': row {} written after row {} while streaming", name_, row + 1,
                      *last_row_ + 1));
    last_row_ = row;
  }
}

void SheetWriter::write_text(std::uint32_t row, std::uint32_t column, std::string_view text,
                             const CellStyle& style) {
  check_cell(row, column);
  // Invalid UTF-8 is replaced before the text is measured, so the cut below counts whole
  // characters.
  std::string value = text::sanitize_utf8(text);
  std::size_t chars = text::length(value);
  if (chars > kMaxCellText) {
    value.resize(text::first_chars(value, kMaxCellText).size());
    chars = kMaxCellText;
  }
  // The longest length is stored plus one, so that 0 can mean "no text in this column": "ФИО"
  // stores 4.
  if (chars > 0) {
    if (longest_.size() <= column) longest_.resize(column + 1, 0);
    longest_[column] = std::max(longest_[column], chars + 1);
  }
  auto* format = static_cast<lxw_format*>(book_.format_for(style));
  // An empty text becomes a blank cell, which keeps only the style.
  const lxw_error error =
      value.empty()
          ? worksheet_write_blank(worksheet(handle_), row, static_cast<lxw_col_t>(column), format)
          : worksheet_write_string(worksheet(handle_), row, static_cast<lxw_col_t>(column),
                                   value.c_str(), format);
  if (error != LXW_NO_ERROR) library_refused(error, fmt::format("sheet '{}'", name_));
}

void SheetWriter::write_number(std::uint32_t row, std::uint32_t column, double value,
                               const CellStyle& style) {
  check_cell(row, column);
  const lxw_error error =
      worksheet_write_number(worksheet(handle_), row, static_cast<lxw_col_t>(column), value,
                             static_cast<lxw_format*>(book_.format_for(style)));
  if (error != LXW_NO_ERROR) library_refused(error, fmt::format("sheet '{}'", name_));
}

void SheetWriter::write_row(std::uint32_t row, const std::vector<std::string>& texts,
                            const CellStyle& style) {
  // The position in the vector is the column, starting at 0; a refusal partway through leaves the
  // earlier cells written.
  for (std::size_t c = 0; c < texts.size(); ++c)
    write_text(row, static_cast<std::uint32_t>(c), texts[c], style);
}

void SheetWriter::set_column_width(std::uint32_t column, double width) {
  book_.check_open();
  if (column >= kWriterMaxColumns)
    throw WorkbookWriteError(fmt::format("sheet '{}': no column {}", name_, column + 1));
  // The width is clamped into 0 to kMaxColumnWidth before library_width converts it.
  width = std::clamp(width, 0.0, kMaxColumnWidth);
  const auto col = static_cast<lxw_col_t>(column);
  const lxw_error error =
      worksheet_set_column(worksheet(handle_), col, col, library_width(width), nullptr);
  if (error != LXW_NO_ERROR) library_refused(error, fmt::format("sheet '{}'", name_));
}

void SheetWriter::fit_columns(std::optional<double> cap) {
  // Only columns that received text are sized; subtracting one undoes the stored offset, so the
  // rule gets the character count.
  for (std::uint32_t c = 0; c < longest_.size(); ++c)
    if (longest_[c] > 0) set_column_width(c, width_by_rule(longest_[c] - 1, cap));
}

std::size_t SheetWriter::longest_text(std::uint32_t column) const {
  // Returns the character count, with 0 both for an unknown column and for one without text;
  // has_text() below tells these apart from nothing at all.
  return column < longest_.size() && longest_[column] > 0 ? longest_[column] - 1 : 0;
}

bool SheetWriter::has_text(std::uint32_t column) const {
  return column < longest_.size() && longest_[column] > 0;
}

}  // namespace zorvik::xlsx
