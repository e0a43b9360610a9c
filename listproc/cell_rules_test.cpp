// The cell rules, one table of cases per rule.
#include "listproc/cell_rules.h"

#include <gtest/gtest.h>

#include <random>

#include "text/unicode.h"

namespace zorvik::listproc {
namespace {

// A missing cell, as distinct from an empty text.
const Cell kMissing = std::nullopt;

struct CellCase {
  Cell in;
  std::string out;
};

// Runs `rule` on each case's input and names the rule and the input in any failure, with
// "<missing>" for a missing cell.
template <typename Rule>
void expect_rule(Rule rule, const std::vector<CellCase>& cases, std::string_view name) {
  for (const CellCase& c : cases)
    EXPECT_EQ(rule(c.in), c.out) << name << " of " << c.in.value_or("<missing>");
}

// Missing stays missing, while a text of blanks only becomes empty. The no-break space and \n, \r,
// \f all count as white space.
TEST(CleanWhiteSpaceTest, TrimsAndCollapsesEveryUnicodeSpace) {
  const std::pair<Cell, Cell> cases[] = {
      {kMissing, kMissing},
      {"Иванов", "Иванов"},
      {"  иВАНОВ   иван  ", "иВАНОВ иван"},
      {"a\tb", "a b"},
      {"Петровна\u00A0", "Петровна"},
      {"Иван\n\r\fИванович", "Иван Иванович"},
      {"   ", ""},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(clean_white_space(in), out) << in.value_or("-");
}

// The quick test that lets most cells through unchanged never lets one through that
// collapsing would change: random texts of blanks, controls, Cyrillic, Latin and other
// white space, of every length around the sixteen-byte blocks.
TEST(CleanWhiteSpaceTest, QuickPathAgreesWithCollapsing) {
  const std::vector<std::string> pieces = {
      " ", "  ", "\t", "\n",     "\r",     "\x0B",   "\x0C", "\x1C", "\x7F",   "a",
      "Z", "я",  "Ё",  "\u00A0", "\u2003", "\u3000", "€",    "ab",   "Иванов", "ї"};
  // The fixed seed makes every run check the same 20000 texts. Each text has up to 23 pieces, so
  // lengths cross the sixteen-byte block ends.
  std::mt19937 random(7);
  for (int n = 0; n < 20000; ++n) {
    std::string text;
    const std::size_t count = random() % 24;
    for (std::size_t k = 0; k < count; ++k) text += pieces[random() % pieces.size()];
    // An empty text is expected back as it is, since clean_white_space returns empty cells
    // untouched.
    const std::string expected = text.empty() ? text : text::collapse_white_space(text);
    ASSERT_EQ(clean_white_space(Cell(text)), expected) << "«" << text << "»";
  }
}

// The bracket in "(ПЕТРОВИЧ)" is the first character, so every letter after it is lowered. Digits
// are left as they are, a missing name is an error, and blanks only become an empty name.
TEST(NameRuleTest, CapitalisesEveryWordAndHyphenatedPart) {
  expect_rule(fio_cell,
              {
                  {"  иВАНОВ   иван  ", "Иванов Иван"},
                  {"ИВАНОВ иван", "Иванов Иван"},
                  {"анна-мария", "Анна-Мария"},
                  {"ПЕТРОВА-ВОДКИНА", "Петрова-Водкина"},
                  {"(петрович)", "(петрович)"},
                  {"(ПЕТРОВИЧ)", "(петрович)"},
                  {"ёлкин", "Ёлкин"},
                  {kMissing, "Ошибка: Не заполнено"},
                  {"Не заполнено", "Не заполнено"},
                  {"   ", ""},
                  {"иван2", "Иван2"},
              },
              "name rule");
}

TEST(DateRuleTest, ReadsEveryFormAndRefusesTheRest) {
  // Today is 15.06.2024, so that day is accepted and 16.06.2024 is the first date refused as
  // future.
  const CalendarDate today{2024, 6, 15};
  // Builds the expected text for an unreadable input, with the error prefix that
  // create_doc_convert_date doubles.
  const auto unreadable = [](std::string text) {
    return "Ошибка - Ошибка: " + text + ", проверьте  правильность даты";
  };
  // Texts outside the listed shapes are read through their eight digits, as "05 03 2024" and
  // "05/03/2024" are. An impossible date in a valid shape, such as 31.02.2024, is refused.
  expect_rule([&](const Cell& c) { return date_cell(c, today); },
              {
                  {"2024-03-05 00:00:00", "05.03.2024"},
                  {"2024-03-05 13:45:00.500000", "05.03.2024"},
                  {"05.03.2024", "05.03.2024"},
                  {"2024-03-05", "05.03.2024"},
                  {"05 03 2024", "05.03.2024"},
                  {"05/03/2024", "05.03.2024"},
                  {"дата 05-03-2024 г.", "05.03.2024"},
                  {"29.02.2024", "29.02.2024"},
                  {"15.06.2024", "15.06.2024"},
                  {"5/3/2024", unreadable("5/3/2024")},
                  {"31.02.2024", unreadable("31.02.2024")},
                  {"1990-13-01", unreadable("1990-13-01")},
                  {"29.02.2023", unreadable("29.02.2023")},
                  {"00.00.0000", unreadable("00.00.0000")},
                  {"Иванов Иван", unreadable("Иванов Иван")},
                  {"", unreadable("")},
                  {"16.06.2024",
                   "Ошибка - Ошибка: 16.06.2024, превышает текущую дату. Проверьте значение или "
                   "системное время на компьютере"},
                  {"2035-08-12 00:00:00",
                   "Ошибка - Ошибка: 12.08.2035, превышает текущую дату. Проверьте значение или "
                   "системное время на компьютере"},
                  {kMissing, "Ошибка - Ошибка: Не заполнено"},
                  {"Ошибка: что-то", "Ошибка - Ошибка: что-то"},
              },
              "date rule");
  // Dates are formed digit by digit: early years keep their zeros.
  EXPECT_EQ(format_date({1, 1, 1}), "01.01.0001");
  // Year 987 is padded to four digits. Day 31 in September is formatted as given, because
  // formatting does not check the date.
  EXPECT_EQ(format_date({987, 9, 31}), "31.09.0987");
  EXPECT_EQ(format_date({9999, 12, 31}), "31.12.9999");
}

// A missing СНИЛС or code gives the plain not-filled text, while an empty СНИЛС is an error
// reporting 0 digits.
TEST(DigitRulesTest, SnilsAndIssuingCodeTreatMissingAsNoError) {
  expect_rule(check_snils,
              {
                  {"123 456 789 01", "123-456-789 01"},
                  {"12345678901", "123-456-789 01"},
                  {"123-456-789 01", "123-456-789 01"},
                  {"123-456-789 0", "Ошибка: В СНИЛС должно быть 11 цифр - 123-456-789 0 -10 цифр"},
                  {"", "Ошибка: В СНИЛС должно быть 11 цифр -  -0 цифр"},
                  {kMissing, "Не заполнено"},
              },
              "СНИЛС");
  expect_rule(
      check_code_passport,
      {
          {"770 001", "770-001"},
          {"770-001", "770-001"},
          {"77001", "Ошибка: в коде подразделения должно быть 6 цифр в формате XXX-XXX - 77001"},
          {kMissing, "Не заполнено"},
      },
      "код подразделения");
}

// Separators are ignored and only the digit count matters. A telephone with no digits gives an
// empty text rather than an error.
TEST(DigitRulesTest, InnPassportPhoneCountDigitsOnly) {
  expect_rule(check_inn,
              {
                  {"1234 5678 9012", "123456789012"},
                  {"123 456 789", "Ошибка: (ИНН физлица состоит из 12 цифр)- 123 456 789 -9 цифр"},
                  {"1234567890", "Ошибка: (ИНН физлица состоит из 12 цифр)- 1234567890 -10 цифр"},
                  {kMissing, "Ошибка: Не заполнено"},
              },
              "ИНН");
  expect_rule(check_series_passport,
              {
                  {"45 06", "4506"},
                  {"450", "Ошибка: в серии паспорта должно быть 4 цифры - 450"},
                  {kMissing, "Ошибка: Не заполнено"},
              },
              "серия");
  expect_rule(check_number_passport,
              {
                  {"123 456", "123456"},
                  {"12345", "Ошибка: в номере паспорта должно быть 6 цифр - 12345"},
                  {kMissing, "Ошибка: Не заполнено"},
              },
              "номер");
  expect_rule(check_phone_number,
              {
                  {"+7 (900) 123-45-67", "79001234567"},
                  {"нет", ""},
                  {kMissing, "Ошибка: Не заполнено"},
              },
              "телефон");
  // The e-mail rule drops every white-space character, the no-break space included.
  expect_rule(clean_email,
              {
                  {"ivan @ mail .ru", "ivan@mail.ru"},
                  {"a\u00A0b@c.ru", "ab@c.ru"},
                  {kMissing, "Ошибка: Не заполнено"},
              },
              "e-mail");
}

// Each header is mapped to the set of rules it turns on. Pairs split across lines match nothing,
// and "E-mail" fails because the e-mail test is case-sensitive.
TEST(ColumnKindsTest, KeywordsAndOneLinePairsPickTheRules) {
  struct Case {
    std::string name;
    ColumnKinds expected;
  };
  // One expected set per case; `none` keeps every flag false.
  ColumnKinds fio, fio_date, date, snils, inn, series, number, series_number, code, phone, email,
      none;
  fio.fio = true;
  fio_date.fio = fio_date.date = true;
  date.date = true;
  snils.snils = true;
  inn.inn = true;
  series.passport_series = true;
  number.passport_number = true;
  series_number.passport_series = series_number.passport_number = true;
  code.passport_code = true;
  phone.phone = true;
  email.email = true;
  // Compares all nine flags field by field.
  const auto same = [](const ColumnKinds& a, const ColumnKinds& b) {
    return a.fio == b.fio && a.date == b.date && a.snils == b.snils && a.inn == b.inn &&
           a.passport_series == b.passport_series && a.passport_number == b.passport_number &&
           a.passport_code == b.passport_code && a.phone == b.phone && a.email == b.email;
  };
  const Case cases[] = {
      {"Фамилия Имя Отчество", fio},
      {"ФИО кандидата", fio_date},
      {"Наименование", none},
      {"Дата рождения", date},
      {"СНИЛС", snils},
      {"ИНН", inn},
      {"Серия паспорта", series},
      {"Паспорт (номер)", number},
      {"Серия и номер паспорта", series_number},
      {"Серия\nпаспорта", none},
      {"Код подразделения", code},
      {"Телефон", phone},
      {"e-mail", email},
      {"E-mail", none},
      {"Адрес электронной почты", email},
      {"Электронная\nпочта", none},
  };
  for (const Case& c : cases) EXPECT_TRUE(same(column_kinds(c.name), c.expected)) << c.name;
}

// One row is cleaned, then every rule runs over it. This shows rules stacking on one column,
// missing cells and a column no rule touches.
TEST(ColumnRulesTest, RunInOrderOverTheMatchingColumns) {
  DataTable table({"Фамилия Имя Отчество", "ФИО кандидата", "Серия и номер паспорта", "СНИЛС",
                   "Телефон", "Примечание"});
  table.add_row(0, {"  иВАНОВ   иван  ", "Иванов Иван", "4506 123456", std::nullopt, std::nullopt,
                    " как есть "});
  clean_table(table);
  apply_column_rules(table, {2024, 6, 15});
  EXPECT_EQ(table.cell(0, 0), "Иванов Иван");
  // "ФИО кандидата" takes the name rule and then the date rule, which cannot read a name.
  EXPECT_EQ(table.cell(0, 1), "Ошибка - Ошибка: Иванов Иван, проверьте  правильность даты");
  // The series rule finds 10 digits; the number rule then counts 11 in its text.
  EXPECT_EQ(table.cell(0, 2),
            "Ошибка: в номере паспорта должно быть 6 цифр - Ошибка: в серии паспорта должно быть "
            "4 цифры - 4506 123456");
  // A missing СНИЛС is merely not filled, but a missing telephone is an error.
  EXPECT_EQ(table.cell(0, 3), "Не заполнено");
  EXPECT_EQ(table.cell(0, 4), "Ошибка: Не заполнено");
  // "Примечание" takes no rule, so cleaning only trims it.
  EXPECT_EQ(table.cell(0, 5), "как есть");
}

}  // namespace
}  // namespace zorvik::listproc
