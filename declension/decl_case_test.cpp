#include "declension/decl_case.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "base/error.h"
#include "text/unicode.h"

namespace zorvik::declension {
namespace {

using GC = GrammaticalCase;

std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> fields;
  for (std::string_view field : text::split(line, '\t')) fields.emplace_back(field);
  return fields;
}

constexpr const char* kCaseNames[] = {"genitive", "dative", "accusative", "instrumental",
                                      "prepositional"};

struct TableScore {
  std::size_t names = 0;
  std::size_t names_right = 0;  // all five cases right
  std::array<std::size_t, kCaseCount> right{};
  std::vector<std::string> misses;
};

// Declines every name of a table of real names (name and its five forms, tab-separated)
// and scores the result against the forms written there.
TableScore score_table(const std::string& file) {
  TableScore score;
  std::ifstream in(ZORVIK_SOURCE_DIR "/tests/data/declension/" + file);
  EXPECT_TRUE(in) << "missing tests/data/declension/" << file;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line.front() == '#') continue;
    const auto fields = split_tabs(line);
    if (fields.size() != 1 + kCaseCount) {
      ADD_FAILURE() << file << ": not six fields: " << line;
      continue;
    }
    ++score.names;
    const CaseForms all = decl_on_all_cases(fields[0]);
    bool name_right = true;
    for (std::size_t c = 0; c < kCaseCount; ++c) {
      const std::string got = decl_on_case(fields[0], kAllCases[c]);
      EXPECT_EQ(all[c], got) << "decl_on_all_cases differs from decl_on_case for " << fields[0];
      if (got == fields[1 + c]) {
        ++score.right[c];
      } else {
        name_right = false;
        score.misses.push_back(fields[0] + ", " + kCaseNames[c] + ": expected " + fields[1 + c] +
                               ", got " + got);
      }
    }
    if (name_right) ++score.names_right;
  }
  for (std::size_t c = 0; c < kCaseCount; ++c)
    std::printf("  %-13s %zu of %zu right\n", kCaseNames[c], score.right[c], score.names);
  std::printf("  whole names   %zu of %zu right\n", score.names_right, score.names);
  return score;
}

// The hand-written table of real names: every name must come out right, and every miss is
// listed so that a regression names its victims.
TEST(DeclensionAccuracy, RealNamesTable) {
  const TableScore score = score_table("full_names.tsv");
  ASSERT_GE(score.names, 200u);
  for (const std::string& miss : score.misses) ADD_FAILURE() << miss;
}

// Names the corrections were not written from: the share of whole names declined right
// stays above a floor; the misses are printed, not failed one by one.
TEST(DeclensionAccuracy, HeldOutNames) {
  for (const char* file : {"held_out_names.tsv", "held_out_names_2.tsv"}) {
    std::printf("%s\n", file);
    const TableScore score = score_table(file);
    ASSERT_GE(score.names, 30u) << file;
    for (const std::string& miss : score.misses) std::printf("  miss: %s\n", miss.c_str());
    EXPECT_GE(static_cast<double>(score.names_right), 0.9 * static_cast<double>(score.names))
        << file;
  }
}

TEST(DeclOnCase, NormalisesLetterCaseAndWhiteSpace) {
  const std::string expected = "Иванова Ивана Ивановича";
  for (const char* input :
       {"Иванов Иван Иванович", "ИВАНОВ ИВАН ИВАНОВИЧ", "  иванов   иван  иванович  ",
        "иванов\u00A0иван\tиванович", "\u2003Иванов\u202FИван\nИванович\u3000"})
    EXPECT_EQ(decl_on_case(input, GC::Genitive), expected) << input;
}

TEST(DeclOnCase, WordCountOutsideTwoOrThreeGivesTheFailureText) {
  for (const char* input : {"", "   ", "Иванов", "Иванов Иван Иванович Оглы",
                            "Мамедов Эльчин Гусейн оглы Бакинский", "Иванов\u200BИван"})
    for (GC c : kAllCases) EXPECT_EQ(decl_on_case(input, c), kWrongWordCount) << input;
}

TEST(DeclOnCase, TwoWordNamesAreDeclined) {
  EXPECT_EQ(decl_on_case("Иванова Анна", GC::Genitive), "Ивановой Анны");
  EXPECT_EQ(decl_on_case("петров никита", GC::Instrumental), "Петровым Никитой");
}

