// Filters about markup, URLs and JSON: escape, forceescape, striptags, xmlattr,
// urlencode, tojson, pprint.
//
// Escaping follows the limits: where the emit hook escapes printed values itself (a
// document), escaping here would show as "&amp;" in the result, so it leaves text as it
// is and the hook escapes it once.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "office/jinja/filter_support.h"
#include "office/jinja/unicode.h"

namespace zorvik::jinja::builtin {
namespace {

// Text escaped for markup, or as it is when the hook escapes.
std::string escaped(std::string_view s, Limits& limits) {
  return limits.hook_escapes ? std::string(s) : html_escape(s);
}

// The character an HTML character reference names ("amp", "#39", "#x27"), if known.
std::optional<char32_t> reference(std::string_view name) {
  // Numeric references are "#" with decimal digits or "#x"/"#X" with hex digits. At most 8 digits
  // are read, so even "#xFFFFFFFF" or "#99999999" fits in char32_t without wrapping.
  if (!name.empty() && name[0] == '#') {
    bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
    std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    char32_t c = 0;
    for (char d : digits) {
      int v = d >= '0' && d <= '9'          ? d - '0'
              : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10
              : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10
                                            : -1;
      if (v < 0) return std::nullopt;
      c = c * (hex ? 16 : 10) + static_cast<char32_t>(v);
    }
    // Zero, values past U+10FFFF and surrogates still count as a match but give U+FFFD, so the
    // reference is consumed. For example "#xD800" becomes U+FFFD.
    if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return U'\uFFFD';
    return c;
  }
  // Names are matched exactly and case-sensitively by a linear scan; an unknown name gives nullopt
  // and the "&" stays as text.
  static const std::pair<std::string_view, char32_t> kNamed[] = {
      {"amp", U'&'},     {"lt", U'<'},      {"gt", U'>'},       {"quot", U'"'},
      {"apos", U'\''},   {"nbsp", 0xA0},    {"laquo", 0xAB},    {"raquo", 0xBB},
      {"mdash", 0x2014}, {"ndash", 0x2013}, {"hellip", 0x2026}, {"copy", 0xA9},
      {"reg", 0xAE},     {"deg", 0xB0},     {"times", 0xD7},    {"euro", 0x20AC},
      {"bdquo", 0x201E}, {"ldquo", 0x201C}, {"rdquo", 0x201D},  {"laquo", 0xAB},
      {"lsquo", 0x2018}, {"rsquo", 0x2019}, {"sect", 0xA7},     {"numero", 0x2116}};
  for (const auto& [n, c] : kNamed) {
    if (n == name) return c;
  }
  return std::nullopt;
}

// Character references replaced by their characters.
std::string unescape(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] == '&') {
      std::size_t semicolon = s.find(';', i + 1);
      // Only a ";" at most 12 bytes after the "&" is tried, so a name is at most 11 bytes;
      // "&#x10FFFF;" (name of 8 bytes) and "&hellip;" both fit.
      if (semicolon != std::string_view::npos && semicolon - i <= 12) {
        if (auto c = reference(s.substr(i + 1, semicolon - i - 1))) {
          unicode::append(out, *c);
          i = semicolon + 1;
          continue;
        }
      }
    }
    // With no recognised reference, only the "&" byte is copied and the scan goes on from the next
    // byte.
    out.push_back(s[i++]);
  }
  return out;
}

