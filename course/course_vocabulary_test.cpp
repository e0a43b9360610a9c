/*
 * Tests the course vocabulary through its public functions: the programme kind chosen from a type,
 * the nine entries that add_course_vocabulary appends or overwrites, the phrases each type and
 * document kind yields from course_vocabulary, and the VocabularyError raised for a value outside
 * its list. Each case builds a small CourseDescription from literal parameters and reads entries
 * back by name or by position. The failure cases also check that the description is left exactly
 * as it was and that check_course_vocabulary refuses the same pairs on its own.
 */
#include "course/course_vocabulary.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace zorvik {
namespace {

// Records a non-fatal failure naming the entry when it is absent and returns the empty text, so
// the comparison that follows still runs and reports its own mismatch.
std::string entry(const CourseDescription& description, std::string_view name) {
  auto value = description.get(name);
  EXPECT_TRUE(value) << name;
  return value ? std::string(*value) : std::string();
}

// Only the two exact additional-education types give "ДПО"; the three worker programmes, a
// lower-case spelling and the empty text all fall through to "ПО".
TEST(ProgrammeKind, FollowsTheTypeAndDefaultsToPo) {
  struct Case {
    std::string_view type;
    std::string_view kind;
  };
  const Case cases[] = {
      {"Повышение квалификации", "ДПО"},
      {"Профессиональная переподготовка", "ДПО"},
      {"Программа профессиональной подготовки по профессии рабочего, должности служащего", "ПО"},
      {"Программа переподготовки рабочих, служащих", "ПО"},
      {"Программа повышения квалификации рабочих, служащих", "ПО"},
      {"повышение квалификации", "ПО"},  // another letter case is outside the list
      {"", "ПО"},
  };
  for (const auto& c : cases) EXPECT_EQ(programme_kind(c.type), c.kind) << c.type;
}

// The description starts with three parameters, none of them among the nine derived names, so
// nothing is replaced and all nine entries are appended after them.
TEST(CourseVocabulary, DerivesTheNineEntriesInOrder) {
  CourseDescription description({{"Наименование_программы", "Охрана труда"},
                                 {"Тип_программы", "Повышение квалификации"},
                                 {"Вид_документа", "Удостоверение о повышении квалификации"}});
  add_course_vocabulary(description, "ДПО");

  // 3 user parameters + 9 appended entries = 12, and the loop expects the derived names at
  // positions 3 to 11 in course_vocabulary_names() order.
  ASSERT_EQ(description.size(), 12u);
  for (std::size_t i = 0; i < 9; ++i)
    EXPECT_EQ(description.entries()[3 + i].first, course_vocabulary_names()[i]);
  EXPECT_EQ(entry(description, "Программа_куда"),
            "дополнительную профессиональную программу повышения квалификации");
  EXPECT_EQ(entry(description, "Программа_аббр"), "ДПП ПК");
  EXPECT_EQ(entry(description, "Тип_программы_часть"), "повышения квалификации");
  EXPECT_EQ(entry(description, "Основа_программы"), "Дополнительная профессиональная программа");
  EXPECT_EQ(entry(description, "Основа_программы_чего"),
            "дополнительной профессиональной программы");
  EXPECT_EQ(entry(description, "Вид_документа_ед"), "удостоверение о повышении квалификации");
  EXPECT_EQ(entry(description, "Вид_документа_мн"), "удостоверения о повышении квалификации");
}

TEST(CourseVocabulary, EachTypeAndDocumentKindHasItsOwnPhrases) {
  // Abbreviation and distinguishing part per type: a row shifted or copied in the table
  // of phrases shows up here.
  struct Case {
    std::string_view type;
    std::string_view abbreviation;
    std::string_view part;
    std::string_view about;
  };
  const Case types[] = {
      {"Повышение квалификации", "ДПП ПК", "повышения квалификации",
       "дополнительной профессиональной программе повышения квалификации"},
      {"Профессиональная переподготовка", "ДПП ПП", "профессиональной переподготовки",
       "дополнительной профессиональной программе профессиональной переподготовки"},
      {"Программа профессиональной подготовки по профессии рабочего, должности служащего",
       "ОП ПО ПП", "профессиональной подготовки по профессии рабочего, должности служащего",
       "основной программе профессиональной подготовки по профессии рабочего, должности "
       "служащего"},
      {"Программа переподготовки рабочих, служащих", "ОП ПО ППП",
       "программы переподготовки рабочих, служащих",
       "основной программе переподготовки рабочих, служащих"},
      {"Программа повышения квалификации рабочих, служащих", "ОП ПО ПК",
       "программы повышения квалификации рабочих, служащих",
       "основной программе повышения квалификации рабочих, служащих"},
  };
  // The document kind is held fixed, so only the type varies. Index 2 holds the abbreviation, 3
  // the "about" phrase and 4 the distinguishing part, following course_vocabulary_names() order.
  for (const auto& c : types) {
    auto entries = course_vocabulary(c.type, programme_kind(c.type), "Справка об обучении");
    EXPECT_EQ(entries[2].second, c.abbreviation) << c.type;
    EXPECT_EQ(entries[3].second, c.about) << c.type;
    EXPECT_EQ(entries[4].second, c.part) << c.type;
  }

  struct Kind {
    std::string_view kind;
    std::string_view plural;
  };
  const Kind kinds[] = {
      {"Удостоверение о повышении квалификации", "удостоверения о повышении квалификации"},
      {"Свидетельство о повышении квалификации", "свидетельства о повышении квалификации"},
      {"Диплом о профессиональной переподготовке", "дипломы о профессиональной переподготовке"},
      {"Справка об обучении", "справки об обучении"},
      {"Свидетельство о профессии рабочего, должности служащего",
       "свидетельства о профессии рабочего, должности служащего"},
  };
  // The type is held fixed, so only the document entries vary: index 8 is the plural, index 7 the
  // singular. Cyrillic letters take two bytes in UTF-8, so substr(2) drops exactly the first
  // letter, whose case is the only difference.
  for (const auto& k : kinds) {
    auto entries = course_vocabulary("Повышение квалификации", "ДПО", k.kind);
    EXPECT_EQ(entries[8].second, k.plural) << k.kind;
    // The singular is the kind itself with a small first letter.
    EXPECT_EQ(entries[7].second.substr(2), std::string(k.kind).substr(2)) << k.kind;
  }
}

// A worker retraining type paired with a diploma of professional retraining is accepted: each
// value is checked against its own list, never against the other.
TEST(CourseVocabulary, KindPoGivesTheBasicProgrammeAndAnyCombinationPasses) {
  CourseDescription description({{"Тип_программы", "Программа переподготовки рабочих, служащих"},
                                 {"Вид_документа", "Диплом о профессиональной переподготовке"}});
  add_course_vocabulary(description, programme_kind("Программа переподготовки рабочих, служащих"));
  EXPECT_EQ(entry(description, "Программа_аббр"), "ОП ПО ППП");
  EXPECT_EQ(entry(description, "Основа_программы"), "Основная программа");
  EXPECT_EQ(entry(description, "Основа_программы_чего"), "основной программы");
  EXPECT_EQ(entry(description, "Вид_документа_ед"), "диплом о профессиональной переподготовке");
}

// The user's "Программа_аббр" at position 0 is overwritten in place. Because that name already
// exists, only eight entries are appended: 3 + 8 = 11.
TEST(CourseVocabulary, ReplacesUserEntriesWhereTheyStand) {
  CourseDescription description({{"Программа_аббр", "моя аббревиатура"},
                                 {"Тип_программы", "Профессиональная переподготовка"},
                                 {"Вид_документа", "Справка об обучении"}});
  add_course_vocabulary(description, "ДПО");
  EXPECT_EQ(description.entries()[0], (CourseDescription::Entry{"Программа_аббр", "ДПП ПП"}));
  EXPECT_EQ(description.size(), 11u);
}

// Each case breaks one list: a lower-case type, a doubled blank (no white-space normalisation
// happens here), a shortened document kind, and an empty document kind. The type is checked first,
// so the first two cases name "Тип_программы".
TEST(CourseVocabulary, ValueOutsideItsListIsATypedErrorNamingValueAndChoices) {
  struct Case {
    std::string_view type;
    std::string_view document;
    std::string_view parameter;
    std::string_view value;
  };
  const Case cases[] = {
      {"повышение квалификации", "Справка об обучении", "Тип_программы", "повышение квалификации"},
      {"Повышение  квалификации", "Справка об обучении", "Тип_программы",
       "Повышение  квалификации"},
      {"Повышение квалификации", "Справка", "Вид_документа", "Справка"},
      {"Повышение квалификации", "", "Вид_документа", ""},
  };
  for (const auto& c : cases) {
    CourseDescription description(
        {{"Тип_программы", std::string(c.type)}, {"Вид_документа", std::string(c.document)}});
    // Kept so the failed call can be shown to leave the description untouched.
    const CourseDescription before = description;
    try {
      add_course_vocabulary(description, "ДПО");
      // Reached only when add_course_vocabulary returned without throwing.
      ADD_FAILURE() << "no error for " << c.type << " / " << c.document;
    } catch (const VocabularyError& error) {
      EXPECT_EQ(error.kind(), "NotInVocabulary");
      EXPECT_EQ(error.parameter(), c.parameter);
      EXPECT_EQ(error.value(), c.value);
      // Either list has five allowed values, and each must appear quoted in the message.
      EXPECT_EQ(error.allowed().size(), 5u);
      const std::string message = error.what();
      EXPECT_NE(message.find(std::string(c.parameter)), std::string::npos) << message;
      // The quoted-value check is skipped for the empty value.
      if (!c.value.empty()) {
        EXPECT_NE(message.find("\"" + std::string(c.value) + "\""), std::string::npos) << message;
      }
      for (const auto& allowed : error.allowed())
        EXPECT_NE(message.find("\"" + allowed + "\""), std::string::npos) << message;
    }
    EXPECT_EQ(description, before);
    EXPECT_THROW(check_course_vocabulary(c.type, c.document), VocabularyError);
  }
  // A description without the parameters at all is refused too.
  CourseDescription empty;
  // Missing parameters count as the empty text, which is outside the type list.
  EXPECT_THROW(add_course_vocabulary(empty, "ПО"), VocabularyError);
  EXPECT_NO_THROW(check_course_vocabulary("Повышение квалификации", "Справка об обучении"));
  // A kind other than "ДПО" or "ПО" is std::invalid_argument rather than VocabularyError, even
  // when the type and document kind are valid.
  EXPECT_THROW(course_vocabulary("Повышение квалификации", "ВО", "Справка об обучении"),
               std::invalid_argument);
}

}  // namespace
}  // namespace zorvik
