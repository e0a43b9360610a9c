/*
 * Fills every .docx template of a template tree into a mirrored result tree. copy_folder_structure
 * creates one result folder per template sub-folder and pairs them. generate_docs then protects
 * every template file, lets DocsRun count all pairs' documents for progress, and only then renders
 * each pair. The folder path picks the rows (everybody, adults or minors), and the file name picks
 * the kind: one document per row, one combined document of all rows, or one summary whose Итог
 * lists the rows. Row contexts are built lazily once per group and shared, RunFiles keeps every
 * output name unique for the run, and warnings about templates left out precede the done message.
 */
#include "course/generate_docs.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <utility>

#include "base/fs.h"
#include "base/in_order.h"
#include "base/system_io.h"
#include "course/course_errors.h"
#include "course/course_vocabulary.h"
#include "office/docx/docx_composer.h"
#include "office/docx/docx_template.h"
#include "office/jinja/template.h"
#include "register/time_stamp.h"
#include "tables/name_set.h"
#include "text/unicode.h"

namespace zorvik {

NotFileSource::NotFileSource(std::source_location where)
    : CourseError("NotFileSource", std::string(kNoTemplateFilesMessage), where) {}

SamePathFolder::SamePathFolder(std::source_location where)
    : CourseError("SamePathFolder",
                  "Выбрана одна и та же папка в качесте исходной и конечной.\nИсходная и "
                  "конечная папки должны быть разными !!!",
                  where) {}

ResultInsideTemplates::ResultInsideTemplates(std::source_location where)
    : CourseError("ResultInsideTemplates",
                  "Конечная папка находится внутри папки с шаблонами.\nСозданные документы "
                  "смешались бы с шаблонами. Выберите конечную папку вне папки с шаблонами.",
                  where) {}

// The message names the template, gives the renderer's reason and advice, and adds the error's
// place when known.
TemplateFailed::TemplateFailed(const fs::path& template_path, const std::string& reason,
                               const std::string& place, std::source_location where)
    : CourseError("TemplateFailed",
                  with_template_place("Не удалось заполнить шаблон " + path_to_utf8(template_path) +
                                          "\n" + reason +
                                          "\nПроверьте вставляемые значения и условия в этом "
                                          "шаблоне.",
                                      place),
                  where) {}

// An empty place leaves the message unchanged; otherwise one "Место ошибки" line is appended.
std::string with_template_place(std::string_view message, const std::string& place) {
  std::string text(message);
  if (!place.empty()) text += "\nМесто ошибки: " + place;
  return text;
}

namespace {

// File names are cut to 80 characters. When a cut name repeats within one template, 75 characters
// plus "_" and the row index are used instead, for example "…_4" for row 4, which keeps the result
// within 80 for small indexes.
constexpr std::size_t kNameChars = 80;
constexpr std::size_t kShortNameChars = 75;
constexpr std::string_view kSummaryKey = "Итог";
constexpr std::string_view kTemplatePrefix = "Шаблон";

bool holds(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The entries of `folder` in name order, so that repeated runs give the same result.
std::vector<fs::directory_entry> sorted_entries(const fs::path& folder) {
  std::vector<fs::directory_entry> entries;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    entries.push_back(*it);
  // Iteration stops at the first error, which is raised after the loop with the folder path.
  if (ec) throw_fs_error(sys::errno_of(ec), path_to_utf8(folder), "list the folder");
  // Entries are sorted by file name alone, since all of them share one parent.
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  return entries;
}

// A link to a folder is not treated as a folder, so the walk never descends through links.
bool is_folder(const fs::directory_entry& entry) {
  std::error_code ec;
  return entry.is_directory(ec) && !entry.is_symlink(ec);
}

// Any error while checking reads as "not a file", so such an entry is skipped rather than failing
// the walk.
bool is_file(const fs::directory_entry& entry) {
  std::error_code ec;
  return entry.is_regular_file(ec);
}

// Walks the tree top down: every folder reached adds its sub-folders in name order.
void note_sub_folders(const fs::path& folder, std::vector<fs::path>& folders,
                      std::vector<fs::path>& files) {
  std::vector<fs::path> children;
  for (const auto& entry : sorted_entries(folder)) {
    if (is_folder(entry))
      children.push_back(entry.path());
    else if (is_file(entry))
      files.push_back(entry.path());
  }
  // A folder's children are appended before any of them is visited. For a root with A and B, the
  // order is A, B, A's descendants, then B's. Files are gathered in the same visit order.
  folders.insert(folders.end(), children.begin(), children.end());
  for (const auto& child : children) note_sub_folders(child, folders, files);
}

// Ё lies outside the contiguous А–Я range in Unicode, so it is tested separately; the same holds
// for ё.
bool is_capital_russian(char32_t c) {
  return (c >= U'А' && c <= U'Я') || c == U'Ё';
}
bool is_small_russian(char32_t c) {
  return (c >= U'а' && c <= U'я') || c == U'ё';
}
bool is_word_char(char32_t c) {
  return c == U'_' || text::is_letter(c) || text::is_digit(c);
}

// Only the age column may become a number, and only when from_chars consumes the whole non-empty
// text: "34" becomes 34, while "34 г" or an empty cell stays text. Every other cell, including a
// missing one, becomes a string.
jinja::Value cell_value(const ColumnName& column, const Cell& cell) {
  std::string text = cell ? std::string(*cell) : std::string();
  if (column.text() == kAgeColumn) {
    long long age = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), age);
    if (ec == std::errc() && end == text.data() + text.size() && !text.empty())
      return jinja::Value(static_cast<std::int64_t>(age));
  }
  return jinja::Value(std::move(text));
}

// The row contexts and the summary context of one group, made when first needed.
struct GroupContexts {
  const DataTable* table = nullptr;
  std::optional<jinja::List> rows;  // each an object, shared with the summary's "Итог"
  std::optional<jinja::Object> summary;
};

// One rendering pass. It holds the three groups' lazy contexts, the claimed output names and the
// progress counters. plan_folder must run for every pair before any render_folder, so total_ is
// final when the first progress is reported.
class DocsRun {
 public:
  DocsRun(const GenerateDocsInput& input, CourseDescription description, Reporter& reporter)
      : input_(input), description_(std::move(description)), reporter_(reporter) {
    // The age tables are pointed to only when the input has age groups. Otherwise adults_ and
    // minors_ keep a null table, and templates in their folders are skipped before that pointer is
    // read.
    everybody_.table = &input_.main_table;
    if (input_.age_groups) {
      adults_.table = &input_.age_groups->adults;
      minors_.table = &input_.age_groups->minors;
    }
  }

