#include "declension/decl_table.h"

#include <optional>

#include "base/fs.h"
#include "office/xlsx/xlsx_writer.h"
#include "text/unicode.h"

namespace zorvik::declension {

const std::array<std::string_view, kStudentColumnCount> kStudentColumns = {"Родительный_падеж",
                                                                           "Дательный_падеж",
                                                                           "Винительный_падеж",
                                                                           "Творительный_падеж",
                                                                           "Предложный_падеж",
                                                                           "ФИ",
                                                                           "ИФ",
                                                                           "ФИ_пробел",
                                                                           "ИФ_пробел",
                                                                           "ФИ_род_падеж",
                                                                           "ФИ_род_падеж_пробел",
                                                                           "ИФ_род_падеж",
                                                                           "ИФ_род_падеж_пробел",
                                                                           "ФИ_дат_падеж",
                                                                           "ФИ_дат_падеж_пробел",
                                                                           "ИФ_дат_падеж",
                                                                           "ИФ_дат_падеж_пробел",
                                                                           "ФИ_вин_падеж",
                                                                           "ФИ_вин_падеж_пробел",
                                                                           "ИФ_вин_падеж",
                                                                           "ИФ_вин_падеж_пробел",
                                                                           "ФИ_твор_падеж",
                                                                           "ФИ_твор_падеж_пробел",
                                                                           "ИФ_твор_падеж",
                                                                           "ИФ_твор_падеж_пробел",
                                                                           "ФИ_пред_падеж",
                                                                           "ФИ_пред_падеж_пробел",
                                                                           "ИФ_пред_падеж",
                                                                           "ИФ_пред_падеж_пробел",
                                                                           "Фамилия_род",
                                                                           "Имя_род",
                                                                           "Отчество_род",
                                                                           "Фамилия_дат",
                                                                           "Имя_дат",
                                                                           "Отчество_дат",
                                                                           "Фамилия_вин",
                                                                           "Имя_вин",
                                                                           "Отчество_вин",
                                                                           "Фамилия_твор",
                                                                           "Имя_твор",
                                                                           "Отчество_твор",
                                                                           "Фамилия_пред",
                                                                           "Имя_пред",
                                                                           "Отчество_пред"};

const std::array<std::string_view, kNamedColumnCount> kNamedColumnSuffixes = [] {
  std::array<std::string_view, kNamedColumnCount> suffixes;
  for (std::size_t i = 0; i < kNamedColumnCount; ++i) suffixes[i] = kStudentColumns[i];
  return suffixes;
}();

namespace {

constexpr std::string_view kSurnameFirst = "ФИ";
constexpr std::string_view kInitialsFirst = "ИФ";
constexpr std::string_view kTogether = "без пробела";
constexpr std::string_view kSpaced = "пробел";

const ColumnName kFio("ФИО");
const ColumnName kLastName("Фамилия");
const ColumnName kFirstName("Имя");
const ColumnName kMiddleName("Отчество");

// Fills out[0..29): cases, nominative initials, case initials.
template <typename Out>
void fill_named_columns(std::string_view full_name, const CaseForms& cases, Out& out) {
  out[0] = cases[0], out[1] = cases[1], out[2] = cases[2], out[3] = cases[3], out[4] = cases[4];
  // The nominative group runs ФИ, ИФ, ФИ_пробел, ИФ_пробел ...
  out[5] = create_initials(full_name, kSurnameFirst, kTogether);
  out[6] = create_initials(full_name, kInitialsFirst, kTogether);
  out[7] = create_initials(full_name, kSurnameFirst, kSpaced);
  out[8] = create_initials(full_name, kInitialsFirst, kSpaced);
  // ... while each case group runs ФИ, ФИ_пробел, ИФ, ИФ_пробел.
  for (std::size_t c = 0; c < kCaseCount; ++c) {
    const std::size_t at = 9 + 4 * c;
    out[at] = create_initials(cases[c], kSurnameFirst, kTogether);
    out[at + 1] = create_initials(cases[c], kSurnameFirst, kSpaced);
    out[at + 2] = create_initials(cases[c], kInitialsFirst, kTogether);
    out[at + 3] = create_initials(cases[c], kInitialsFirst, kSpaced);
  }
}

std::string name_set(const std::vector<std::string>& names) {
  std::string out = "{";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += "'" + names[i] + "'";
  }
  return out + "}";
}

std::string cleaned(const Cell& cell, bool collapse) {
  if (!cell) return std::string();
  return collapse ? text::collapse_white_space(*cell) : std::string(text::trim(*cell));
}

struct StudentDeclension {
  std::size_t fio_position = 0;
  std::array<std::vector<Cell>, kStudentColumnCount> columns;
};

// Steps up to the computation of the 44 columns; the name columns are normalised in place.
StudentDeclension derive_student_declension(DataTable& table) {
  const bool has_fio = table.has_column(kFio);
  const bool has_parts =
      table.has_column(kLastName) && table.has_column(kFirstName) && table.has_column(kMiddleName);
  if (has_fio && has_parts) throw Error("FIOTogether", std::string(kFioTogetherMessage));
  if (has_fio) {
    table.map_column(kFio, [](const Cell& cell) -> Cell { return cleaned(cell, true); });
    const auto& fio = table.column(kFio);
    std::array<std::vector<Cell>, 3> parts;
    for (const Cell& cell : fio)
      for (int p = 0; p < 3; ++p) parts[p].push_back(split_fio(*cell, p));
    table.set_column(kLastName, std::move(parts[0]));
    table.set_column(kFirstName, std::move(parts[1]));
    table.set_column(kMiddleName, std::move(parts[2]));
  } else {
    if (!has_parts) throw Error("NotFIOPart", std::string(kNotFioPartMessage));
    for (const ColumnName* name : {&kLastName, &kFirstName, &kMiddleName})
      table.map_column(*name, [](const Cell& cell) -> Cell { return cleaned(cell, false); });
    std::vector<Cell> fio;
    fio.reserve(table.row_count());
    for (std::size_t r = 0; r < table.row_count(); ++r) {
      std::string name(*table.cell(r, kLastName));
      name.append(" ").append(*table.cell(r, kFirstName)).append(" ");
      name.append(*table.cell(r, kMiddleName));
      fio.push_back(std::move(name));
    }
    table.set_column(kFio, std::move(fio));
  }
  table.map_column(kFio, [](const Cell& cell) -> Cell { return cleaned(cell, false); });

  StudentDeclension result;
  result.fio_position = table.column_index(kFio);
  for (auto& column : result.columns) column.reserve(table.row_count());
  for (const Cell& cell : table.column(kFio)) {
    auto row = student_columns_of(*cell);
    for (std::size_t i = 0; i < kStudentColumnCount; ++i)
      result.columns[i].emplace_back(std::move(row[i]));
  }
  return result;
}

void insert_student_declension(DataTable& table, StudentDeclension&& declension) {
  std::vector<std::string> clashes;
  for (std::string_view name : kStudentColumns)
    if (table.has_column(ColumnName(name))) clashes.emplace_back(name);
  if (!clashes.empty())
    throw Error(
        "DeclensionColumnClash",
        "В таблице уже есть колонки с названиями колонок склонения ФИО: " + name_set(clashes) +
            ".\nПереименуйте или удалите эти колонки и запустите обработку снова.");
  for (std::size_t i = 0; i < kStudentColumnCount; ++i)
    table.insert_column(declension.fio_position + 1 + i, ColumnName(kStudentColumns[i]),
                        std::move(declension.columns[i]));
}

}  // namespace

