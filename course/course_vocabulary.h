// The course vocabulary: programme and document phrases derived from two closed lists.
//
// Users fill in only "Тип_программы" (five programme types) and "Вид_документа" (five
// document kinds) on the sheet "Описание"; the phrases the templates need — the programme
// in the accusative, genitive and prepositional, its abbreviation, the distinguishing part
// of the type, the generic programme name, the document kind in singular and plural —
// are derived from them and from the programme kind ("ДПО" for the two types of
// additional professional education, "ПО" for everything else).
//
// Values are compared exactly (letter case and blanks count); the pipelines normalise
// white space before looking them up. A value outside its list is a VocabularyError that
// names the parameter, the value found and the values allowed.
#pragma once

#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "course/course_description.h"

namespace zorvik {

inline constexpr std::string_view kProgrammeKindDpo = "ДПО";
inline constexpr std::string_view kProgrammeKindPo = "ПО";

inline constexpr std::string_view kProgrammeTypeParameter = "Тип_программы";
inline constexpr std::string_view kDocumentKindParameter = "Вид_документа";

// A "Тип_программы" or "Вид_документа" outside its list. Kind "NotInVocabulary".
// what() is a complete message for the user (in Russian): the parameter, the value found,
// the values allowed and where to correct it.
class VocabularyError : public Error {
 public:
  VocabularyError(std::string parameter, std::string value, std::vector<std::string> allowed,
                  std::source_location where = std::source_location::current());

  const std::string& parameter() const { return parameter_; }
  const std::string& value() const { return value_; }
  const std::vector<std::string>& allowed() const { return allowed_; }

 private:
  std::string parameter_;
  std::string value_;
  std::vector<std::string> allowed_;
};

// The five programme types and the five document kinds, in their fixed order.
std::span<const std::string_view> programme_types();
std::span<const std::string_view> document_kinds();

// "ДПО" for "Повышение квалификации" and "Профессиональная переподготовка", "ПО" for any
// other text (values outside the list included).
std::string_view programme_kind(std::string_view programme_type);

// Throws VocabularyError unless `programme_type` and `document_kind` are both in their
// lists (the type is checked first).
void check_course_vocabulary(std::string_view programme_type, std::string_view document_kind);

// The nine derived entry names, in the order in which they are added.
std::span<const std::string_view> course_vocabulary_names();

// The nine derived entries for a programme type, a programme kind ("ДПО" or "ПО") and a
// document kind, in the order of course_vocabulary_names(). Throws VocabularyError for a
// type or document kind outside its list, std::invalid_argument for another kind.
std::vector<CourseDescription::Entry> course_vocabulary(std::string_view programme_type,
                                                        std::string_view kind,
                                                        std::string_view document_kind);

// Adds the nine entries to `description`, taking "Тип_программы" and "Вид_документа"
// from it (a missing parameter counts as the empty text); an entry already present under
// one of the nine names is replaced where it stands. Throws like course_vocabulary(),
// leaving `description` unchanged.
void add_course_vocabulary(CourseDescription& description, std::string_view kind);

}  // namespace zorvik