  void protect(const std::vector<fs::path>& files) {
    for (const auto& file : files) files_.protect(file);
  }

  // Counts the documents render_folder() will make for `pair`, for the progress total.
  void plan_folder(const FolderPair& pair) {
    // Mirrors render_folder's choices. A per-person template counts one per row. A summary counts
    // one even for an empty table. A combined template counts one only when rows exist, matching
    // its early return.
    RowGroup group = row_group_of(pair.templates);
    for (const auto& entry : sorted_entries(pair.templates)) {
      std::string name = path_to_utf8(entry.path().filename());
      if (!is_file(entry) || !is_template_name(name)) continue;
      if (group != RowGroup::Everybody && input_.age_groups == nullptr) continue;
      const DataTable& table = *group_contexts(group).table;
      if (template_kind_of(name) == TemplateKind::PerPerson)
        total_ += table.row_count();
      else if (template_kind_of(name) == TemplateKind::Summary || !table.empty())
        ++total_;
    }
  }

  void render_folder(const FolderPair& pair) {
    RowGroup group = row_group_of(pair.templates);
    for (const auto& entry : sorted_entries(pair.templates)) {
      if (!is_file(entry)) continue;
      std::string name = path_to_utf8(entry.path().filename());
      if (!is_template_name(name)) continue;
      // Checked before each template, so a cancel between templates stops before the next one
      // opens.
      reporter_.check_cancelled();
      // Counted before the age check, so templates skipped for lack of ages still prevent the "no
      // templates" warning.
      ++templates_;
      if (group != RowGroup::Everybody && input_.age_groups == nullptr) {
        // Pushed once per template. Entries of one folder are consecutive, so
        // skipped_age_folders() can drop the repeats with std::unique.
        skipped_age_folders_.push_back(pair.templates);
        continue;
      }
      GroupContexts& contexts = group_contexts(group);
      switch (template_kind_of(name)) {
        case TemplateKind::PerPerson:
          per_person(entry.path(), name, pair.results, contexts);
          break;
        case TemplateKind::Combined:
          combined(entry.path(), pair.results, contexts);
          break;
        case TemplateKind::Summary:
          summary(entry.path(), name, pair.results, contexts);
          break;
      }
    }
  }

