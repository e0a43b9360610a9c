#include "merge/generate_other_docs.h"

#include <ctime>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <fmt/format.h>

#include "base/fs.h"
#include "base/system_io.h"
#include "base/text_set.h"
#include "merge/file_names.h"
#include "merge/intake.h"
#include "merge/join_copies.h"
#include "merge/merge_errors.h"
#include "merge/merge_messages.h"
#include "office/docx/docx_template.h"
#include "office/jinja/template.h"
#include "run/result_folder.h"
#include "tables/read_sheet.h"
#include "text/unicode.h"

namespace zorvik::merge {
namespace {

constexpr const char* kNotFilled = "Не заполнено";
constexpr std::size_t kNameChars = 80;

bool yes(const std::string& flag) {
  return flag == "Yes";
}

std::string time_stamp() {
  const std::tm local = sys::local_time(std::time(nullptr));
  return fmt::format("{:02}_{:02}_{:02}", local.tm_hour, local.tm_min, local.tm_sec);
}

fs::path file_in(const fs::path& dir, const std::string& stem, std::string_view extension) {
  return dir / path_from_utf8(portable_name(fit_name(stem, extension) + std::string(extension)));
}

bool file_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// The template's context for one row: each column's name with the row's text. A run that
// writes a document per row makes each context as it comes to the row, so that the
// contexts of a whole sheet (a key and a value per cell) are never held together.
jinja::Object context_of(const DataTable& table, std::size_t row) {
  jinja::Object context;
  context.reserve(table.column_count());
  for (std::size_t column = 0; column < table.column_count(); ++column) {
    const Cell& cell = table.cell(row, column);
    context.set(table.column_name(column).text(), jinja::Value(cell ? *cell : std::string()));
  }
  return context;
}

std::vector<jinja::Object> contexts_of(const DataTable& table) {
  std::vector<jinja::Object> contexts;
  contexts.reserve(table.row_count());
  for (std::size_t row = 0; row < table.row_count(); ++row)
    contexts.push_back(context_of(table, row));
  return contexts;
}

std::string name_of(const DataTable& table, std::size_t row, std::size_t name_column) {
  const Cell& cell = table.cell(row, name_column);
  return cell ? std::string(*cell) : std::string();
}

class MergeRun {
 public:
  MergeRun(const OtherDocsForm& form, Reporter& reporter, pdf::PdfConverter& converter)
      : form_(form), reporter_(reporter), converter_(converter) {}

  void run() {
    const bool full = yes(form_.mode_full);
    if ((yes(form_.mode_pdf) || full) && !converter_.available()) throw PdfLinux();

    require_result_folder(form_.path_to_end_folder_doc);
    result_ = path_from_utf8(form_.path_to_end_folder_doc);
    // The document type opens every file name; a slash in it would point elsewhere.
    if (form_.name_type_file.find_first_of("/\\") != std::string::npos)
      throw FileSystemError(FsFailure::PathNotFound, form_.name_type_file,
                            "the document type holds a slash: '" + form_.name_type_file + "'");

    DataTable table = intake();
    for (const auto& column : table.columns()) column_keys_.insert(column.text());
    name_column_ = table.column_index(ColumnName(form_.name_column));
    total_ = table.row_count();
    try {
      produce(table);
    } catch (const Cancelled&) {
      throw;  // the documents not yet converted are not waited for
    } catch (...) {
      // Documents written before the failure still get the PDF copies they were promised.
      try {
        convert_pending();
      } catch (...) {
      }
      throw;
    }
    convert_pending();
  }

  // The names the template reads that no column provides, in order of first use; they
  // were printed empty. Empty when no document was rendered.
  std::vector<std::string> unknown_names() const {
    std::vector<std::string> unknown;
    if (!template_) return unknown;
    for (std::string& name : template_->undeclared_names())
      if (!column_keys_.count(name)) unknown.push_back(std::move(name));
    return unknown;
  }

  // Documents of the run that stay in the result folder, and how many the run makes.
  std::size_t kept() const { return kept_; }
  std::size_t total() const { return total_; }
  // PDF copies made beside the kept documents (when both are asked for), and whether
  // they were asked for.
  std::size_t pdf_copies() const { return pdf_copies_; }
  bool makes_pdf_copies() const { return yes(form_.mode_pdf) && !yes(form_.mode_full); }