std::array<std::string, kStudentColumnCount> student_columns_of(std::string_view full_name) {
  std::array<std::string, kStudentColumnCount> out;
  const CaseForms cases = decl_on_all_cases(full_name);
  fill_named_columns(full_name, cases, out);
  static constexpr std::string_view kParts[] = {"lastname", "firstname", "patronymic"};
  for (std::size_t c = 0; c < kCaseCount; ++c)
    for (std::size_t p = 0; p < 3; ++p)
      out[kNamedColumnCount + 3 * c + p] = extract_case_part_fio(cases[c], kParts[p]);
  return out;
}

std::array<std::string, kNamedColumnCount> named_columns_of(std::string_view full_name) {
  std::array<std::string, kNamedColumnCount> out;
  fill_named_columns(full_name, decl_on_all_cases(full_name), out);
  return out;
}

void decline_student_table(DataTable& table) {
  insert_student_declension(table, derive_student_declension(table));
}

bool declension_fio_by_case(DataTable& table, const std::filesystem::path& result_folder,
                            Reporter& reporter) {
  try {
    StudentDeclension declension = derive_student_declension(table);

    // The check workbook holds "ФИО" and the 44 columns before they join the table.
    DataTable check({kFio}, {table.column(kFio)}, table.labels());
    for (std::size_t i = 0; i < kStudentColumnCount; ++i)
      check.insert_column(1 + i, ColumnName(kStudentColumns[i]), declension.columns[i]);
    try {
      write_check_workbook(result_folder / path_from_utf8(kStudentsCheckWorkbook), check,
                           check.columns());
    } catch (const FileSystemError& e) {
      if (e.failure() != FsFailure::PathNotFound) throw;
      reporter.message(MessageKind::Error, kMessageTitle, kPathNotFoundMessage);
      return false;
    }

    insert_student_declension(table, std::move(declension));
    return true;
  } catch (const FileSystemError&) {
    throw;
  } catch (const Error& e) {
    const std::string& kind = e.kind();
    if (kind != "FIOTogether" && kind != "NotFIOPart" && kind != "DeclensionColumnClash") throw;
    reporter.message(MessageKind::Error, kMessageTitle, e.what());
    return false;
  }
}

