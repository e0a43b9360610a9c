// What the built-in filters share: reading their arguments, iterating their input,
// reading an attribute path of an item; and the filter functions themselves, which the
// table in filters.cpp names. Filters of text live in filters_text.cpp, of numbers in
// filters_numbers.cpp, of sequences in filters_lists.cpp, of markup, URLs and JSON in
// filters_markup.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "office/jinja/filters.h"

namespace zorvik::jinja::builtin {

using Args = const Value* const*;

// The text of a value (to_text), charged as a new string.
std::string text_of(const Value& v, Limits& limits);
// Argument i as text, a truth value or an integer; the fallback when it was left out.
std::string arg_text(Args args, int i, std::string_view fallback, Limits& limits);
bool arg_bool(Args args, int i, bool fallback);
std::int64_t arg_int(Args args, int i, std::int64_t fallback, const char* what);

// The characters of a string, one string each.
List chars_of(const std::string& s);
// What iterating over a value gives: list items, string characters, object keys; nothing
// for undefined; charged as a new list. Other values cannot be iterated: Failure naming
// `filter`.
List items_of(const Value& v, const char* filter, Limits& limits);
// The byte offsets of a string's characters and its end (unicode::boundaries), charged as
// a new value before they are formed.
std::vector<std::size_t> boundaries_of(std::string_view s, Limits& limits);
// The value at a dotted path ("адрес.город", "0"), or undefined.
Value at_path(const Value& v, std::string_view path);
// The sort key of an item: its attribute if one is named, lowered unless case matters.
Value sort_key(const Value& item, const Value* attribute, bool case_sensitive, Limits& limits);
// compare(), failing for values without an order.
int order(const Value& a, const Value& b);
// `s` without white space at either end.
std::string_view strip_spaces(std::string_view s);
// A number read from text as float() reads it, or nothing.
std::optional<double> parse_float(std::string_view text);

#define ZORVIK_FILTER(name) Value name(const Value& in, Args args, Limits& limits)
// filters_text.cpp
ZORVIK_FILTER(f_default);
ZORVIK_FILTER(f_upper);
ZORVIK_FILTER(f_lower);
ZORVIK_FILTER(f_capitalize);
ZORVIK_FILTER(f_title);
ZORVIK_FILTER(f_trim);
ZORVIK_FILTER(f_replace);
ZORVIK_FILTER(f_string);
ZORVIK_FILTER(f_truncate);
ZORVIK_FILTER(f_wordcount);
ZORVIK_FILTER(f_safe);
ZORVIK_FILTER(f_center);
ZORVIK_FILTER(f_indent);
ZORVIK_FILTER(f_wordwrap);
ZORVIK_FILTER(f_format);
// filters_numbers.cpp
ZORVIK_FILTER(f_int);
ZORVIK_FILTER(f_float);
ZORVIK_FILTER(f_round);
ZORVIK_FILTER(f_abs);
ZORVIK_FILTER(f_filesizeformat);
// filters_lists.cpp
ZORVIK_FILTER(f_length);
ZORVIK_FILTER(f_join);
ZORVIK_FILTER(f_first);
ZORVIK_FILTER(f_last);
ZORVIK_FILTER(f_sort);
ZORVIK_FILTER(f_reverse);
ZORVIK_FILTER(f_list);
ZORVIK_FILTER(f_sum);
ZORVIK_FILTER(f_min);
ZORVIK_FILTER(f_max);
ZORVIK_FILTER(f_unique);
ZORVIK_FILTER(f_map);
ZORVIK_FILTER(f_select);
ZORVIK_FILTER(f_reject);
ZORVIK_FILTER(f_selectattr);
ZORVIK_FILTER(f_rejectattr);
ZORVIK_FILTER(f_batch);
ZORVIK_FILTER(f_slice);
ZORVIK_FILTER(f_items);
ZORVIK_FILTER(f_attr);
ZORVIK_FILTER(f_dictsort);
ZORVIK_FILTER(f_groupby);
// filters_markup.cpp
ZORVIK_FILTER(f_escape);
ZORVIK_FILTER(f_forceescape);
ZORVIK_FILTER(f_striptags);
ZORVIK_FILTER(f_xmlattr);
ZORVIK_FILTER(f_urlencode);
ZORVIK_FILTER(f_tojson);
ZORVIK_FILTER(f_pprint);
#undef ZORVIK_FILTER

}  // namespace zorvik::jinja::builtin