TEST(DeclOnCase, DoubleNames) {
  // A double last name: both halves capitalised and declined on their own.
  EXPECT_EQ(decl_on_case("петрова-водкина анна ивановна", GC::Genitive),
            "Петровой-Водкиной Анны Ивановны");
  EXPECT_EQ(decl_on_case("Римский-Корсаков Николай Андреевич", GC::Instrumental),
            "Римским-Корсаковым Николаем Андреевичем");
  // The first piece of a compound may stay unchanged by rule.
  EXPECT_EQ(decl_on_case("Бонч-Бруевич Владимир Дмитриевич", GC::Dative),
            "Бонч-Бруевичу Владимиру Дмитриевичу");
  // A double first name: declined whole, both halves capitalised.
  EXPECT_EQ(decl_on_case("Иванова анна-мария Петровна", GC::Accusative),
            "Иванову Анну-Марию Петровну");
  // A man's double first name: only its last piece changes.
  EXPECT_EQ(decl_on_case("Иванов Жан-Поль Петрович", GC::Genitive), "Иванова Жан-Поля Петровича");
  // Two hyphens: the failure text stands in that part's place only.
  EXPECT_EQ(decl_on_case("Иванов Жан-Поль-Мари Иванович", GC::Dative),
            "Иванову Не удалось просклонять Ивановичу");
  EXPECT_EQ(decl_on_case("Иванов-Петров-Сидоров Иван Иванович", GC::Genitive),
            "Не удалось просклонять Ивана Ивановича");
}

TEST(DeclOnCase, UndecidedGenderGivesAndrogynousForms) {
  // No rule decides for Ким Саша: only rules that fit both genders apply.
  EXPECT_EQ(decl_on_case("Ким Саша", GC::Genitive), "Ким Саши");
  EXPECT_EQ(decl_on_case("Ким Саша", GC::Instrumental), "Ким Сашей");
}

TEST(DeclOnCase, BadInputGivesTextNeverACrash) {
  const std::string long_word(10000, 'x');
  std::string long_cyrillic;
  for (int i = 0; i < 5000; ++i) long_cyrillic += "ов";
  const std::vector<std::string> inputs = {"Smith John Paul",
                                           "Иванов2 Иван 3",
                                           "-Анна Иванова",
                                           "Анна- Петровна",
                                           "- - -",
                                           "Иванов - Иванович",
                                           "Иванов Иван-",
                                           long_word,
                                           long_word + " " + long_word,
                                           long_cyrillic + " Иван Иванович",
                                           "\u200B\uFEFF\u00AD Иван Иванович",
                                           "Ива\xFFнов Иван",
                                           std::string("Иванов") + '\0' + "Иван Иванович",
                                           "Ё Ё Ё",
                                           "' \" \\"};
  for (const auto& input : inputs)
    for (GC c : kAllCases) {
      const std::string out = decl_on_case(input, c);
      EXPECT_FALSE(out.empty()) << input;
      EXPECT_EQ(extract_case_part_fio(out, "lastname").empty(), false) << input;
      EXPECT_NO_THROW(create_initials(out, "ФИ", "пробел"));
    }
  EXPECT_EQ(decl_on_case(long_cyrillic + " Иван Иванович", GC::Genitive).size(),
            long_cyrillic.size() + std::string(" Ивана Ивановича").size() + 2);
  EXPECT_EQ(decl_on_case("Иванов Иван-", GC::Genitive), "Иванова Ивана-");
  EXPECT_EQ(decl_on_case("Smith John", GC::Genitive), "Smith John");
}