// Percent-encoding of UTF-8: letters, digits and "_.-~" stay, and "/" unless `for_query`,
// where a space becomes "+".
std::string url_quote(std::string_view s, bool for_query) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Works byte by byte, so each byte of a multi-byte UTF-8 character is encoded on its own: "é"
  // (C3 A9) gives "%C3%A9".
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '_' || c == '.' || c == '-' || c == '~' || (c == '/' && !for_query);
    if (plain) {
      out.push_back(ch);
    } else if (c == ' ' && for_query) {
      out.push_back('+');
    } else {
      out.push_back('%');
      // High nibble first, then low nibble: "&" (0x26) gives "%26".
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

void append_json_string(std::string& out, std::string_view s) {
  static const char* hex = "0123456789abcdef";
  auto code = [&](char32_t c) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(hex[(c >> shift) & 15]);
  };
  out.push_back('"');
  for (std::size_t i = 0; i < s.size();) {
    char32_t c = unicode::next(s, i);
    switch (c) {
      case U'"':
        out += "\\\"";
        break;
      case U'\\':
        out += "\\\\";
        break;
      case U'\n':
        out += "\\n";
        break;
      case U'\r':
        out += "\\r";
        break;
      case U'\t':
        out += "\\t";
        break;
      case U'\b':
        out += "\\b";
        break;
      case U'\f':
        out += "\\f";
        break;
      default:
        // Markup characters are written as codes, so that the text is safe in markup.
        if (c < 0x20 || c > 0x7E || c == U'<' || c == U'>' || c == U'&' || c == U'\'') {
          if (c > 0xFFFF) {
            char32_t v = c - 0x10000;
            code(0xD800 + (v >> 10));
            code(0xDC00 + (v & 0x3FF));
          } else {
            code(c);
          }
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
}

// The entries of an object by key, as tojson and pprint write them.
std::vector<const std::pair<std::string, Value>*> sorted_entries(const Object& object) {
  std::vector<const std::pair<std::string, Value>*> entries;
  for (const auto& entry : object.entries()) entries.push_back(&entry);
  std::sort(entries.begin(), entries.end(),
            [](const auto* a, const auto* b) { return a->first < b->first; });
  return entries;
}

// JSON with sorted keys, as the language's tojson writes it; `indent` < 0 for one line.
void append_json(std::string& out, const Value& v, int indent, int level, Limits& limits) {
  // Writes a newline and `indent * at` spaces: with indent 2 at level 2 that is 4 spaces.
  auto newline = [&](int at) {
    out.push_back('\n');
    out.append(static_cast<std::size_t>(indent * at), ' ');
  };
  // The size limit is checked on entry to every nested value, so a deep or wide value stops early
  // instead of first being built whole.
  if (out.size() > limits.max_value_bytes) value_too_big(limits);
  switch (v.type()) {
    case Value::Type::None:
      out += "null";
      return;
    case Value::Type::Bool:
      out += v.as_bool() ? "true" : "false";
      return;
    case Value::Type::Int:
    case Value::Type::BigInt:
      append_text(out, v);
      return;
    case Value::Type::Float: {
      double d = v.as_float();
      out += std::isnan(d)   ? "NaN"
             : std::isinf(d) ? (d < 0 ? "-Infinity" : "Infinity")
                             : format_float(d);
      return;
    }
    case Value::Type::String:
      append_json_string(out, v.as_string());
      return;
    case Value::Type::List: {
      const List& list = v.as_list();
      out.push_back('[');
      for (std::size_t i = 0; i < list.size(); ++i) {
        // Without indent, items are joined by ", " on one line ("[1, 2]"); with indent 2 the
        // result is "[\n  1,\n  2\n]".
        if (i) out += indent >= 0 ? "," : ", ";
        if (indent >= 0) newline(level + 1);
        append_json(out, list[i], indent, level + 1, limits);
      }
      // An empty list stays "[]" even with an indent.
      if (indent >= 0 && !list.empty()) newline(level);
      out.push_back(']');
      return;
    }
    case Value::Type::Object: {
      const auto entries = sorted_entries(v.as_object());
      out.push_back('{');
      for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i) out += indent >= 0 ? "," : ", ";
        if (indent >= 0) newline(level + 1);
        append_json_string(out, entries[i]->first);
        out += ": ";
        append_json(out, entries[i]->second, indent, level + 1, limits);
      }
      if (indent >= 0 && !entries.empty()) newline(level);
      out.push_back('}');
      return;
    }
    default:
      // Every type not handled above fails.
      throw Failure(std::string("фильтр tojson: нельзя записать в JSON: ") + type_name(v));
  }
}

// The literal form with the keys of objects sorted, as pprint writes short values.
void append_sorted_repr(std::string& out, const Value& v, Limits& limits) {
  if (out.size() > limits.max_value_bytes) value_too_big(limits);
  if (v.is_list()) {
    out.push_back('[');
    bool first = true;
    for (const Value& item : v.as_list()) {
      if (!first) out += ", ";
      first = false;
      append_sorted_repr(out, item, limits);
    }
    out.push_back(']');
  } else if (v.is_object()) {
    const auto entries = sorted_entries(v.as_object());
    out.push_back('{');
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (i) out += ", ";
      // Keys are written with repr of a string Value, in the same form as other strings.
      out += repr(Value(entries[i]->first));
      out += ": ";
      append_sorted_repr(out, entries[i]->second, limits);
    }
    out.push_back('}');
  } else {
    out += repr(v);
  }
}

}  // namespace

Value f_escape(const Value& in, Args, Limits& limits) {
  // Markup is already escaped and undefined stays undefined, so neither is escaped again.
  if (in.is_markup() || in.is_undefined()) return in;
  // Returned as plain text, not markup, so the hook escapes it once when it is printed.
  if (limits.hook_escapes) return Value(text_of(in, limits));
  std::string text = html_escape(text_of(in, limits));
  charge_bytes(limits, text.size());
  return Value::markup(std::move(text));
}

Value f_forceescape(const Value& in, Args, Limits& limits) {
  // Unlike escape, markup is escaped again: "&amp;" becomes "&amp;amp;".
  if (limits.hook_escapes) return Value(text_of(in, limits));
  std::string text = html_escape(text_of(in, limits));
  charge_bytes(limits, text.size());
  return Value::markup(std::move(text));
}