DataTable& declension_lst_fio_columns_by_case(DataTable& table,
                                              const std::vector<ColumnName>& columns) {
  for (const ColumnName& column : columns) {
    table.map_column(column, [](const Cell& cell) -> Cell { return cleaned(cell, false); });
    std::array<std::vector<Cell>, kNamedColumnCount> derived;
    for (auto& cells : derived) cells.reserve(table.row_count());
    for (const Cell& cell : table.column(column)) {
      auto row = named_columns_of(*cell);
      for (std::size_t i = 0; i < kNamedColumnCount; ++i)
        derived[i].emplace_back(std::move(row[i]));
    }
    for (std::size_t i = 0; i < kNamedColumnCount; ++i)
      table.set_column(ColumnName(column.text() + "_" + std::string(kNamedColumnSuffixes[i])),
                       std::move(derived[i]));
  }
  return table;
}

void write_check_workbook(const std::filesystem::path& path, const DataTable& table,
                          const std::vector<ColumnName>& columns) {
  xlsx::WorkbookWriter book({.constant_memory = true});
  xlsx::SheetWriter& sheet = book.add_sheet("Sheet");
  std::vector<std::size_t> indexes;
  for (std::size_t c = 0; c < columns.size(); ++c) {
    indexes.push_back(table.column_index(columns[c]));
    sheet.write_text(0, static_cast<std::uint32_t>(c), columns[c].text());
  }
  for (std::size_t r = 0; r < table.row_count(); ++r)
    for (std::size_t c = 0; c < indexes.size(); ++c)
      if (const Cell& cell = table.cell(r, indexes[c]))
        sheet.write_text(static_cast<std::uint32_t>(r + 1), static_cast<std::uint32_t>(c), *cell);
  sheet.fit_columns();
  book.save(path);
}

}  // namespace zorvik::declension