TEST(GenderDetection, PartsInOrderOfReliability) {
  struct Case {
    const char *last, *first, *middle;
    std::optional<Gender> expected;
  };
  const Case cases[] = {
      // The patronymic decides first, whatever the other parts say.
      {"Иванова", "Саша", "Петрович", Gender::Male},
      {"Иванов", "Никита", "Ильинична", Gender::Female},
      {"Мамедов", "Эльчин", "Оглы", Gender::Male},
      {"Алиева", "Лейла", "Кызы", Gender::Female},
      {"Алиева", "Лейла", "гызы", Gender::Female},
      {"Нурланов", "Ерлан", "Нурсултанулы", Gender::Male},
      // Then the first name: lists before endings.
      {"Черных", "Никита", "", Gender::Male},
      {"Черных", "Илья", "", Gender::Male},
      {"Седых", "Любовь", "", Gender::Female},
      {"Седых", "Нинель", "", Gender::Female},
      {"Седых", "Эсфирь", "", Gender::Female},
      {"Седых", "Анна-Мария", "", Gender::Female},
      {"Седых", "Анна", "", Gender::Female},
      {"Седых", "Олег", "", Gender::Male},
      {"Седых", "Андрей", "", Gender::Male},
      {"Седых", "Игорь", "", Gender::Male},
      {"Калина", "Иван", "", Gender::Male},  // the first name outweighs a surname in -ина
      // Then the last name, when the first name decides nothing.
      {"Петрова", "Саша", "", Gender::Female},
      {"Петров", "Женя", "", Gender::Male},
      {"Достоевская", "Ли", "", Gender::Female},
      {"Толстой", "Ли", "", Gender::Male},
      {"Петрова-Водкина", "Ли", "", Gender::Female},
      {"Водкина-Ким", "Ли", "", Gender::Female},
      // The list of first names outweighs the last name; the last name outweighs the
      // first name's ending (Ирэн and Кузя are not listed).
      {"Смит", "Мэри", "", Gender::Female},
      {"Бондарчук", "Элен", "", Gender::Female},
      {"Уильямс", "Гарри", "", Gender::Male},
      {"Иванова", "Ирэн", "", Gender::Female},
      {"Зуев", "Кузя", "", Gender::Male},
      {"Фишер", "Бруно", "", Gender::Male},
      {"Фишер", "Фредо", "", Gender::Male},  // -о, not listed
      {"Ибн-Сина", "Абу", "", Gender::Male},
      // Nothing decides.
      {"Ким", "Саша", "", std::nullopt},
      {"Шевченко", "Женя", "", std::nullopt},
      {"Smith", "John", "Paul", std::nullopt},
      {"", "", "", std::nullopt},
  };
  const GenderDetector detector;
  for (const auto& c : cases) {
    EXPECT_EQ(detector.detect(c.last, c.first, c.middle), c.expected)
        << c.last << " " << c.first << " " << c.middle;
    EXPECT_EQ(detect_gender(detector, c.last, c.first, c.middle),
              c.expected.value_or(Gender::Androgynous));
  }
  EXPECT_EQ(detect_gender_two_part(detector, "ИВАНОВА", "САША"), Gender::Female);
  EXPECT_EQ(detect_gender_two_part(detector, "Ким", "Саша"), Gender::Androgynous);
}

TEST(CaseLastname, HalvesAndFailures) {
  const auto& engine = DeclensionEngine::standard();
  EXPECT_EQ(case_lastname(engine, "Петрова-водкина", Gender::Female, GC::Genitive),
            "Петровой-Водкиной");
  EXPECT_EQ(case_lastname(engine, "Иванов", Gender::Male, GC::Prepositional), "Иванове");
  EXPECT_EQ(case_lastname(engine, "А-б-в", Gender::Male, GC::Genitive), kCannotDecline);
  EXPECT_EQ(case_lastname(engine, "-", Gender::Male, GC::Genitive), "-");
}

TEST(CapitalizeDoubleName, Cases) {
  EXPECT_EQ(capitalize_double_name("Анны-марии"), "Анны-Марии");
  EXPECT_EQ(capitalize_double_name("аННы-мАРИИ"), "Анны-Марии");
  EXPECT_EQ(capitalize_double_name("ивана"), "ивана");  // no hyphen: unchanged
  EXPECT_EQ(capitalize_double_name("а-б-в"), kCannotDecline);
  EXPECT_EQ(capitalize_double_name("-"), "-");
}

