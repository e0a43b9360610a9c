// Where in a document a template fault lies, told in the user's words:
// "основной текст, строка 3: {{ Дата рождения }}".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "office/docx/docx_template.h"
#include "office/jinja/template.h"

namespace zorvik::docx {

// The part as the user knows it: "основной текст", "верхний колонтитул", …; the part
// name itself for parts without a name of their own.
std::string part_label(std::string_view part);

// "<part>, строка <paragraph>: <tag>", or in a table "<part>, таблица <t>, строка <row>,
// ячейка <cell>: <tag>"; without the line or the tag where they are not known (paragraph
// 0, empty tag). A long tag is shortened, and its line breaks show as blanks.
std::string format_place(std::string_view part, const TextPlace& at, std::string_view tag);

// The first 60 characters of `text`, and "…" when there are more.
std::string shorten(std::string_view text);

// The place of a fault the template language found at `position` of a part's prepared
// `source`, whose tags stand where `tags` says: the tag there (or the last one before it)
// as the user wrote it and its paragraph, and, for an unknown name, "неизвестный фильтр
// «x»" (or тег, проверка).
std::string place_in(std::string_view source, const std::vector<TagPlace>& tags,
                     std::string_view part, jinja::Position position,
                     const std::string& unknown_name = {});
inline std::string place_in(const PreparedPart& prepared, std::string_view part,
                            jinja::Position position, const std::string& unknown_name = {}) {
  return place_in(prepared.source, prepared.tags, part, position, unknown_name);
}

}  // namespace zorvik::docx