  std::size_t templates() const { return templates_; }
  std::size_t done() const { return done_; }
  std::size_t total() const { return total_; }
  std::vector<fs::path> skipped_age_folders() const {
    std::vector<fs::path> folders = skipped_age_folders_;
    // std::unique removes only neighbouring duplicates, which suffices because each folder's
    // pushes are adjacent.
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    return folders;
  }

 private:
  GroupContexts& group_contexts(RowGroup group) {
    switch (group) {
      case RowGroup::Adults:
        return adults_;
      case RowGroup::Minors:
        return minors_;
      case RowGroup::Everybody:
        break;
    }
    return everybody_;
  }

  const jinja::List& rows_of(GroupContexts& group) {
    if (!group.rows) {
      const DataTable& table = *group.table;
      // Every row has the same keys: the table's columns that the description does not
      // override, then the description. A copy of that prototype gets each row's cells;
      // the columns come first, so each is found at once.
      std::vector<std::size_t> columns;
      jinja::Object prototype;
      for (std::size_t column = 0; column < table.column_count(); ++column) {
        const std::string& name = table.column_name(column).text();
        // Description names win over columns, and only the first of several columns with one name
        // is kept, so each key is set once.
        if (description_.contains(name) || prototype.contains(name)) continue;
        columns.push_back(column);
        // An empty placeholder fixes the key's position before the description entries are added.
        prototype.set(name, jinja::Value());
      }
      for (const auto& [name, value] : description_.entries()) prototype.set(name, value);
      jinja::List rows;
      rows.reserve(table.row_count());
      for (std::size_t row = 0; row < table.row_count(); ++row) {
        // Each row starts from a copy that already carries the description values, so only the
        // kept columns are filled per row.
        jinja::Object context = prototype;
        for (std::size_t column : columns) {
          const ColumnName& name = table.column_name(column);
          context.set(name.text(), cell_value(name, table.cell(row, column)));
        }
        rows.emplace_back(std::move(context));
      }
      group.rows = std::move(rows);
    }
    return *group.rows;
  }

  const jinja::Object& summary_of(GroupContexts& group) {
    if (!group.summary) {
      jinja::Object context;
      // Итог holds the same row list the per-row templates use, built once per group. The
      // description entries are set after it.
      context.set(std::string(kSummaryKey), jinja::Value(rows_of(group)));
      for (const auto& [name, value] : description_.entries()) context.set(name, value);
      group.summary = std::move(context);
    }
    return *group.summary;
  }

  std::string stamp() const {
    return input_.time_stamp.empty() ? local_time_stamp() : input_.time_stamp;
  }

  // The document of `context`, in memory. Safe to call for two rows at once.
  static std::string render(const docx::DocxTemplate& document, const jinja::Object& context) {
    try {
      return document.render_to_bytes(context);
    } catch (const jinja::RenderError& e) {
      // Only rendering errors become TemplateFailed with the template path and place; template
      // syntax errors pass on to generate_docs.
      throw TemplateFailed(document.path(), e.what(), e.place());
    }
  }

  void rendered() { reporter_.progress("создано документов:", ++done_, total_); }

  std::string name_of_row(const DataTable& table, std::size_t row) const {
    std::string_view column =
        input_.form == PeopleForm::Individuals ? "ФИО" : "Организация_заказчика";
    auto index = table.find_column(ColumnName(column));
    if (!index) return {};
    const Cell& cell = table.cell(row, *index);
    return cell ? std::string(*cell) : std::string();
  }

  void per_person(const fs::path& path, const std::string& file_name, const fs::path& folder,
                  GroupContexts& group) {
    const DataTable& table = *group.table;
    // An empty group writes nothing, matching plan_folder's count of zero rows.
    if (table.empty()) return;
    const auto& rows = rows_of(group);
    docx::DocxTemplate document = docx::DocxTemplate::open(path);
    std::set<std::string> used;
    std::vector<fs::path> outs;
    outs.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // For "Удостоверение раздельный.docx" and the row "Иванов Иван Иванович", the name is
      // "Удостоверение Иванов Иван Иванович". A second Иванов at row 4 becomes "…Иванович_4".
      std::string name = person_file_name(file_name, name_of_row(table, i));
      if (used.count(std::string(text::first_chars(name, kNameChars))))
        name = std::string(text::first_chars(name, kShortNameChars)) + "_" + std::to_string(i);
      std::string cut(text::first_chars(name, kNameChars));
      // All names are claimed before rendering starts, so the names do not depend on write timing.
      // claim() adds "_n" when an earlier template in the run or a template file already has the
      // path.
      outs.push_back(files_.claim(folder / path_from_utf8(portable_name(cut + ".docx"))));
      used.insert(cut);
    }
    // The next documents are rendered on a second thread while this one writes, in row
    // order, so a failure leaves exactly the documents of the rows before it.
    make_in_order<std::string>(
        rows.size(), [&](std::size_t i) { return render(document, rows[i].as_object()); },
        [&](std::size_t i, std::string bytes) {
          // Checked before each write, so a cancel leaves only whole documents of earlier rows.
          reporter_.check_cancelled();
          write_file_atomically(outs[i], bytes);
          rendered();
        });
  }