TEST(ExtractCasePartFio, PicksWordsOrFails) {
  struct Case {
    const char *input, *part, *expected;
  };
  const Case cases[] = {
      {"Иванова Ивана Ивановича", "lastname", "Иванова"},
      {"Иванова Ивана Ивановича", "firstname", "Ивана"},
      {"Иванова Ивана Ивановича", "patronymic", "Ивановича"},
      {"Иванова Ивана Ивановича", "anything", "Ивановича"},
      {" Иванова\u00A0Ивана  ", "firstname", "Ивана"},
      {"Ивановой Анны", "lastname", "Ивановой"},
      {"Ивановой Анны", "patronymic", ""},
      {"Иванова", "lastname", kWrongWordCountInDeclined.data()},
      {"", "lastname", kWrongWordCountInDeclined.data()},
      {kWrongWordCount.data(), "lastname", kWrongWordCountInDeclined.data()},
      {"Иванову Не удалось просклонять Ивановичу", "lastname", kWrongWordCountInDeclined.data()},
  };
  for (const auto& c : cases)
    EXPECT_EQ(extract_case_part_fio(c.input, c.part), c.expected) << c.input << " / " << c.part;
}

TEST(CreateInitials, TheFourForms) {
  struct Case {
    const char *order, *spacing, *ivanov, *petrova;
  };
  const Case cases[] = {
      {"ФИ", "без пробела", "Иванов И.И.", "Петрова А-М.И."},
      {"ФИ", "пробел", "Иванов И. И.", "Петрова А-М. И."},
      {"ИФ", "без пробела", "И.И. Иванов", "А-М.И. Петрова"},
      {"ИФ", "пробел", "И. И. Иванов", "А-М. И. Петрова"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(create_initials("Иванов Иван Иванович", c.order, c.spacing), c.ivanov);
    EXPECT_EQ(create_initials("Петрова Анна-Мария Ивановна", c.order, c.spacing), c.petrova);
  }
}

TEST(CreateInitials, OddInput) {
  // Repeated spaces do no harm; the last name is not re-capitalised; initials are upper case.
  EXPECT_EQ(create_initials("  иванов  иван   иванович ", "ФИ", "без пробела"), "иванов И.И.");
  // Only the space separates: other white space stays inside a piece, and pieces are trimmed.
  EXPECT_EQ(create_initials("Иванов\u00A0Иван Иванович", "ФИ", "пробел"),
            "Иванов\u00A0Иван Иванович");
  EXPECT_EQ(create_initials("Иванов Иван\t Иванович", "ИФ", "пробел"), "И. И. Иванов");
  // Anything but three pieces comes back unchanged.
  for (const char* input : {"", "Иванова Анна", "Иванов", "А Б В Г", kWrongWordCount.data()})
    EXPECT_EQ(create_initials(input, "ФИ", "пробел"), input);
  // Only the first two halves of a name count.
  EXPECT_EQ(create_initials("Иванова Анна-Мария-Луиза Ивановна", "ФИ", "без пробела"),
            "Иванова А-М.И.");
  // Stray hyphens stay visible beside the initial of the other side.
  EXPECT_EQ(create_initials("Иванова -Анна Ивановна", "ФИ", "без пробела"), "Иванова -А.И.");
  EXPECT_EQ(create_initials("Иванова Анна- Ивановна", "ФИ", "без пробела"), "Иванова А-.И.");
  EXPECT_EQ(create_initials("Иванова - Ивановна", "ИФ", "без пробела"), "-.И. Иванова");
  // A piece of white space only has no initial.
  EXPECT_EQ(create_initials("Иванова \t Ивановна", "ФИ", "без пробела"), "Иванова .И.");
  EXPECT_EQ(create_initials("Иванов ёжик ъ", "ФИ", "без пробела"), "Иванов Ё.Ъ.");
}

TEST(SplitFio, ExactlyThreePiecesAtSingleSpaces) {
  EXPECT_EQ(split_fio("Иванов Иван Иванович", 0), "Иванов");
  EXPECT_EQ(split_fio("Иванов Иван Иванович", 1), "Иван");
  EXPECT_EQ(split_fio("Иванов Иван Иванович", 2), "Иванович");
  EXPECT_EQ(split_fio("Иванов Иван\u00A0Иванович", 1), kWrongWordCountForSplit);
  for (const char* input : {"", "Иванова Анна", "Иванов  Иван Иванович", "А Б В Г"})
    for (int part = 0; part < 3; ++part)
      EXPECT_EQ(split_fio(input, part), kWrongWordCountForSplit) << input;
}

TEST(Engine, RuleFormat) {
  // A tiny rule set: an exception before the suffixes, a first_word rule, gender fitting.
  const auto engine = DeclensionEngine::from_json(R"({
    "lastname": {
      "exceptions": [{"gender": "androgynous", "test": ["фон"], "mods": [".",".",".",".","."],
                      "tags": ["first_word"]}],
      "suffixes": [{"gender": "male", "test": ["ов", "ев"], "mods": ["а","у","а","ым","е"]},
                   {"gender": "androgynous", "test": ["н"], "mods": ["--ы","у","а","ом","е"]}]
    },
    "firstname": {"exceptions": [], "suffixes": []},
    "middlename": {"suffixes": []}
  })",
                                                  R"({"lastname": {"suffixes": [
    {"gender": "female", "test": ["ов"], "mods": ["-x",".",".",".","."]}]}})");
  EXPECT_EQ(engine.decline(NamePart::LastName, Gender::Male, GC::Instrumental, "Петров"),
            "Петровым");
  EXPECT_EQ(engine.decline(NamePart::LastName, Gender::Female, GC::Genitive, "Петров"), "Петроx");
  EXPECT_EQ(engine.decline(NamePart::LastName, Gender::Androgynous, GC::Genitive, "Петров"),
            "Петров");
  EXPECT_EQ(engine.decline(NamePart::LastName, Gender::Male, GC::Genitive, "ПЕТРОВ"), "ПЕТРОВа");
  // "фон" is unchanged only as the first piece of a compound; otherwise the -н rule applies.
  EXPECT_EQ(engine.decline(NamePart::LastName, Gender::Male, GC::Genitive, "Фон-Визин"),
            "Фон-Визы");
  EXPECT_EQ(engine.decline(NamePart::LastName, Gender::Male, GC::Genitive, "Фон"), "Фы");
  EXPECT_EQ(engine.decline(NamePart::LastName, Gender::Male, GC::Genitive, "Фон", true), "Фон");
  EXPECT_EQ(engine.decline(NamePart::LastName, Gender::Male, GC::Genitive, ""), "");
  EXPECT_EQ(engine.decline(NamePart::FirstName, Gender::Male, GC::Genitive, "Иван"), "Иван");

  // Letter classes in the endings of the corrections (not of the built-in rules).
  const auto classes = DeclensionEngine::from_json(
      R"({"lastname": {"suffixes": [{"gender": "male", "test": ["Cок"], "mods": ["-x",".",".",".","."]}]},
          "firstname": {}, "middlename": {}})",
      R"({"lastname": {"suffixes": [
            {"gender": "male", "test": ["^CCок"], "mods": ["a",".",".",".","."]},
            {"gender": "male", "test": ["Vлок"], "mods": ["b",".",".",".","."]}]}})");
  EXPECT_EQ(classes.decline(NamePart::LastName, Gender::Male, GC::Genitive, "Блок"), "Блокa");
  EXPECT_EQ(classes.decline(NamePart::LastName, Gender::Male, GC::Genitive, "Залок"), "Залокb");
  EXPECT_EQ(classes.decline(NamePart::LastName, Gender::Male, GC::Genitive, "Сблок"), "Сблок");
  EXPECT_EQ(classes.decline(NamePart::LastName, Gender::Male, GC::Genitive, "Ок"), "Ок");
  EXPECT_EQ(classes.decline(NamePart::LastName, Gender::Male, GC::Genitive, "Cок"), "Cоx");

  for (const char* bad :
       {"", "{", "[]", R"({"lastname": {"suffixes": [{"gender": "x", "test": [], "mods": []}]}})",
        R"({"lastname": {"suffixes": [{"gender": "male", "test": ["а"], "mods": ["."]}]},
            "firstname": {}, "middlename": {}})",
        R"({"lastname": {}, "firstname": {}})"}) {
    try {
      DeclensionEngine::from_json(bad, "");
      ADD_FAILURE() << "accepted: " << bad;
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), "BadDeclensionRules") << bad;
    }
  }
  for (
      const char* bad_overlay :
      {R"({"lastname": {"suffixes": [{"gender": "male", "test": ["окC"], "mods": [".",".",".",".","."]}]}})",
       R"({"lastname": {"suffixes": [{"gender": "male", "test": ["^"], "mods": [".",".",".",".","."]}]}})"}) {
    try {
      DeclensionEngine::from_json(petrovich_rules_json(), bad_overlay);
      ADD_FAILURE() << "accepted: " << bad_overlay;
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), "BadDeclensionRules") << bad_overlay;
    }
  }
}

}  // namespace
}  // namespace zorvik::declension