 private:
  void produce(DataTable& table) {
    const bool full = yes(form_.mode_full);

    if (yes(form_.mode_structure_folder)) {
      std::vector<std::size_t> levels =
          prepare_entry_str(form_.number_structure_folder, table.column_count());
      for (std::size_t level : levels) {
        table.map_column(table.column_name(level), [](const Cell& cell) -> Cell {
          if (cell && *cell == " ") return std::string(kNotFilled);
          return cell;
        });
      }
      walk(table, levels, 0, result_);
    } else if (full) {
      if (yes(form_.mode_combine))
        combined_pdf(table, result_);
      else
        pdf_per_row(table);
    } else if (yes(form_.mode_combine)) {
      if (yes(form_.mode_group)) throw CheckBoxException();
      combined_docx(table, result_);
    } else if (yes(form_.mode_group)) {
      single_value(table);
    } else {
      per_row(table);
    }
  }

  DataTable intake() {
    DataTable table;
    try {
      table = read_sheet(path_from_utf8(form_.name_file_data_doc));
    } catch (const std::exception& e) {
      throw ReadFailed{form_.name_file_data_doc, e.what()};
    }
    table.drop_empty_rows();
    ColumnName name_column(form_.name_column);
    table.map_column(name_column, [](const Cell& cell) -> Cell { return clean_value(cell); });
    table.fill_missing(" ");
    for (const auto& name : table.columns()) {
      if (!is_date_column(name)) continue;
      table.map_column(name, [](const Cell& cell) -> Cell {
        return create_other_doc_convert_date(cell ? *cell : std::string());
      });
    }
    return table;
  }

  // The template is read at the first document, so that a sheet without rows succeeds
  // whatever the template holds.
  const docx::DocxTemplate& document_template() {
    if (!template_)
      template_.emplace(docx::DocxTemplate::open(path_from_utf8(form_.name_file_template_doc)));
    return *template_;
  }

  TempDir& scratch() {
    if (!scratch_) scratch_ = std::make_unique<TempDir>("zorvik-merge");
    return *scratch_;
  }

  void render(const docx::DocxTemplate& tmpl, const jinja::Object& context, const fs::path& out) {
    reporter_.check_cancelled();
    tmpl.render_to_file(context, out);
    reporter_.progress("создано документов:", ++done_, total_);
  }

  // render() into a name that was free when it was chosen; false, with nothing written,
  // when another run has made a file of that name since.
  bool render_new(const docx::DocxTemplate& tmpl, const jinja::Object& context,
                  const fs::path& out) {
    reporter_.check_cancelled();
    if (!tmpl.render_to_new_file(context, out)) return false;
    reporter_.progress("создано документов:", ++done_, total_);
    return true;
  }

  void add_pdf(const fs::path& source, const fs::path& target) {
    pending_.push_back({source, target});
  }

  // In batches, so that the count moves and a cancel is heard between them.
  void convert_pending() {
    if (pending_.empty()) return;
    constexpr std::size_t kBatch = 10;
    const bool full = yes(form_.mode_full);
    reporter_.progress("преобразовано в PDF:", 0, pending_.size());
    for (std::size_t from = 0; from < pending_.size(); from += kBatch) {
      reporter_.check_cancelled();
      std::size_t to = std::min(pending_.size(), from + kBatch);
      converter_.convert({pending_.begin() + from, pending_.begin() + to});
      if (full)
        kept_ += to - from;
      else
        pdf_copies_ += to - from;
      reporter_.progress("преобразовано в PDF:", to, pending_.size());
    }
    pending_.clear();
  }

  std::string docx_stem(const std::string& name) const { return form_.name_type_file + " " + name; }

  // The file name of row `idx` without folders: its name cell cleaned and cut, with "_idx"
  // when an earlier row of this run already took that name.
  std::string unique_row_name(const DataTable& table, std::size_t idx, TextSet& used) const {
    std::string name = first_chars(clean_file_name(name_of(table, idx, name_column_)), kNameChars);
    if (!used.insert(name)) {
      name += "_" + std::to_string(idx);
      used.insert(name);
    }
    return name;
  }

  // One document per row, named after the name column.
  void per_row(const DataTable& table) {
    TextSet used;
    for (std::size_t idx = 0; idx < table.row_count(); ++idx) {
      std::string name = unique_row_name(table, idx, used);
      fs::path out = files_.claim(file_in(result_, docx_stem(name), ".docx"));
      render(document_template(), context_of(table, idx), out);
      ++kept_;
      if (yes(form_.mode_pdf)) add_pdf(out, files_.claim(fs::path(out).replace_extension(".pdf")));
    }
  }