  // The row documents are joined as they come, while the next ones are rendered on a
  // second thread: they are never files.
  void combined(const fs::path& path, const fs::path& folder, GroupContexts& group) {
    if (group.table->empty()) return;
    const auto& rows = rows_of(group);
    docx::DocxTemplate document = docx::DocxTemplate::open(path);
    CombinedFile joined;
    make_in_order<std::string>(
        rows.size(), [&](std::size_t i) { return render(document, rows[i].as_object()); },
        [&](std::size_t, std::string bytes) {
          reporter_.check_cancelled();
          // Joined in row order in memory; only the final joined document is written.
          joined.add(std::move(bytes));
        });
    reporter_.check_cancelled();
    reporter_.progress("сохранение общего файла", 0, 0);
    // Saved as "ОБЩИЙ файл от <stamp>.docx", with a "_n" suffix if that name is already claimed.
    joined.save(folder, stamp(), files_);
    rendered();
  }

  void summary(const fs::path& path, const std::string& file_name, const fs::path& folder,
               GroupContexts& group) {
    std::string time = stamp();
    docx::DocxTemplate document = docx::DocxTemplate::open(path);
    // "Приказ.docx" with the stamp "10_00_00" becomes "Приказ 10_00_00.docx".
    std::string name = summary_file_name(file_name) + " " + time + ".docx";
    write_file_atomically(files_.claim(folder / path_from_utf8(portable_name(name))),
                          render(document, summary_of(group)));
    rendered();
  }

  const GenerateDocsInput& input_;
  CourseDescription description_;
  Reporter& reporter_;
  GroupContexts everybody_, adults_, minors_;
  // Shared by all folder pairs, so names stay unique across the whole run.
  RunFiles files_;
  std::size_t done_ = 0;
  std::size_t total_ = 0;
  std::size_t templates_ = 0;
  std::vector<fs::path> skipped_age_folders_;
};

// The folder text relative to the template folder, as shown in the skipped-folders warning.
std::string relative_text(const fs::path& path, const fs::path& base) {
  return path_to_utf8(path.lexically_relative(base));
}

}  // namespace

std::vector<FolderPair> copy_folder_structure(const fs::path& template_folder,
                                              const fs::path& result_folder) {
  std::vector<fs::path> folders, files;
  std::error_code ec;
  // A missing or empty template folder leaves both lists empty, which ends in NotFileSource.
  if (!template_folder.empty() && fs::is_directory(template_folder, ec)) {
    for (const auto& entry : sorted_entries(template_folder))
      if (is_file(entry)) files.push_back(entry.path());
    note_sub_folders(template_folder, folders, files);
  }
  std::vector<FolderPair> map;
  for (const auto& folder : folders) {
    // Only the template folder's own prefix is replaced, wherever else its name recurs.
    fs::path result = result_folder / folder.lexically_relative(template_folder);
    // Result folders are created before the file check, so they exist even when the run then stops
    // with NotFileSource.
    zorvik::create_directories(result);
    map.push_back({folder, result});
  }
  if (files.empty()) throw NotFileSource();
  // With no sub-folders, the template folder itself is the only pair. Otherwise generate_docs
  // ignores the templates at its top level.
  if (map.empty()) {
    zorvik::create_directories(result_folder);
    map.push_back({template_folder, result_folder});
  }
  return map;
}

RowGroup row_group_of(const fs::path& folder) {
  std::error_code ec;
  fs::path full = fs::absolute(folder, ec);
  // The whole absolute path is searched, so a matching word anywhere above the template folder
  // also selects the group. The given text is used if the path cannot be made absolute.
  std::string text = path_to_utf8(ec ? folder : full);
  // Checked first, so a path holding both words selects minors.
  if (holds(text, "Несовершеннолетние")) return RowGroup::Minors;
  if (holds(text, "Совершеннолетние")) return RowGroup::Adults;
  return RowGroup::Everybody;
}

