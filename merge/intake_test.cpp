/*
 * Table-driven tests of the intake conversions and the file-name helpers; each case streams its
 * input on failure so the failing row is named. The intake cases pin down the three date shapes,
 * the name-cell placeholder, the substring rule for date columns and the limits of the
 * typed-number parser. The file-name cases pin down character cleaning per mode, folder-name
 * rewriting, byte-length fitting and RunFiles numbering of repeated paths.
 */
#include "merge/intake.h"

#include <gtest/gtest.h>

#include "base/fs.h"
#include "merge/file_names.h"
#include "merge/merge_errors.h"

namespace zorvik::merge {
namespace {

TEST(IntakeTest, DateCellsBecomeDocumentDatesOrEmptyText) {
  // The slash and dashed rows pin down the eight-digit fallback: separators are ignored and the
  // digits are read as DDMMYYYY.
  const std::pair<const char*, const char*> cases[] = {
      {"2024-01-05 00:00:00", "05.01.2024"},  // a date cell as the reader gives it
      {"05.01.2024", "05.01.2024"},
      {"05/01/2024", "05.01.2024"},  // eight digits, separators ignored
      {"05012024", "05.01.2024"},
      {"5.1.2024", ""},    // six digits
      {"2024-01-05", ""},  // its digits read as day 20, month 24
      {"31.02.2024", ""},  // no such day
      {"29.02.2024", "29.02.2024"},
      {"2024-01-05 13:45:00.500000", ""},  // fractional seconds
      {" ", ""},
      {"", ""},
      {"в течение года", ""},
  };
  for (const auto& [cell, expected] : cases)
    EXPECT_EQ(create_other_doc_convert_date(cell), expected) << cell;
}

TEST(IntakeTest, NameCellsAndDateColumns) {
  EXPECT_EQ(clean_value(std::nullopt), "Не заполнено");
  EXPECT_EQ(clean_value(std::string("")), "Не заполнено");
  EXPECT_EQ(clean_value(std::string(" ")), "Не заполнено");
  // Only an exact single blank is replaced; two blanks stay as they are.
  EXPECT_EQ(clean_value(std::string("  ")), "  ");
  EXPECT_EQ(clean_value(std::string("Иванов")), "Иванов");

  EXPECT_TRUE(is_date_column(ColumnName("Дата_рождения")));
  EXPECT_TRUE(is_date_column(ColumnName("ДАТА выдачи")));
  EXPECT_TRUE(is_date_column(ColumnName("Датаначала")));
  // The match is a plain substring test, so any name containing those letters, not just the word,
  // counts as a date column.
  EXPECT_TRUE(is_date_column(ColumnName("Кандидата")));
  EXPECT_FALSE(is_date_column(ColumnName::of_value(ColumnName::Kind::Number, "2024")));
  EXPECT_FALSE(is_date_column(ColumnName("ФИО")));
}

TEST(IntakeTest, FolderColumnNumbers) {
  struct Case {
    const char* typed;
    std::vector<std::size_t> positions;
  };
  // Width 500 keeps every case in range; "4 15" and "4;15" merge into 415, position 414, and "00"
  // reads as 0, which is treated like 1.
  const Case cases[] = {
      {"4,15,8", {3, 14, 7}},
      {"4.15", {3, 14}},
      {"4 15", {414}},
      {"4;15", {414}},
      {"0", {0}},
      {"00", {0}},
      {"1", {0}},
      {"2,2", {1, 1}},
      {",,3,,", {2}},
  };
  for (const auto& c : cases) EXPECT_EQ(prepare_entry_str(c.typed, 500), c.positions) << c.typed;

  EXPECT_THROW(prepare_entry_str("", 5), NoMoreNumberColumn);
  EXPECT_THROW(prepare_entry_str("нет", 5), NoMoreNumberColumn);
  EXPECT_THROW(prepare_entry_str("1,2,3,4", 5), NoMoreNumberColumn);
  EXPECT_THROW(prepare_entry_str("6", 5), NotNumberColumn);
  // Twenty nines are clamped, not wrapped, so the value still lands past five columns.
  EXPECT_THROW(prepare_entry_str("99999999999999999999", 5), NotNumberColumn);
  // The last column is reachable: 5 of 5 columns gives position 4.
  EXPECT_EQ(prepare_entry_str("5", 5), std::vector<std::size_t>{4});
}

TEST(FileNamesTest, EachModeCleansItsOwnCharacters) {
  // The expected values show clean_file_name turning slash, colon and question mark into
  // underscores, while clean_folder_file_name turns a colon into a space and keeps a tab.
  EXPECT_EQ(clean_file_name("А/Б: В?"), "А_Б_ В_");
  EXPECT_EQ(clean_file_name("a\tb\nc<d>e\"f*g|h\\i"), "a_b_c_d_e_f_g_h_i");
  EXPECT_EQ(clean_folder_file_name("Справка А:Б"), "Справка А Б");
  EXPECT_EQ(clean_folder_file_name("a\tb"), "a\tb");
}

TEST(FileNamesTest, FolderNamesStayInsideTheResultFolder) {
  // The expected values show dot-only names and separators turned into underscores and surrounding
  // blanks trimmed. Device names such as CON or COM1 get a trailing underscore, while COM10 is
  // kept.
  const std::pair<const char*, const char*> cases[] = {
      {"ИС-21", "ИС-21"}, {"  ИС-21 ", "ИС-21"},   {"А/Б", "А_Б"},    {"..", "__"},
      {".", "_"},         {"...", "___"},          {"/etc", "_etc"},  {"C:\\Windows", "C__Windows"},
      {"CON", "CON_"},    {"nul.txt", "nul.txt_"}, {"COM1", "COM1_"}, {"COM10", "COM10"},
      {"  ", ""},         {"a..b", "a..b"},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(folder_name(value), expected) << value;
}

TEST(FileNamesTest, NamesFitTheFileSystemLimitAtCharacterBoundaries) {
  std::string long_name;
  // Each Ж is two UTF-8 bytes; an even fitted size shows the cut fell between letters, and the 5
  // is the length of ".docx".
  for (int i = 0; i < 200; ++i) long_name += "Ж";  // 400 bytes
  std::string fitted = fit_name(long_name, ".docx");
  EXPECT_LE(fitted.size() + 5, 255u);
  EXPECT_EQ(fitted.size() % 2, 0u);  // no half letter
  EXPECT_EQ(fit_name("Иванов", ".docx"), "Иванов");

  RunFiles files;
  // Claiming the same path again yields _1, then _2, placed before the extension.
  EXPECT_EQ(files.claim(path_from_utf8("/r/Объединенный файл от 10_00_00.docx")),
            path_from_utf8("/r/Объединенный файл от 10_00_00.docx"));
  EXPECT_EQ(files.claim(path_from_utf8("/r/Объединенный файл от 10_00_00.docx")),
            path_from_utf8("/r/Объединенный файл от 10_00_00_1.docx"));
  EXPECT_EQ(files.claim(path_from_utf8("/r/Объединенный файл от 10_00_00.docx")),
            path_from_utf8("/r/Объединенный файл от 10_00_00_2.docx"));
}

// A run's files are told apart by folder and name, whatever the spelling of the path.
TEST(FileNamesTest, RunFilesKnowAFileByItsPlaceNotItsSpelling) {
  RunFiles files;
  EXPECT_EQ(files.claim(path_from_utf8("/r/a/Иванов.docx")), path_from_utf8("/r/a/Иванов.docx"));
  EXPECT_EQ(files.claim(path_from_utf8("/r/b/Иванов.docx")), path_from_utf8("/r/b/Иванов.docx"));
  // This spelling normalizes to /r/a/Иванов.docx, which is already claimed, so it gets the _1 name
  // in folder a.
  EXPECT_EQ(files.claim(path_from_utf8("/r/b/./../a//Иванов.docx")),
            path_from_utf8("/r/a/Иванов_1.docx"));
  EXPECT_TRUE(files.written(path_from_utf8("/r/b/../a/Иванов_1.docx")));
  EXPECT_FALSE(files.written(path_from_utf8("/r/Иванов.docx")));
  EXPECT_FALSE(files.written(path_from_utf8("/r/c/Иванов.docx")));
  EXPECT_FALSE(files.written(path_from_utf8("/r/a/Иванов_2.docx")));
}

}  // namespace
}  // namespace zorvik::merge
