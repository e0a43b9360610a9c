/*
 * Checks a course's programme type and document kind against fixed lists and derives nine phrases
 * from them for the templates. The programme type picks a row of kTypePhrases by its position in
 * kProgrammeTypes, and the document kind picks its singular and plural forms. The programme kind
 * chooses the basis phrases, and course_vocabulary pairs all these values with kEntryNames in one
 * fixed order. Any value outside the lists throws a VocabularyError whose text names the parameter
 * and lists every allowed value.
 */
#include "course/course_vocabulary.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include <fmt/format.h>

namespace zorvik {
namespace {

// These are the exact spellings accepted on the sheet, and comparison is case-sensitive. Index i
// here selects row i of kTypePhrases, and only the first two types count as kProgrammeKindDpo in
// programme_kind.
constexpr std::array<std::string_view, 5> kProgrammeTypes = {
    "Повышение квалификации",
    "Профессиональная переподготовка",
    "Программа профессиональной подготовки по профессии рабочего, должности служащего",
    "Программа переподготовки рабочих, служащих",
    "Программа повышения квалификации рабочих, служащих",
};

// Names of the derived entries, position for position with the values array built in
// course_vocabulary.
constexpr std::array<std::string_view, 9> kEntryNames = {
    "Программа_куда",        "Программа_чего",      "Программа_аббр",
    "Программа_о_чем",       "Тип_программы_часть", "Основа_программы",
    "Основа_программы_чего", "Вид_документа_ед",    "Вид_документа_мн",
};

// Per programme type, in the order of kProgrammeTypes: куда, чего, аббр, о чем, часть.
constexpr std::array<std::array<std::string_view, 5>, 5> kTypePhrases = {{
    {"дополнительную профессиональную программу повышения квалификации",
     "дополнительной профессиональной программы повышения квалификации", "ДПП ПК",
     "дополнительной профессиональной программе повышения квалификации", "повышения квалификации"},
    {"дополнительную профессиональную программу профессиональной переподготовки",
     "дополнительной профессиональной программы профессиональной переподготовки", "ДПП ПП",
     "дополнительной профессиональной программе профессиональной переподготовки",
     "профессиональной переподготовки"},
    {"основную программу профессионального обучения профессиональной подготовки",
     "основной программы профессионального обучения профессиональной подготовки", "ОП ПО ПП",
     "основной программе профессиональной подготовки по профессии рабочего, должности служащего",
     "профессиональной подготовки по профессии рабочего, должности служащего"},
    {"основную программу профессионального обучения профессиональной переподготовки",
     "основной программы профессионального обучения профессиональной переподготовки", "ОП ПО ППП",
     "основной программе переподготовки рабочих, служащих",
     "программы переподготовки рабочих, служащих"},
    {"основную программу профессионального обучения повышения квалификации рабочих, служащих",
     "основной программы профессионального обучения повышения квалификации рабочих, служащих",
     "ОП ПО ПК", "основной программе повышения квалификации рабочих, служащих",
     "программы повышения квалификации рабочих, служащих"},
}};

// One accepted document kind as written on the sheet, with the lowercase singular and plural forms
// that go into the text.
struct DocumentKind {
  std::string_view value;
  std::string_view singular;
  std::string_view plural;
};

constexpr std::array<DocumentKind, 5> kDocumentKinds = {{
    {"Удостоверение о повышении квалификации", "удостоверение о повышении квалификации",
     "удостоверения о повышении квалификации"},
    {"Свидетельство о повышении квалификации", "свидетельство о повышении квалификации",
     "свидетельства о повышении квалификации"},
    {"Диплом о профессиональной переподготовке", "диплом о профессиональной переподготовке",
     "дипломы о профессиональной переподготовке"},
    {"Справка об обучении", "справка об обучении", "справки об обучении"},
    {"Свидетельство о профессии рабочего, должности служащего",
     "свидетельство о профессии рабочего, должности служащего",
     "свидетельства о профессии рабочего, должности служащего"},
}};

// Holds the sheet spellings alone, so document_kinds() and the error message can expose them as a
// span of views.
constexpr std::array<std::string_view, 5> kDocumentKindValues = {
    kDocumentKinds[0].value, kDocumentKinds[1].value, kDocumentKinds[2].value,
    kDocumentKinds[3].value, kDocumentKinds[4].value};

// An empty value reads as an unfilled parameter and any other value as one missing from the list.
// The allowed values follow, one quoted per line, then the instruction to fix the Описание sheet.
std::string vocabulary_message(const std::string& parameter, const std::string& value,
                               const std::vector<std::string>& allowed) {
  std::string found = value.empty()
                          ? fmt::format("В описании курса не заполнен параметр {}.", parameter)
                          : fmt::format(
                                "В описании курса параметр {} имеет значение "
                                "\"{}\", которого нет среди допустимых значений.",
                                parameter, value);
  std::string list;
  for (const auto& item : allowed) list += fmt::format("\n\"{}\"", item);
  return fmt::format(
      "{}\nДопустимые значения (пишутся точно так, с учетом заглавных букв):{}\n"
      "Исправьте значение на листе Описание файла с данными курса и запустите создание "
      "документов снова.",
      found, list);
}

std::vector<std::string> to_strings(std::span<const std::string_view> values) {
  return {values.begin(), values.end()};
}

// Exact match only: "повышение квалификации" in lowercase is rejected, while "Профессиональная
// переподготовка" gives index 1.
std::size_t programme_type_index(std::string_view type) {
  auto it = std::find(kProgrammeTypes.begin(), kProgrammeTypes.end(), type);
  if (it == kProgrammeTypes.end())
    throw VocabularyError(std::string(kProgrammeTypeParameter), std::string(type),
                          to_strings(kProgrammeTypes));
  return static_cast<std::size_t>(it - kProgrammeTypes.begin());
}

// Returns a reference into the static table, so it stays valid for the whole life of the program.
const DocumentKind& document_kind_entry(std::string_view kind) {
  for (const auto& entry : kDocumentKinds)
    if (entry.value == kind) return entry;
  throw VocabularyError(std::string(kDocumentKindParameter), std::string(kind),
                        to_strings(kDocumentKindValues));
}

}  // namespace

// The message is built from the arguments before they are moved, because the base initialises
// ahead of the members.
VocabularyError::VocabularyError(std::string parameter, std::string value,
                                 std::vector<std::string> allowed, std::source_location where)
    : Error("NotInVocabulary", vocabulary_message(parameter, value, allowed), where),
      parameter_(std::move(parameter)),
      value_(std::move(value)),
      allowed_(std::move(allowed)) {}

std::span<const std::string_view> programme_types() {
  return kProgrammeTypes;
}
std::span<const std::string_view> document_kinds() {
  return kDocumentKindValues;
}
std::span<const std::string_view> course_vocabulary_names() {
  return kEntryNames;
}

// Only the first two types map to kProgrammeKindDpo. Any other type, an unknown or empty one
// included, gives kProgrammeKindPo without any check.
std::string_view programme_kind(std::string_view programme_type) {
  return programme_type == kProgrammeTypes[0] || programme_type == kProgrammeTypes[1]
             ? kProgrammeKindDpo
             : kProgrammeKindPo;
}

// Runs both lookups only for their throws. The programme type is checked first, so when both
// values are wrong only its error is raised.
void check_course_vocabulary(std::string_view programme_type, std::string_view document_kind) {
  programme_type_index(programme_type);
  document_kind_entry(document_kind);
}

std::vector<CourseDescription::Entry> course_vocabulary(std::string_view programme_type,
                                                        std::string_view kind,
                                                        std::string_view document_kind) {
  // Example: "Профессиональная переподготовка" with "Справка об обучении" gives Программа_аббр
  // "ДПП ПП" and Вид_документа_мн "справки об обучении".
  const auto& phrases = kTypePhrases[programme_type_index(programme_type)];
  const DocumentKind& document = document_kind_entry(document_kind);
  std::string_view basis, basis_genitive;
  // The kind is passed in separately, not derived from the type. Any value other than the two
  // constants throws std::invalid_argument rather than a VocabularyError, and only after both
  // vocabulary lookups have passed.
  if (kind == kProgrammeKindDpo) {
    basis = "Дополнительная профессиональная программа";
    basis_genitive = "дополнительной профессиональной программы";
  } else if (kind == kProgrammeKindPo) {
    basis = "Основная программа";
    basis_genitive = "основной программы";
  } else {
    throw std::invalid_argument("programme kind must be ДПО or ПО, not " + std::string(kind));
  }
  // The order must match kEntryNames: the five type phrases, then the two basis phrases, then the
  // document forms.
  const std::array<std::string_view, 9> values = {
      phrases[0], phrases[1],     phrases[2],        phrases[3],     phrases[4],
      basis,      basis_genitive, document.singular, document.plural};
  std::vector<CourseDescription::Entry> entries;
  entries.reserve(values.size());
  for (std::size_t i = 0; i < values.size(); ++i)
    entries.emplace_back(std::string(kEntryNames[i]), std::string(values[i]));
  return entries;
}

void add_course_vocabulary(CourseDescription& description, std::string_view kind) {
  // A missing parameter becomes an empty string, so it fails with the unfilled-parameter message.
  auto entries = course_vocabulary(description.get(kProgrammeTypeParameter).value_or(""), kind,
                                   description.get(kDocumentKindParameter).value_or(""));
  // set keeps existing names in place and appends new ones in kEntryNames order, so a second call
  // replaces the values without reordering the entries.
  for (auto& [name, value] : entries) description.set(name, std::move(value));
}

}  // namespace zorvik