// `s` without every span from `open` to the next `close` after it; an unclosed span stays.
std::string without_spans(const std::string& s, std::string_view open_mark,
                          std::string_view close_mark) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    // Each round copies the text up to the next open mark and skips on to the end of its close
    // mark: "a<b>c" with "<" and ">" gives "ac". With no close mark the rest is copied as it is,
    // so "a<b" stays whole.
    std::size_t open = s.find(open_mark, i);
    std::size_t close =
        open == std::string::npos ? open : s.find(close_mark, open + open_mark.size());
    if (close == std::string::npos) {
      out.append(s, i);
      break;
    }
    out.append(s, i, open - i);
    i = close + close_mark.size();
  }
  return out;
}

// Comments and tags removed, white space collapsed to single spaces, character
// references replaced by their characters.
Value f_striptags(const Value& in, Args, Limits& limits) {
  // Comments are removed first, so "<!-- a > b -->" goes away whole instead of being cut at the
  // ">" inside it.
  const std::string no_tags =
      without_spans(without_spans(text_of(in, limits), "<!--", "-->"), "<", ">");
  std::string words;
  for (std::size_t i = 0; i < no_tags.size();) {
    std::size_t from = i;
    char32_t c = unicode::next(no_tags, i);
    // A run of white space becomes one space, and leading white space is dropped because `words`
    // is still empty.
    if (unicode::is_space(c)) {
      if (!words.empty() && words.back() != ' ') words.push_back(' ');
    } else {
      words.append(no_tags, from, i - from);
    }
  }
  if (!words.empty() && words.back() == ' ') words.pop_back();
  // References are replaced last, so "&lt;b&gt;" becomes the text "<b>", which stays in the
  // result.
  return charged(unescape(words), limits);
}

Value f_xmlattr(const Value& in, Args args, Limits& limits) {
  if (!in.is_object()) throw Failure(std::string("фильтр xmlattr: не словарь, а ") + type_name(in));
  std::string out;
  // Attributes follow the object's own entry order, unsorted, unlike tojson.
  for (const auto& [key, value] : in.as_object().entries()) {
    // None and undefined values leave out the whole attribute, name included.
    if (value.is_none() || value.is_undefined()) continue;
    // Names are checked byte by byte; white space, "/", ">" and "=" make the filter fail.
    for (char c : key) {
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == '/' ||
          c == '>' || c == '=') {
        throw Failure("фильтр xmlattr: недопустимый символ в имени атрибута «" + key + "»");
      }
    }
    if (!out.empty()) out.push_back(' ');
    out += escaped(key, limits);
    out += "=\"";
    out += escaped(text_of(value, limits), limits);
    out += '"';
    if (out.size() > limits.max_value_bytes) value_too_big(limits);
  }
  // The first argument (default true) adds one leading space so the result can follow a tag name:
  // {"a": 1} gives ` a="1"`. Nothing is added when there are no attributes.
  if (arg_bool(args, 0, true) && !out.empty()) out.insert(0, " ");
  return charged(std::move(out), limits);
}

Value f_urlencode(const Value& in, Args, Limits& limits) {
  // A string is quoted in path mode, so "/" stays and a space becomes "%20".
  if (in.is_string()) return charged(url_quote(in.as_string(), false), limits);
  List pairs;
  if (in.is_object()) {
    // Object entries become two-item lists and go through the same loop as a list of pairs.
    for (const auto& [key, value] : in.as_object().entries())
      pairs.emplace_back(List{Value(key), value});
  } else if (in.is_list()) {
    pairs = in.as_list();
  } else {
    // Other values, such as numbers, are quoted through their text.
    return charged(url_quote(text_of(in, limits), false), limits);
  }
  // Each pair is charged as 3 items before any output is built.
  charge_items(limits, 3 * pairs.size());
  std::string out;
  for (const Value& pair : pairs) {
    if (!pair.is_list() || pair.as_list().size() != 2) {
      throw Failure("фильтр urlencode: нужны пары ключ — значение, а не " + short_repr(pair));
    }
    if (!out.empty()) out.push_back('&');
    // {"q": "a b", "x": "/"} gives "q=a+b&x=%2F".
    out += url_quote(text_of(pair.as_list()[0], limits), true);
    out.push_back('=');
    out += url_quote(text_of(pair.as_list()[1], limits), true);
    if (out.size() > limits.max_value_bytes) value_too_big(limits);
  }
  return charged(std::move(out), limits);
}

Value f_tojson(const Value& in, Args args, Limits& limits) {
  // The default -1 means one line; indents above 100 are capped at 100.
  std::int64_t indent = arg_int(args, 0, -1, "indent");
  if (indent > 100) indent = 100;
  std::string out;
  append_json(out, in, static_cast<int>(indent), 0, limits);
  charge_bytes(limits, out.size());
  // Markup only when the hook doesn't escape, because append_json_string already wrote "<", ">",
  // "&" and "'" as codes.
  return limits.hook_escapes ? Value(std::move(out)) : Value::markup(std::move(out));
}

Value f_pprint(const Value& in, Args, Limits& limits) {
  std::string out;
  append_sorted_repr(out, in, limits);
  return charged(std::move(out), limits);
}

}  // namespace zorvik::jinja::builtin
