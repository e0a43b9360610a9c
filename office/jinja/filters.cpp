// The table of built-in filters and how a filter is applied by name.
#include "office/jinja/filters.h"

#include "office/jinja/filter_support.h"

namespace zorvik::jinja {
namespace {

using namespace builtin;

// Parameters whose names start with "*" take positional arguments only: no keyword can
// name them.
constexpr FilterDef kFilters[] = {
    {"abs", {}, 0, f_abs},
    {"attr", {"name"}, 1, f_attr},
    {"batch", {"linecount", "fill_with"}, 1, f_batch},
    {"capitalize", {}, 0, f_capitalize},
    {"center", {"width"}, 0, f_center},
    {"count", {}, 0, f_length},
    {"d", {"default_value", "boolean"}, 0, f_default},
    {"default", {"default_value", "boolean"}, 0, f_default},
    {"dictsort", {"case_sensitive", "by", "reverse"}, 0, f_dictsort},
    {"e", {}, 0, f_escape},
    {"escape", {}, 0, f_escape},
    {"filesizeformat", {"binary"}, 0, f_filesizeformat},
    {"first", {}, 0, f_first},
    {"float", {"default"}, 0, f_float},
    {"forceescape", {}, 0, f_forceescape},
    {"format", {"*1", "*2", "*3", "*4", "*5", "*6", "*7", "**"}, 0, f_format, true},
    {"groupby", {"attribute", "default", "case_sensitive"}, 1, f_groupby},
    {"indent", {"width", "first", "blank"}, 0, f_indent},
    {"int", {"default", "base"}, 0, f_int},
    {"items", {}, 0, f_items},
    {"join", {"d", "attribute"}, 0, f_join},
    {"last", {}, 0, f_last},
    {"length", {}, 0, f_length},
    {"list", {}, 0, f_list},
    {"lower", {}, 0, f_lower},
    {"map", {"filter", "*1", "*2", "*3", "attribute", "default"}, 0, f_map},
    {"max", {"case_sensitive", "attribute"}, 0, f_max},
    {"min", {"case_sensitive", "attribute"}, 0, f_min},
    {"pprint", {}, 0, f_pprint},
    {"reject", {"test", "value"}, 0, f_reject},
    {"rejectattr", {"attribute", "test", "value"}, 1, f_rejectattr},
    {"replace", {"old", "new", "count"}, 2, f_replace},
    {"reverse", {}, 0, f_reverse},
    {"round", {"precision", "method"}, 0, f_round},
    {"safe", {}, 0, f_safe},
    {"select", {"test", "value"}, 0, f_select},
    {"selectattr", {"attribute", "test", "value"}, 1, f_selectattr},
    {"slice", {"slices", "fill_with"}, 1, f_slice},
    {"sort", {"reverse", "case_sensitive", "attribute"}, 0, f_sort},
    {"string", {}, 0, f_string},
    {"striptags", {}, 0, f_striptags},
    {"sum", {"attribute", "start"}, 0, f_sum},
    {"title", {}, 0, f_title},
    {"tojson", {"indent"}, 0, f_tojson},
    {"trim", {"chars"}, 0, f_trim},
    {"truncate", {"length", "killwords", "end", "leeway"}, 0, f_truncate},
    {"unique", {"case_sensitive", "attribute"}, 0, f_unique},
    {"upper", {}, 0, f_upper},
    {"urlencode", {}, 0, f_urlencode},
    {"wordcount", {}, 0, f_wordcount},
    {"wordwrap", {"width", "break_long_words", "wrapstring", "break_on_hyphens"}, 0, f_wordwrap},
    {"xmlattr", {"autospace"}, 0, f_xmlattr},
};

}  // namespace

// The reserve is only a lower bound, because each escaped character grows the output by three or
// four bytes. Bytes of multibyte UTF-8 characters never equal these five ASCII characters, so they
// pass through unchanged.
std::string html_escape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&#34;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

// A linear scan of kFilters. Aliases such as "d" and "default", or "count" and "length", are
// separate rows pointing at the same function, so either name is found.
const FilterDef* find_filter(std::string_view name) {
  for (const FilterDef& def : kFilters) {
    if (def.name == name) return &def;
  }
  return nullptr;
}

// Called at render time, where the parser's keyword matching never ran. Only the number of
// positional arguments is checked, against `required` and param_count(). For example, replace
// takes two or three, so a count of one or four throws Failure.
Value apply_filter(std::string_view name, const Value& input, const Value* const* args,
                   std::size_t count, Limits& limits) {
  const FilterDef* def = find_filter(name);
  if (!def) throw Failure("неизвестный фильтр «" + std::string(name) + "»");
  // param_count stops at the first empty slot, so a filter whose table row lists no parameters
  // accepts no arguments here.
  auto params = static_cast<std::size_t>(def->param_count());
  if (count > params || count < static_cast<std::size_t>(def->required)) {
    throw Failure("фильтру «" + std::string(name) + "» даны не те аргументы");
  }
  // Filters read their parameters by slot index, so the given pointers are copied into a
  // zero-filled array of kMaxFilterParams slots. Every parameter after the last given one reads as
  // null, which a filter treats as left out and answers with its fallback.
  const Value* all[kMaxFilterParams] = {};
  for (std::size_t i = 0; i < count; ++i) all[i] = args[i];
  return def->fn(input, all, limits);
}

}  // namespace zorvik::jinja
