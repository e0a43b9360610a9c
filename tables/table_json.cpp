/*
 * Streams a DataTable as compact JSON through one reused string, written out whenever it passes
 * about a megabyte and once more at the end.
 */
#include "tables/table_json.h"

#include <charconv>
#include <string>
#include <vector>

#include "text/json.h"

namespace zorvik {

bool write_table_json(const DataTable& table, std::FILE* out) {
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  std::string text;
  text.reserve(kChunk + 4096);
  bool ok = true;
  // After a failed write, ok stays false and later chunks are skipped by the short-circuit, but
  // the buffer is still cleared so it stops growing.
  auto flush = [&] {
    ok = ok && std::fwrite(text.data(), 1, text.size(), out) == text.size();
    text.clear();
  };
  text += "{\"columns\":[";
  for (std::size_t column = 0; column < table.column_count(); ++column) {
    if (column) text.push_back(',');
    text::append_json_string(text, table.column_name(column).text());
  }
  text += "],\"rows\":[";
  // Column pointers are fetched once, so the row loop indexes cells directly.
  std::vector<const Column*> columns;
  for (std::size_t column = 0; column < table.column_count(); ++column)
    columns.push_back(&table.column_at(column));
  for (std::size_t row = 0; row < table.row_count(); ++row) {
    text += row ? ",{\"label\":" : "{\"label\":";
    char label[24];
    // to_chars writes the label's decimal digits with no locale and no allocation.
    text.append(label, std::to_chars(label, label + sizeof label, table.label(row)).ptr);
    text += ",\"cells\":[";
    for (std::size_t column = 0; column < columns.size(); ++column) {
      if (column) text.push_back(',');
      const Cell& cell = (*columns[column])[row];
      if (cell) {
        text::append_json_string(text, *cell);
      } else {
        text += "null";
      }
    }
    text += "]}";
    // Flushing only between rows keeps each row whole; a row bigger than a chunk only makes the
    // buffer grow past its reservation.
    if (text.size() >= kChunk) flush();
  }
  text += "]}\n";
  flush();
  // fflush also pushes out the stream's own buffer, so a failure there returns false too.
  return ok && std::fflush(out) == 0;
}

}  // namespace zorvik