  void single_value(const DataTable& table) {
    DataTable rows = table.select_equal(ColumnName(form_.name_column), form_.name_value_column);
    if (rows.empty()) throw NotFoundValue();
    total_ = rows.row_count();
    std::string base = first_chars(clean_file_name(form_.name_value_column), kNameChars);
    for (std::size_t k = 0; k < rows.row_count(); ++k) {
      std::string stem = docx_stem(rows.row_count() == 1 ? base : base + "_" + std::to_string(k));
      fs::path out = files_.claim(file_in(result_, stem, ".docx"));
      render(document_template(), context_of(rows, k), out);
      ++kept_;
      if (yes(form_.mode_pdf)) add_pdf(out, files_.claim(fs::path(out).replace_extension(".pdf")));
    }
  }

  // Joins the copies of every row, each on its own pages, into `combined`.
  void combine(const DataTable& table, const fs::path& combined) {
    if (table.empty()) throw Error("NoRows", "there are no rows to combine");
    auto contexts = contexts_of(table);
    std::size_t joined = 0;
    join_copies(document_template(), contexts, combined, [&] {
      ++joined;
      reporter_.progress("создано документов:", ++done_, total_);
      reporter_.check_cancelled();
      if (joined == contexts.size()) reporter_.progress("сохранение объединённого файла", 0, 0);
    });
  }

  void combined_docx(const DataTable& table, const fs::path& destination) {
    std::string stamp = time_stamp();
    fs::path combined =
        files_.claim(file_in(destination, "Объединенный файл от " + stamp, ".docx"));
    combine(table, combined);
    kept_ += table.row_count();
    if (yes(form_.mode_pdf))
      add_pdf(combined, files_.claim(fs::path(combined).replace_extension(".pdf")));
  }

  // The combined .docx is kept in the scratch folder until it has been converted.
  void combined_pdf(const DataTable& table, const fs::path& destination) {
    fs::path work = scratch().path() / ("combined-" + std::to_string(++scratch_count_));
    zorvik::create_directories(work);
    fs::path combined = work / path_from_utf8("Объединенный файл.docx");
    combine(table, combined);
    add_pdf(combined, files_.claim(destination / path_from_utf8("Объединенный файл.pdf")));
  }

  // PDF files only, without folders: each row through a scratch document.
  void pdf_per_row(const DataTable& table) {
    TextSet used;
    for (std::size_t idx = 0; idx < table.row_count(); ++idx) {
      std::string name = unique_row_name(table, idx, used);
      if (is_blank(name)) name = std::string(kNotFilled) + "_" + std::to_string(idx);
      // A document of the user's that bears the scratch name is left alone.
      bool taken = file_exists(file_in(result_, name, ".docx"));
      std::string stem = docx_stem(taken ? name + "_" + std::to_string(idx) : name);
      fs::path target = file_in(result_, stem, ".pdf");
      if (text::length(path_to_utf8(target)) > 255)
        throw FileSystemError(FsFailure::PathNotFound, path_to_utf8(target),
                              "the PDF path is longer than 255 characters");
      fs::path scratch_doc = scratch().path() / (std::to_string(idx) + ".docx");
      render(document_template(), context_of(table, idx), scratch_doc);
      add_pdf(scratch_doc, files_.claim(target));
    }
  }

  // The folder tree: one level per level column, then the leaf's output.
  void walk(const DataTable& table, const std::vector<std::size_t>& levels, std::size_t level,
            const fs::path& folder) {
    if (level == levels.size()) {
      zorvik::create_directories(folder);
      leaf(table, folder);
      return;
    }
    const ColumnName& column = table.column_name(levels[level]);
    for (const Cell& value : table.unique(column)) {
      if (!value) continue;  // intake leaves no missing cell
      DataTable rows = table.select_equal(column, *value);
      std::string name = folder_name(*value);
      walk(rows, levels, level + 1, name.empty() ? folder : folder / path_from_utf8(name));
    }
  }

