// Rendering a whole folder tree of course templates.
//
// A course keeps its templates in a folder tree. generate_docs() mirrors the tree's
// sub-folders in the result folder and renders every template found there:
//
//  * the folder's path decides whose rows it renders: a path holding
//    "Несовершеннолетние" renders for the minors, one holding "Совершеннолетние" (and
//    not the former; letter case counts) for the adults, any other for everybody;
//  * the template's file name, in lower case, decides its kind: "раздельный" makes one
//    document per row, named after the person (or organisation); "общий" renders every
//    row and joins the documents into one "ОБЩИЙ файл от HH_MM_SS.docx"; anything else
//    is a summary, rendered once with the key "Итог" holding all the rows.
//
// Only files ending in ".docx" that do not begin with "~$" are templates. When the
// template folder has sub-folders, the templates lying directly in it are not rendered
// (a warning names them). Folders and files are taken in name order, so repeated runs
// give the same files. Each template is parsed once per run.
//
// A run never replaces a file it wrote itself, nor a file of the template tree: such a
// name gets the next free "_N" before ".docx". Files of earlier runs are replaced.
//
// Messages (title kCourseTitle): no file in the tree, a template with malformed tags
// (rendering stops there), a warning for top-level templates left out or for a tree
// without any template, the empty-list information, and the success message. Every
// other failure passes to the caller; what was written stays, and the scratch folder of
// a combined template is removed.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "course/course_description.h"
#include "office/docx/docx_composer.h"
#include "run/reporter.h"
#include "tables/course_data.h"
#include "tables/data_table.h"

namespace zorvik {

namespace fs = std::filesystem;

inline constexpr std::string_view kCourseTitle = "Зорвик Создание документов ДПО,ПО";

inline constexpr std::string_view kNoTemplateFilesMessage =
    "В папке с шаблонами не найдены файлы docx !!!";
inline constexpr std::string_view kTemplateSyntaxMessage =
    "Ошибка в оформлении вставляемых значений в шаблоне\nПроверьте свой шаблон на наличие "
    "следующих ошибок:\n1) Вставляемые значения должны быть оформлены двойными фигурными "
    "скобками\n{{Вставляемое_значение}}\n2) В названии колонки в таблице откуда берутся данные "
    "- есть пробелы,цифры,знаки пунктуации и т.п.\nв названии колонки должны быть только буквы "
    "и нижнее подчеркивание.\n{{Дата_рождения}}";
// `message`, then on a line of its own "Место ошибки: " and the place of a template
// fault (jinja::SyntaxError::place(), jinja::RenderError::place()) when it is known.
std::string with_template_place(std::string_view message, const std::string& place);

inline constexpr std::string_view kEmptyStudentsMessage =
    "Не заполнен лист Данные физлиц. \nВ созданных документах соответствующие метки не "
    "заполнены.";
inline constexpr std::string_view kEmptyCustomersMessage =
    "Не заполнен лист Данные юрлицц. \nВ созданных документах соответствующие метки не "
    "заполнены.";
inline constexpr std::string_view kDocsDoneMessage = "Создание документов успешно завершено !";

// Whose rows the main table holds: students ("ФЛ", files named by "ФИО") or customer
// organisations ("ЮЛ", files named by "Организация_заказчика").
enum class PeopleForm { Individuals, LegalEntities };

// One folder of the tree and the folder its documents go to.
struct FolderPair {
  fs::path templates;
  fs::path results;
  bool operator==(const FolderPair&) const = default;
};

// Mirrors the template tree: creates every sub-folder (at any depth) under the result
// folder, the template folder's prefix replaced by the result folder, and returns the
// pairs top down (each folder reached adds its sub-folders in name order).
// Without sub-folders the map is the one pair (template folder, result folder).
// Throws NotFileSource (after creating the folders) when the tree holds no file at all.
std::vector<FolderPair> copy_folder_structure(const fs::path& template_folder,
                                              const fs::path& result_folder);

// The row group of a folder, from its full path text.
enum class RowGroup { Everybody, Adults, Minors };
RowGroup row_group_of(const fs::path& folder);

enum class TemplateKind { PerPerson, Combined, Summary };
// Whether a file name is a template, and its kind.
bool is_template_name(std::string_view file_name);
TemplateKind template_kind_of(std::string_view file_name);

// The characters file systems reject in a name (CR, LF, tab, backspace, < > : " ? * | \ /)
// each replaced by "_"; the other characters XML forbids (NUL among them) dropped.
std::string replace_forbidden_chars(std::string_view name);

// The first whole word of a template's file name made of one capital Russian letter and
// small ones, not beginning with "Шаблон" ("Договор" of "Шаблон Договор раздельный.docx");
// empty when there is none.
std::string capitalised_word(std::string_view file_name);

// The file name (without ".docx") of a per-person document before the record of used
// names is consulted: the capitalised word, a space and the cleaned name, or the name.
std::string person_file_name(std::string_view template_file_name, std::string_view name);

// The file name (without time and ".docx") of a summary document: the template's name up
// to its first ".docx", every "Шаблон " removed, forbidden characters replaced, at most 80
// characters.
std::string summary_file_name(std::string_view template_file_name);

// Paths one run writes. claim() gives the wanted path, or the first free "stem_N.ext"
// (N = 1, 2, …) when this run wrote the wanted one already or it is a protected file.
class RunFiles {
 public:
  void protect(const fs::path& path);
  fs::path claim(const fs::path& wanted);

 private:
  bool taken(const fs::path& path) const;
  fs::path real_path(const fs::path& path) const;
  std::set<fs::path> written_;
  mutable std::map<fs::path, fs::path> real_folders_;
  std::set<fs::path> protected_;
};

// The file of a combined template: documents joined in order, nothing between them, as
// they come, then saved into `folder`/"ОБЩИЙ файл от <time_stamp>.docx" (the path
// claimed from `files`). Each document (a whole .docx file in memory) is freed once it
// has been taken in.
class CombinedFile {
 public:
  void add(std::string document);
  // Returns the path written. Needs at least one document.
  fs::path save(const fs::path& folder, std::string_view time_stamp, RunFiles& files);

 private:
  std::optional<docx::DocxComposer> composer_;
  std::size_t count_ = 0;
};

// Joins `documents` (at least one) with a CombinedFile and returns the path written.
fs::path combine_all_docx(std::vector<std::string> documents, const fs::path& folder,
                          std::string_view time_stamp, RunFiles& files);

// The adults and minors handed to the renderer; null when the pipeline counts no ages
// (legal entities): the folders of those groups are then left out with a warning.
struct GenerateDocsInput {
  CourseDescription description;  // template-safe names, no missing value
  DataTable main_table;           // template-safe columns, every cell text
  fs::path template_folder;
  fs::path result_folder;
  std::string kind;  // "ДПО" or "ПО"
  PeopleForm form = PeopleForm::Individuals;
  const AgeGroups* age_groups = nullptr;
  // The HH_MM_SS every file name carries; empty means the local time when it is needed.
  std::string time_stamp;
};

// Renders the tree (see the header comment) and reports through `reporter`.
void generate_docs(const GenerateDocsInput& input, Reporter& reporter);

}  // namespace zorvik