bool is_template_name(std::string_view file_name) {
  // Names starting with "~$" are skipped even when they end in .docx.
  return file_name.ends_with(".docx") && !file_name.starts_with("~$");
}

// Case is ignored. "раздельный" wins when both words occur, and any other name is a summary.
TemplateKind template_kind_of(std::string_view file_name) {
  std::string lower = text::to_lower(file_name);
  if (holds(lower, "раздельный")) return TemplateKind::PerPerson;
  if (holds(lower, "общий")) return TemplateKind::Combined;
  return TemplateKind::Summary;
}

std::string replace_forbidden_chars(std::string_view name) {
  std::string out(name);
  // Every replaced character is ASCII, so bytes inside multi-byte UTF-8 letters are never touched;
  // XML-forbidden characters are removed afterwards.
  for (char& c : out)
    if (std::string_view("\r\n\t\b<>:\"?*|\\/").find(c) != std::string_view::npos) c = '_';
  return text::without_xml_forbidden(out);
}

// Returns the first word made of a capital Russian letter followed only by small ones, at least
// two letters long, that does not start with "Шаблон". "Шаблон Приказ раздельный.docx" gives
// "Приказ". Digits and "_" belong to words, so "Приказ_1" is not such a word; an empty result
// means none was found.
std::string capitalised_word(std::string_view file_name) {
  std::u32string name = text::to_u32(file_name);
  std::size_t i = 0;
  while (i < name.size()) {
    if (!is_word_char(name[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < name.size() && is_word_char(name[end])) ++end;
    std::u32string_view word(name.data() + i, end - i);
    bool shaped = word.size() >= 2 && is_capital_russian(word[0]) &&
                  std::all_of(word.begin() + 1, word.end(), is_small_russian);
    if (shaped) {
      std::string utf8 = text::to_utf8(word);
      if (!utf8.starts_with(kTemplatePrefix)) return utf8;
    }
    i = end;
  }
  return {};
}

std::string person_file_name(std::string_view template_file_name, std::string_view name) {
  std::string cleaned = replace_forbidden_chars(name);
  std::string word = capitalised_word(template_file_name);
  return word.empty() ? cleaned : word + " " + cleaned;
}

std::string summary_file_name(std::string_view template_file_name) {
  // The name is cut at the first ".docx", and every "Шаблон " is removed, so "Шаблон Приказ.docx"
  // gives "Приказ". The result is cleaned and cut to 80 characters.
  std::string name(template_file_name.substr(0, template_file_name.find(".docx")));
  const std::string prefix = std::string(kTemplatePrefix) + " ";
  for (std::size_t at; (at = name.find(prefix)) != std::string::npos;)
    name.erase(at, prefix.size());
  return std::string(text::first_chars(replace_forbidden_chars(name), kNameChars));
}

fs::path RunFiles::real_path(const fs::path& path) const {
  // Folders are resolved once; a run writes thousands of files into a few of them.
  fs::path parent = path.parent_path();
  auto at = real_folders_.find(parent);
  if (at == real_folders_.end()) {
    std::error_code ec;
    // Resolving links and ".." lets a template reached by another spelling still match its
    // protected path. If resolving fails, the lexically normal form is used.
    fs::path real = fs::weakly_canonical(parent, ec);
    at = real_folders_.emplace(parent, ec ? parent.lexically_normal() : real).first;
  }
  return at->second / path.filename();
}

void RunFiles::protect(const fs::path& path) {
  protected_.insert(real_path(path));
}

bool RunFiles::taken(const fs::path& path) const {
  // Names claimed in this run are compared lexically because the run spells them the same way each
  // time. Protected template files are compared after resolving.
  return written_.count(path.lexically_normal()) || protected_.count(real_path(path));
}

fs::path RunFiles::claim(const fs::path& wanted) {
  fs::path path = wanted;
  // Suffixes are always built from `wanted`: if "Приказ.docx" and "Приказ_1.docx" are taken, the
  // next tried is "Приказ_2.docx".
  for (int n = 1; taken(path); ++n) {
    fs::path stem = wanted.stem();
    stem += "_" + std::to_string(n);
    stem += wanted.extension();
    path = wanted.parent_path() / stem;
  }
  written_.insert(path.lexically_normal());
  return path;
}

void CombinedFile::add(std::string document) {
  const std::string shown = "документ " + std::to_string(++count_);
  // The first document becomes the base, and each later one is appended with its label counted
  // from 1.
  if (!composer_)
    composer_.emplace(std::move(document), shown);
  else
    composer_->append(std::move(document), shown);
}

fs::path CombinedFile::save(const fs::path& folder, std::string_view time_stamp, RunFiles& files) {
  fs::path out =
      files.claim(folder / path_from_utf8("ОБЩИЙ файл от " + std::string(time_stamp) + ".docx"));
  composer_.value().save(out);
  return out;
}

fs::path combine_all_docx(std::vector<std::string> documents, const fs::path& folder,
                          std::string_view time_stamp, RunFiles& files) {
  CombinedFile combined;
  // Each string is moved out and left empty as it is joined.
  for (std::string& document : documents) combined.add(std::exchange(document, {}));
  return combined.save(folder, time_stamp, files);
}

void generate_docs(const GenerateDocsInput& input, Reporter& reporter) {
  CourseDescription description = input.description;
  // The vocabulary is added to a copy, so the caller's description is left unchanged.
  add_course_vocabulary(description, input.kind);
  auto error = [&](std::string_view text) {
    reporter.message(MessageKind::Error, kCourseTitle, text);
  };
  auto warn = [&](const std::string& text) {
    reporter.message(MessageKind::Warning, kCourseTitle, "ПРЕДУПРЕЖДЕНИЕ !!!\n" + text);
  };

  std::vector<FolderPair> map;
  try {
    map = copy_folder_structure(input.template_folder, input.result_folder);
  } catch (const NotFileSource&) {
    // No template files at all: one error, and nothing is rendered.
    error(kNoTemplateFilesMessage);
    return;
  }
  // The first pair is the template folder itself only when it has no sub-folders.
  const bool has_sub_folders = map.front().templates != input.template_folder;

  DocsRun run(input, std::move(description), reporter);
  // Nothing a run writes may land on a file of the template tree.
  {
    // Every file of the tree is protected, not only templates, so no output name can land on any
    // of them.
    std::vector<fs::path> folders, files;
    for (const auto& entry : sorted_entries(input.template_folder))
      if (is_file(entry)) files.push_back(entry.path());
    note_sub_folders(input.template_folder, folders, files);
    run.protect(files);
  }
  for (const auto& pair : map) run.plan_folder(pair);
  try {
    for (const auto& pair : map) run.render_folder(pair);
  } catch (const jinja::SyntaxError& e) {
    error(with_template_place(kTemplateSyntaxMessage, e.place()));
    return;
  } catch (const Cancelled&) {
    // Reports how many of the planned documents were made before the cancel.
    reporter.message(
        MessageKind::Info, kCourseTitle,
        cancelled_text("Создание документов прервано", "создано", run.done(), run.total()));
    return;
  }

  std::vector<std::string> left_out;
  // With sub-folders, the templates at the top level are not in the map, so they are listed as
  // left out.
  if (has_sub_folders) {
    for (const auto& entry : sorted_entries(input.template_folder)) {
      std::string name = path_to_utf8(entry.path().filename());
      if (is_file(entry) && is_template_name(name)) left_out.push_back(name);
    }
  }
  if (!left_out.empty())
    warn("Шаблоны, которые лежат прямо в папке " + path_to_utf8(input.template_folder) +
         ", не обработаны, потому что в этой папке есть подпапки: " + name_set(left_out) +
         "\nПереложите эти шаблоны в подпапку, чтобы по ним создавались документы.");
  else if (run.templates() == 0)
    warn("В папке " + path_to_utf8(input.template_folder) +
         " и её подпапках нет ни одного шаблона docx, поэтому документы не созданы.");
  std::vector<std::string> skipped;
  for (const auto& folder : run.skipped_age_folders())
    skipped.push_back(relative_text(folder, input.template_folder));
  if (!skipped.empty())
    warn(
        "Для юрлиц возраст не определяется, поэтому шаблоны в папках для совершеннолетних и "
        "несовершеннолетних не заполнены: " +
        name_set(skipped));

  // Reported before the done message, which always comes last on success.
  if (input.main_table.empty())
    reporter.message(
        MessageKind::Info, kCourseTitle,
        input.form == PeopleForm::Individuals ? kEmptyStudentsMessage : kEmptyCustomersMessage);
  reporter.message(MessageKind::Info, kCourseTitle, kDocsDoneMessage);
}

}  // namespace zorvik