  void leaf(DataTable rows, const fs::path& folder) {
    rows.map_cells([](const Cell& cell) -> Cell {
      if (!cell) return cell;
      std::string text(*cell);
      for (std::size_t at; (at = text.find(kNotFilled)) != std::string::npos;)
        text.erase(at, std::string_view(kNotFilled).size());
      return text;
    });
    const bool full = yes(form_.mode_full);
    if (!full && yes(form_.mode_group)) throw CheckBoxException();
    if (yes(form_.mode_combine)) {
      if (full)
        combined_pdf(rows, folder);
      else
        combined_docx(rows, folder);
      return;
    }
    std::size_t folder_chars = text::length(path_to_utf8(folder));
    for (std::size_t idx = 0; idx < rows.row_count(); ++idx) {
      // Names in folders are cut so that the whole path stays short.
      long threshold = 200 - static_cast<long>(folder_chars + 10);
      if (threshold <= 0)
        throw FileSystemError(FsFailure::Other, path_to_utf8(folder),
                              "the folder path is too long for file names");
      std::string stem =
          first_chars(clean_folder_file_name(docx_stem(name_of(rows, idx, name_column_))),
                      static_cast<std::size_t>(threshold));
      const jinja::Object context = context_of(rows, idx);
      if (full) {
        if (is_blank(stem)) stem = std::string(kNotFilled) + "_" + std::to_string(idx);
        fs::path pdf = file_in(folder, stem, ".pdf");
        if (file_exists(file_in(folder, stem, ".docx")) || file_exists(pdf) || files_.written(pdf))
          pdf = file_in(folder, stem + "_" + std::to_string(idx), ".pdf");
        fs::path scratch_doc = scratch().path() / (std::to_string(++scratch_count_) + ".docx");
        render(document_template(), context, scratch_doc);
        add_pdf(scratch_doc, files_.claim(pdf));
        continue;
      }
      // A name taken by an earlier run gets the row's number; so does a name that another
      // run writing into the same folder takes between our look and our write.
      const fs::path numbered = file_in(folder, stem + "_" + std::to_string(idx), ".docx");
      fs::path out = file_in(folder, stem, ".docx");
      if (file_exists(out) || !render_new(document_template(), context, files_.claim(out))) {
        out = files_.claim(numbered);
        render(document_template(), context, out);
      }
      ++kept_;
      if (yes(form_.mode_pdf)) {
        fs::path pdf_folder = folder / "PDF";
        zorvik::create_directories(pdf_folder);
        add_pdf(out, files_.claim(pdf_folder / fs::path(out.filename()).replace_extension(".pdf")));
      }
    }
  }

  const OtherDocsForm& form_;
  Reporter& reporter_;
  pdf::PdfConverter& converter_;
  fs::path result_;
  std::size_t name_column_ = 0;
  std::size_t done_ = 0;
  std::size_t total_ = 0;
  std::size_t kept_ = 0;
  std::size_t pdf_copies_ = 0;
  std::size_t scratch_count_ = 0;
  std::set<std::string> column_keys_;  // the context keys of every row
  std::optional<docx::DocxTemplate> template_;
  std::unique_ptr<TempDir> scratch_;
  std::vector<pdf::ConversionJob> pending_;
  RunFiles files_;
};

}  // namespace

void generate_docs_from_template(const OtherDocsForm& form, Reporter& reporter,
                                 pdf::PdfConverter* converter) {
  std::unique_ptr<pdf::PdfConverter> own;
  if (converter == nullptr) {
    own = pdf::make_pdf_converter();
    converter = own.get();
  }
  std::optional<MergeRun> run;
  try {
    run.emplace(form, reporter, *converter).run();
    std::vector<std::string> unknown = run->unknown_names();
    if (!unknown.empty())
      reporter.message(MessageKind::Warning, kMergeTitle, unknown_names_warning(unknown));
    reporter.message(MessageKind::Info, kMergeTitle, kMergeDone);
  } catch (const Cancelled&) {
    std::string text = cancelled_text("Создание документов прервано", "создано",
                                      run ? run->kept() : 0, run ? run->total() : 0);
    // The documents may all be written while their PDF copies are not.
    if (run && run->makes_pdf_copies())
      text += fmt::format(", в PDF преобразовано {} из {}", run->pdf_copies(), run->total());
    reporter.message(MessageKind::Info, kMergeTitle, text);
  } catch (...) {
    WrittenCount written;
    if (run) written = {run->kept(), run->total()};
    report_merge_failure(reporter, run ? &written : nullptr);
  }
}

}  // namespace zorvik::merge
