// Mixed alphabets, the per-column extracts, the column numbers, duplicates over several
// columns and the error cells.
#include <gtest/gtest.h>

#include <random>

#include "listproc/extracts.h"
#include "listproc/mixing.h"
#include "text/unicode.h"

namespace zorvik::listproc {
namespace {

const Cell kMissing = std::nullopt;

TEST(MixingTest, FindsWordsOfBothAlphabets) {
  // The text that sits between the source text and the per-word findings in every expected result.
  const std::string head = " найдено смешение русского и английского: ";
  struct Case {
    Cell in;
    Cell out;
  };
  // Hyphens, blanks and "@" end a word, so "Иванов-Petrov" stays unchanged, while "_" and digits
  // stay inside a word, as "abc_где" and "А123B" show. The findings of several words in one text
  // are joined by "; ".
  const Case cases[] = {
      {"Иванoв Иван", "Ошибка: в тексте Иванoв Иван" + head +
                          "Ошибка: в слове Иванoв найдены английские буквы: o"},
      {"Пpoс", "Ошибка: в тексте Пpoс" + head +
                   "Ошибка: в слове Пpoс найдены русские буквы: П,с и английские буквы: p;o"},
      {"abcд", "Ошибка: в тексте abcд" + head + "Ошибка: в слове abcд найдены русские буквы: д"},
      {"abc_где",
       "Ошибка: в тексте abc_где" + head +
           "Ошибка: в слове abc_где найдены русские буквы: г,д,е и английские буквы: a;b;c"},
      {"А123B", "Ошибка: в тексте А123B" + head +
                    "Ошибка: в слове А123B найдены русские буквы: А и английские буквы: B"},
      {"Cидоров и Пeтров", "Ошибка: в тексте Cидоров и Пeтров" + head +
                               "Ошибка: в слове Cидоров найдены английские буквы: C; "
                               "Ошибка: в слове Пeтров найдены английские буквы: e"},
      {"Иванов-Petrov", "Иванов-Petrov"},
      {"123", "123"},
      {"ivаn@mail.ru",
       "Ошибка: в тексте ivаn@mail.ru" + head + "Ошибка: в слове ivаn найдены русские буквы: а"},
      {kMissing, kMissing},
  };
  for (const Case& c : cases) EXPECT_EQ(find_mixing_alphabets(c.in), c.out) << c.in.value_or("-");
}

// The quick test that skips texts without both alphabets never skips one with a
// finding: random texts checked against the words cut one by one.
TEST(MixingTest, QuickPathMissesNoFinding) {
  // The pieces mix Latin, Cyrillic and other-script letters, digits, "_" and punctuation, so
  // random joins produce words both with and without mixed alphabets.
  const std::vector<std::string> pieces = {"o", "O", "z", "о", "Ж", "ё", " ", "-",  "_",   "1",
                                           "@", "[", "`", "{", "é", "ї", "€", "ab", "Иван"};
  // A fixed seed makes std::mt19937 produce the same 20000 texts on every run, so a failure can be
  // reproduced.
  std::mt19937 random(11);
  for (int n = 0; n < 20000; ++n) {
    std::string text;
    // Each text is made of 1 to 24 pieces.
    const std::size_t count = 1 + random() % 24;
    for (std::size_t k = 0; k < count; ++k) text += pieces[random() % pieces.size()];
    // Words are runs of letters, digits and "_"; the findings of the words joined.
    std::string findings, word;
    // The reference result runs check_mixing on each word and joins the findings with "; ".
    const auto end_word = [&] {
      if (auto finding = check_mixing(word)) findings += (findings.empty() ? "" : "; ") + *finding;
      word.clear();
    };
    for (std::size_t pos = 0; pos < text.size();) {
      const std::size_t start = pos;
      const char32_t cp = text::decode_utf8(text, pos);
      // The whole byte span of the decoded code point is copied, so multi-byte letters stay whole
      // inside the word.
      if (cp == '_' || text::is_letter(cp) || text::is_digit(cp))
        word += text.substr(start, pos - start);
      else
        end_word();
    }
    end_word();
    // A text without findings comes back unchanged; otherwise the result is the prefix, the source
    // text, kMixingMarker and the findings, separated by single blanks.
    const Cell expected =
        findings.empty()
            ? Cell(text)
            : Cell("Ошибка: в тексте " + text + " " + std::string(kMixingMarker) + " " + findings);
    // ASSERT stops the loop at the first mismatch instead of reporting thousands of them.
    ASSERT_EQ(find_mixing_alphabets(text), expected) << text;
  }
}

TEST(SheetNameTest, CutsReplacesAndFoldsCyrillicCase) {
  // The blank and both parentheses become "_"; the name is shorter than 20 characters, so nothing
  // is cut.
  EXPECT_EQ(sanitize_sheet_name("Группа (основная)", 20, false), "Группа__основная_");
  EXPECT_EQ(sanitize_sheet_name("Дата выдачи документа об образовании", 27, false),
            "Дата_выдачи_документа_об_об");
  // With controls on, tab and line feed become "_"; with controls off, as the next check shows,
  // they stay.
  EXPECT_EQ(sanitize_sheet_name("a\tb\nc", 20, true), "a_b_c");
  EXPECT_EQ(sanitize_sheet_name("a\tb", 20, false), "a\tb");
  SheetNames names;
  EXPECT_EQ(names.unique("Фамилия", 0), "Фамилия");
  // Case folding covers Cyrillic, so "ФАМИЛИЯ" counts as taken and gets the number as its suffix.
  EXPECT_EQ(names.unique("ФАМИЛИЯ", 3), "ФАМИЛИЯ_3");
}

// Иванов and 01.01.2000 each occur three times, Тверь twice, and Город is missing at positions 1
// and 3.
DataTable people() {
  DataTable table({"Фамилия", "Дата", "Город"});
  table.add_row(0, {"Петров", "01.01.2000", "Тверь"});
  table.add_row(1, {"Иванов", "01.01.2000", kMissing});
  table.add_row(2, {"Иванов", "02.02.2001", "Омск"});
  table.add_row(3, {"Иванов", "01.01.2000", kMissing});
  table.add_row(4, {"Абрамов", "03.03.2003", "Тверь"});
  return table;
}

TEST(ColumnDuplicatesTest, TakesEveryRepeatSortedWithMissingLast) {
  const std::vector<RowExtract> extracts = collect_column_duplicates(people());
  // Every column of people() has a repeat, so each column gets a sheet.
  ASSERT_EQ(extracts.size(), 3u);
  EXPECT_EQ(extracts[0].sheet, "Фамилия");
  EXPECT_EQ(extracts[0].number_column, "№ строки дубликата ");
  EXPECT_EQ(extracts[0].rows, (std::vector<std::size_t>{1, 2, 3}));
  EXPECT_EQ(extracts[1].rows, (std::vector<std::size_t>{0, 1, 3}));
  // "Тверь" twice and two missing cells; missing sorts after every text.
  EXPECT_EQ(extracts[2].rows, (std::vector<std::size_t>{0, 4, 1, 3}));

  DataTable unique({"Фамилия"});
  unique.add_row(0, {"а"});
  unique.add_row(1, {"б"});
  // No column has a repeated value, so no sheets are built.
  EXPECT_TRUE(collect_column_duplicates(unique).empty());
}

TEST(ColumnDuplicatesTest, SheetNamesAreCutAndMadeUnique) {
  DataTable table(
      {"Номер документа об образовании 1", "Номер документа об образовании 2", "ном:ер"});
  for (int i = 0; i < 2; ++i) table.add_row(i, {"x", "x", "x"});
  const std::vector<RowExtract> extracts = collect_column_duplicates(table);
  ASSERT_EQ(extracts.size(), 3u);
  // The name is cut to 20 characters with blanks replaced; the second column cuts to the same
  // text, so its position 1 becomes the suffix.
  EXPECT_EQ(extracts[0].sheet, "Номер_документа_об_о");
  EXPECT_EQ(extracts[1].sheet, "Номер_документа_об_о_1");
  // ":" is refused in sheet names.
  EXPECT_EQ(extracts[2].sheet, "ном_ер");
}

TEST(MixingRowsTest, TakesMarkedCellsAndRefusesAClashingColumn) {
  DataTable table({"ФИО"});
  // Only this cell carries the mixing marker, so only position 0 is taken.
  table.add_row(0, {find_mixing_alphabets("Иванoв")});
  table.add_row(1, {"Петров"});
  const std::vector<RowExtract> extracts = collect_mixing_rows(table);
  ASSERT_EQ(extracts.size(), 1u);
  EXPECT_EQ(extracts[0].number_column, "№ строки смешения ");
  EXPECT_EQ(extracts[0].rows, (std::vector<std::size_t>{0}));

  // A column named like the number column makes the call throw, because a sheet would be built.
  table.set_column("№ строки смешения ", {"1", "2"});
  EXPECT_THROW(collect_mixing_rows(table), DuplicateColumn);
}

TEST(EntryTest, ReadsColumnNumbersLikeTheUserMeantThem) {
  using Positions = std::vector<std::size_t>;
  // Commas and full stops end a piece; other characters are dropped without ending one, so "4; 15;
  // 8" reads as 4158, which is position 4157. 0 reads like 1, and empty pieces and letters give
  // nothing.
  const std::pair<std::string, Positions> cases[] = {
      {"4,15,8", {3, 14, 7}},
      {"4.15.8", {3, 14, 7}},
      {"4, 15, 8", {3, 14, 7}},
      {"4; 15; 8", {4157}},
      {"4 15 8", {4157}},
      {"0,2", {0, 1}},
      {"2,2,,", {1, 1}},
      {"", {}},
      {"а,б", {}},
  };
  for (const auto& [text, positions] : cases) EXPECT_EQ(prepare_entry_str(text), positions) << text;
  // A number past SIZE_MAX saturates, and subtracting one gives SIZE_MAX - 1.
  EXPECT_EQ(prepare_entry_str("99999999999999999999999").front(), SIZE_MAX - 1);
}

TEST(ManyColumnDuplicatesTest, GroupsByKeyWithSeparatorRows) {
  // Keys Фамилия and Дата give sheet "2" for the pair, then sheet "1" for Фамилия alone.
  const std::vector<SheetTable> sheets = collect_many_column_duplicates(people(), {0, 1});
  ASSERT_EQ(sheets.size(), 2u);
  EXPECT_EQ(sheets[0].sheet, "2");
  EXPECT_EQ(sheets[1].sheet, "1");
  const DataTable& two = sheets[0].table;
  ASSERT_EQ(two.column_count(), 5u);
  EXPECT_EQ(two.column_name(0).text(), "№ строки дубликата");
  EXPECT_EQ(two.column_name(1).text(), "ID_дубликата");
  // Rows 1 and 3 share Иванов and 01.01.2000, and a separator row follows them.
  ASSERT_EQ(two.row_count(), 3u);
  // Position 1 is source row 3; Город is not a key column here, so it stays missing.
  EXPECT_EQ(two.row(0),
            (std::vector<Cell>{"3", "Иванов_01.01.2000", "Иванов", "01.01.2000", kMissing}));
  EXPECT_EQ(two.row(1),
            (std::vector<Cell>{"5", "Иванов_01.01.2000", "Иванов", "01.01.2000", kMissing}));
  EXPECT_EQ(two.row(2), std::vector<Cell>(5, std::string()));
  EXPECT_EQ(sheets[0].numeric, (std::vector<bool>{true, false, false, false, false}));

  const DataTable& one = sheets[1].table;
  // Иванов three times, then a separator.
  ASSERT_EQ(one.row_count(), 4u);
  for (std::size_t r = 0; r < 3; ++r) EXPECT_EQ(one.cell(r, 1), "Иванов");
  EXPECT_EQ(one.cell(1, 0), "4");
  // A key column with missing values reads "nan", in the column and in the key.
  const std::vector<SheetTable> by_city = collect_many_column_duplicates(people(), {2, 0});
  ASSERT_EQ(by_city.size(), 2u);
  EXPECT_EQ(by_city[0].table.cell(0, 1), "nan_Иванов");
  EXPECT_EQ(by_city[0].table.cell(0, 4), "nan");
  // Groups come in order of first row, so Тверь (position 0) comes before nan (position 1), each
  // followed by a separator.
  EXPECT_EQ(by_city[1].table.row_count(), 2u + 1u + 2u + 1u);  // Тверь ×2, nan ×2

  DataTable clash = people();
  clash.set_column("ID_дубликата", {"1", "2", "3", "4", "5"});
  // The clash throws because a sheet for Фамилия would be built.
  EXPECT_THROW(collect_many_column_duplicates(clash, {0}), DuplicateColumn);
  std::vector<std::string> names;
  // Rows 1 and 3 agree on all three keys, so every prefix has a repeat, and three sheets come out
  // with the largest k first.
  for (const SheetTable& sheet : collect_many_column_duplicates(people(), {2, 1, 0}))
    names.push_back(sheet.sheet);
  EXPECT_EQ(names, (std::vector<std::string>{"3", "2", "1"}));
}

TEST(ErrorCellsTest, OneSheetPerColumnWithErrorsSkippingUnnamed) {
  DataTable table({"Дата выдачи документа об образовании", "Unnamed: 1",
                   "Дата выдачи документа об образовании (копия)", "СНИЛС"});
  // Only the two "Ошибка - " cells give sheets; "Не заполнено" in СНИЛС gives none, as the count
  // of two shows.
  table.add_row(0, {"Ошибка - x", "Ошибка", "01.01.2000", "Не заполнено"});
  table.add_row(1, {"01.01.2000", kMissing, "Ошибка - y", "Не заполнено"});
  const std::vector<SheetTable> sheets = collect_error_cells(table);
  ASSERT_EQ(sheets.size(), 2u);
  // Both date columns cut to the same 27 characters. The Unnamed column is not counted, so the
  // second date column is counted column 1 and gets "_1".
  EXPECT_EQ(sheets[0].sheet, "Дата_выдачи_документа_об_об");
  EXPECT_EQ(sheets[1].sheet, "Дата_выдачи_документа_об_об_1");
  EXPECT_EQ(sheets[1].table.column_name(0).text(), "№ строки с ошибкой в исходном файле");
  // The error at position 1 has source row number 3.
  EXPECT_EQ(sheets[1].table.row(0), (std::vector<Cell>{"3", "Ошибка - y"}));
}

TEST(ValueCountsTest, LargestFirstAndMissingNotCounted) {
  const DataTable table = people();  // the counts refer to its cells
  // Column 2 is Город: Тверь twice and Омск once; the two missing cells are not counted.
  const std::vector<ValueCount> counts = count_values(table, 2);
  ASSERT_EQ(counts.size(), 2u);
  EXPECT_EQ(counts[0].value, "Тверь");
  EXPECT_EQ(counts[0].count, 2u);
  EXPECT_EQ(counts[1].value, "Омск");
}

}  // namespace
}  // namespace zorvik::listproc
