// The methods of strings (Python's str). Positions and lengths count code points.
#include <algorithm>

#include "office/jinja/filter_support.h"
#include "office/jinja/methods.h"
#include "office/jinja/str_format.h"
#include "office/jinja/unicode.h"
#include "text/unicode.h"

namespace zorvik::jinja {
namespace {

// Ends every call of a name that no branch of string_method knows; the message names the method
// that was asked for.
[[noreturn]] void no_string_method(std::string_view name) {
  throw Failure("у строки нет метода «" + std::string(name) + "»");
}

// Refuses any argument that is not a string, naming the method and the type given; the returned
// reference points into `arg` and stays valid only while `arg` lives.
const std::string& text_arg(const Value& arg, std::string_view method) {
  if (!arg.is_string()) {
    throw Failure("«" + std::string(method) + "()» ждёт строку, а не " + type_name(arg));
  }
  return arg.as_string();
}

// A string method carried out by the filter of the same meaning.
Value through_filter(std::string_view filter, const Value& self, const CallArgs& args,
                     Limits& limits) {
  // Only the positional arguments reach the filter, each by address, in their order; unfilled
  // slots stay null.
  const Value* pointers[kMaxFilterParams] = {};
  for (std::size_t i = 0; i < args.positional.size() && i < kMaxFilterParams; ++i) {
    pointers[i] = &args.positional[i];
  }
  return apply_filter(filter, self, pointers, args.positional.size(), limits);
}

// The part of a string between a call's start and end arguments, as Python reads them
// (counted from the end when negative, then kept within the string; a start past the end
// stays there): in code points, and in bytes where it lies within the string.
struct Span {
  std::int64_t from = 0, to = 0;
  std::string_view text;  // the bytes of [from, to), empty when from > to
};

// Byte offset reached after skipping `k` code points from the start of `s`; it stops at the end of
// `s` when `k` is larger, so an offset past the end gives s.size().
std::size_t offset_of(std::string_view s, std::int64_t k) {
  std::size_t i = 0;
  for (; k > 0 && i < s.size(); --k) unicode::next(s, i);
  return i;
}

// Example: for "héllo" (5 code points, 6 bytes), start -3 and no end give from 2 and to 5, so text
// is the 3 bytes "llo". Absent arguments default to 0 and the length.
Span span_of(const std::string& s, const Value* start, const Value* end, std::string_view method,
             Limits& limits) {
  charge_scan(limits, s.size());
  const auto n = static_cast<std::int64_t>(unicode::length(s));
  Span span;
  span.from = int_arg(start, 0, method);
  span.to = int_arg(end, n, method);
  if (span.to > n) span.to = n;
  // A negative end counts back from the length and stops at 0; an end past the length was already
  // cut to it above, so `to` ends within [0, n].
  if (span.to < 0) span.to = std::max<std::int64_t>(span.to + n, 0);
  // `from` is only raised from below, never cut at n, so a start past the end keeps `from > to`
  // and leaves text empty; the helpers below test `to - from` for that case.
  if (span.from < 0) span.from = std::max<std::int64_t>(span.from + n, 0);
  if (span.from < span.to) {
    const std::size_t from = offset_of(s, span.from);
    // The end is counted from the start's byte offset rather than from 0, so the string is walked
    // once, not twice.
    const std::size_t to = from + offset_of(std::string_view(s).substr(from), span.to - span.from);
    span.text = std::string_view(s).substr(from, to - from);
  }
  return span;
}

// Length in code points as a signed number, so that it can be compared with span positions and
// subtracted from them.
auto length_of(std::string_view s) {
  return static_cast<std::int64_t>(unicode::length(s));
}

// str.find and str.rfind: the position of `part` within the span, or -1.
std::int64_t find_in(const Span& span, const std::string& part, bool from_end) {
  // A part longer than the span cannot occur in it. This also returns -1 for an empty part when
  // the start lies past the end, as in "abc".find("", 5).
  if (span.to - span.from < length_of(part)) return -1;
  if (part.empty()) return from_end ? span.to : span.from;
  const std::size_t at = from_end ? span.text.rfind(part) : span.text.find(part);
  if (at == std::string_view::npos) return -1;
  // The byte offset of the match is turned back into code points by counting those before it in
  // the span. Example: "é-x".find("x") matches at byte 3, which is position 2.
  return span.from + length_of(span.text.substr(0, at));
}

std::int64_t count_in(const Span& span, const std::string& part) {
  if (span.to - span.from < length_of(part)) return 0;
  // An empty part matches before each code point and once at the end, so "abc".count("") is 4.
  if (part.empty()) return span.to - span.from + 1;
  std::int64_t count = 0;
  // Matches do not overlap: each search resumes after the end of the last match, so
  // "aaaa".count("aa") is 2.
  for (std::size_t at = span.text.find(part); at != std::string_view::npos;
       at = span.text.find(part, at + part.size())) {
    ++count;
  }
  return count;
}

// str.startswith and str.endswith: `parts` is a string or a list of strings.
bool matches_end(const Span& span, const Value& parts, bool at_end, std::string_view method) {
  auto one = [&](const Value& part) {
    const std::string& text = text_arg(part, method);
    // The part must fit within the span's code points; with a start past the end, even an empty
    // part fails, as in "abc".startswith("", 5).
    if (span.to - length_of(text) < span.from) return false;
    return at_end ? span.text.ends_with(text) : span.text.starts_with(text);
  };
  // A list is tested part by part until one matches; each of its items must be a string, or
  // text_arg fails.
  if (!parts.is_list()) return one(parts);
  return std::any_of(parts.as_list().begin(), parts.as_list().end(), one);
}

std::int64_t max_splits(const Value* arg, std::string_view method) {
  const std::int64_t n = int_arg(arg, -1, method);
  // An absent or negative maxsplit means no limit; INT64_MAX stands for it, and the countdowns
  // below never reach zero from there.
  return n < 0 ? INT64_MAX : n;
}

const std::string* separator_of(const Value* arg, std::string_view method) {
  // Null means "split at white space": the separator was left out or given as None.
  if (!arg || arg->is_none()) return nullptr;
  const std::string& separator = text_arg(*arg, method);
  // An empty separator would match at every position, so it is refused.
  if (separator.empty()) throw Failure("«" + std::string(method) + "()»: пустой разделитель");
  return &separator;
}

// str.split and str.rsplit: at a separator, or at runs of white space (then no piece is
// empty); at most `limit` times, counted from the end for rsplit.
Value split(const std::string& s, const CallArgs& args, bool from_end, Limits& limits) {
  const std::string_view method = from_end ? "rsplit" : "split";
  BoundArgs a = bind_args(args, method, {"sep", "maxsplit"}, 0, true);
  const std::string* separator = separator_of(a[0], method);
  std::int64_t limit = max_splits(a[1], method);
  // The pieces together are no longer than the string; each piece is charged as an item.
  charge_bytes(limits, s.size());
  std::vector<std::string_view> pieces;
  auto add = [&](std::string_view piece) {
    charge_items(limits, pieces.size() + 1, 1);
    pieces.push_back(piece);
  };
  const std::string_view text(s);
  if (separator) {
    std::size_t end = s.size(), at = 0;
    for (; limit > 0; --limit) {
      // From the end, rfind starts at end - size so a found separator lies wholly before `end`.
      // Example: "a,b,c".rsplit(",", 1) finds byte 3, adds "c", and the rest "a,b" comes last; the
      // final reversal gives ["a,b", "c"].
      const std::size_t found =
          from_end ? (end < separator->size() ? std::string_view::npos
                                              : text.rfind(*separator, end - separator->size()))
                   : text.find(*separator, at);
      if (found == std::string_view::npos) break;
      if (from_end) {
        add(text.substr(found + separator->size(), end - found - separator->size()));
        end = found;
      } else {
        add(text.substr(at, found - at));
        at = found + separator->size();
      }
    }
    // Whatever is left after the last split is always a piece, even when empty: "a,".split(",")
    // gives ["a", ""]. From the end `at` stays 0, so the head is taken.
    add(text.substr(at, end - at));
  } else {
    // By code point, with the offsets of their starts.
    std::vector<std::size_t> bounds = builtin::boundaries_of(s, limits);
    // `bounds` holds one more offset than there are code points, its last being the end of `s`, so
    // piece(i, n) reaches the end of the text.
    std::vector<bool> space(bounds.size() - 1);
    for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
      std::size_t i = bounds[k];
      space[k] = unicode::is_space(unicode::next(s, i));
    }
    const std::size_t n = space.size();
    auto piece = [&](std::size_t from, std::size_t to) {
      add(text.substr(bounds[from], bounds[to] - bounds[from]));
    };
    if (!from_end) {
      std::size_t i = 0;
      while (true) {
        while (i < n && space[i]) ++i;
        if (i == n) break;
        // The test comes before the decrement, so the piece after `limit` splits is the rest as it
        // stands. Example: " a b ".split(maxsplit=1) gives ["a", "b "].
        if (limit-- == 0) {
          piece(i, n);  // the rest as it is, white space at its end included
          break;
        }
        std::size_t j = i;
        while (j < n && !space[j]) ++j;
        piece(i, j);
        i = j;
      }
    } else {
      std::size_t i = n;
      while (true) {
        while (i > 0 && space[i - 1]) --i;
        if (i == 0) break;
        // Mirror of the loop above: white space at the end is skipped first, and what is left
        // before the last split keeps its leading white space.
        if (limit-- == 0) {
          piece(0, i);
          break;
        }
        std::size_t j = i;
        while (j > 0 && !space[j - 1]) --j;
        piece(j, i);
        i = j;
      }
    }
  }
  // Pieces found from the end were added last first.
  if (from_end) std::reverse(pieces.begin(), pieces.end());
  List out;
  out.reserve(pieces.size());
  for (std::string_view piece : pieces) out.emplace_back(piece);
  return Value(std::move(out));
}

Value partition(const std::string& s, const CallArgs& args, bool from_end, Limits& limits) {
  const std::string_view method = from_end ? "rpartition" : "partition";
  BoundArgs a = bind_args(args, method, {"sep"}, 1);
  const std::string& separator = *separator_of(a[0], method);
  charge_bytes(limits, s.size());
  // Charged up front: the result is always a list of three strings together no longer than `s`
  // plus the separator.
  charge_items(limits, 3);
  const std::size_t at = from_end ? s.rfind(separator) : s.find(separator);
  if (at == std::string::npos) {
    // When the separator is missing, the whole string goes last for rpartition and first for
    // partition, with the other two pieces empty.
    return from_end ? Value(List{Value(""), Value(""), Value(s)})
                    : Value(List{Value(s), Value(""), Value("")});
  }
  return Value(
      List{Value(s.substr(0, at)), Value(separator), Value(s.substr(at + separator.size()))});
}

// str.center, ljust and rjust: `s` padded with a fill character to `width` characters.
Value padded(const std::string& s, std::string_view method, const CallArgs& args, Limits& limits) {
  BoundArgs a = bind_args(args, method, {"width", "fillchar"}, 1);
  const std::int64_t width = int_arg(a[0], 0, method);
  std::string fill = " ";
  if (a[1]) {
    fill = text_arg(*a[1], method);
    // The fill must be exactly one code point, though it may take several bytes; justified repeats
    // it as a whole.
    if (unicode::length(fill) != 1) {
      throw Failure("«" + std::string(method) + "()»: символ заполнения должен быть один");
    }
  }
  return Value(justified(s, width, fill,
                         method == "ljust"   ? Justify::Left
                         : method == "rjust" ? Justify::Right
                                             : Justify::Center,
                         limits));
}

Value zfill(const std::string& s, const CallArgs& args, Limits& limits) {
  BoundArgs a = bind_args(args, "zfill", {"width"}, 1);
  const std::int64_t width = int_arg(a[0], 0, "zfill");
  charge_scan(limits, s.size());
  const std::int64_t n = length_of(s);
  // A width that does not exceed the length in code points returns the string unchanged, so
  // negative widths do too.
  if (width <= n) return Value(s);
  const auto zeros = static_cast<std::size_t>(width - n);
  charge_bytes(limits, s.size() + zeros);
  // A leading sign stays in front of the zeros: "-42".zfill(5) gives "-0042", with 2 zeros
  // inserted after byte 0.
  const std::size_t sign = !s.empty() && (s[0] == '+' || s[0] == '-') ? 1 : 0;
  std::string out = s;
  out.insert(sign, zeros, '0');
  return Value(std::move(out));
}

Value join(const std::string& separator, const CallArgs& args, Limits& limits) {
  BoundArgs a = bind_args(args, "join", {"iterable"}, 1);
  // Numbers, None and macros are refused here, before anything is charged or any item is read.
  if (a[0]->is_none() || a[0]->is_number() || a[0]->is_macro()) {
    throw Failure(std::string("«join()»: ") + type_name(*a[0]) + " не последовательность");
  }
  const List items = builtin::items_of(*a[0], "join", limits);
  std::string out;
  GrowingText text(out, limits);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!items[i].is_string()) {
      throw Failure("«join()»: элемент " + std::to_string(i) + " — " + type_name(items[i]) +
                    ", а не строка");
    }
    // The separator goes only between items, never before the first one.
    if (i) text.append(separator);
    text.append(items[i].as_string());
  }
  return Value(std::move(out));
}

Value expand_tabs(const std::string& s, const CallArgs& args, Limits& limits) {
  BoundArgs a = bind_args(args, "expandtabs", {"tabsize"}, 0, true);
  const std::int64_t size = int_arg(a[0], 8, "expandtabs");
  std::string out;
  GrowingText text(out, limits);
  // Column in code points since the last line break or carriage return; it decides how far each
  // tab reaches.
  std::int64_t column = 0;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t from = i;
    const char32_t c = unicode::next(s, i);
    if (c == U'\t') {
      // A tab size of zero or less drops each tab. Otherwise a tab pads to the next multiple:
      // "ab\tc" with size 4 takes 2 spaces at column 2.
      if (size > 0) {
        const std::int64_t spaces = size - column % size;
        text.charge(static_cast<std::size_t>(spaces));
        out.append(static_cast<std::size_t>(spaces), ' ');
        column += spaces;
      }
    } else {
      text.append(std::string_view(s).substr(from, i - from));
      column = c == U'\n' || c == U'\r' ? 0 : column + 1;
    }
  }
  return Value(std::move(out));
}

// The str.is…() tests: `every` character passes, and, for the case tests, the string has
// a cased character.
template <typename Test>
bool every(const std::string& s, Test test) {
  // An empty string passes no test here; isascii, which holds for the empty string, checks that
  // case itself.
  if (s.empty()) return false;
  for (std::size_t i = 0; i < s.size();) {
    if (!test(unicode::next(s, i))) return false;
  }
  return true;
}

std::optional<bool> character_test(const std::string& s, std::string_view name) {
  if (name == "isdigit") return every(s, unicode::is_digit);
  if (name == "isdecimal") return every(s, text::is_digit);
  if (name == "isnumeric") return every(s, unicode::is_numeric);
  if (name == "isalpha") return every(s, text::is_letter);
  if (name == "isalnum") {
    return every(s, [](char32_t c) { return text::is_letter(c) || unicode::is_numeric(c); });
  }
  if (name == "isspace") return every(s, unicode::is_space);
  if (name == "isascii") return s.empty() || every(s, [](char32_t c) { return c < 0x80; });
  if (name == "isidentifier") {
    std::size_t i = 0;
    // The first code point must be able to start an identifier; each later one must be able to
    // continue it.
    return !s.empty() && unicode::is_identifier_start(unicode::next(s, i)) &&
           (i == s.size() || every(s.substr(i), unicode::is_identifier_part));
  }
  if (name == "isupper" || name == "islower") {
    const bool upper = name == "isupper";
    bool cased = false;
    for (std::size_t i = 0; i < s.size();) {
      const char32_t c = unicode::next(s, i);
      // Any title-case character, or one of the opposite case, fails at once; characters with no
      // case, such as digits, neither fail nor count.
      if (unicode::is_title(c) || (upper ? unicode::is_lower(c) : unicode::is_upper(c))) {
        return false;
      }
      // At least one cased character of the tested kind is needed: "123" is neither upper nor
      // lower.
      cased = cased || (upper ? unicode::is_upper(c) : unicode::is_lower(c));
    }
    return cased;
  }
  if (name == "istitle") {
    // Every run of cased characters starts with its only upper-case (or title-case) one.
    bool cased = false, after_cased = false;
    for (std::size_t i = 0; i < s.size();) {
      const char32_t c = unicode::next(s, i);
      // An upper- or title-case character may only begin a run; "HEllo" fails at its "E".
      if (unicode::is_upper(c) || unicode::is_title(c)) {
        if (after_cased) return false;
        after_cased = cased = true;
      } else if (unicode::is_lower(c)) {
        // A lower-case character may only follow a cased one; "hello" fails at its first letter.
        if (!after_cased) return false;
        after_cased = cased = true;
      } else {
        after_cased = false;
      }
    }
    return cased;
  }
  // No test of that name; string_method then goes on to no_string_method.
  return std::nullopt;
}

}  // namespace

std::string justified(const std::string& s, std::int64_t width, const std::string& fill,
                      Justify where, Limits& limits) {
  charge_scan(limits, s.size());
  const std::int64_t n = length_of(s);
  // Widths up to the length return `s` as it is.
  if (width <= n) return s;
  const std::int64_t margin = width - n;
  charge_bytes(limits, s.size() + static_cast<std::size_t>(margin) * fill.size());
  // The extra column of an odd margin goes left only when the width is odd too. Example: "ab" to
  // width 5 has margin 3 and gets 2 fills on the left; "a" to width 4 has margin 3 and gets 1.
  std::int64_t left = margin / 2 + (margin & width & 1);
  if (where == Justify::Left) left = 0;
  if (where == Justify::Right) left = margin;
  std::string out;
  out.reserve(s.size() + static_cast<std::size_t>(margin) * fill.size());
  for (std::int64_t i = 0; i < left; ++i) out += fill;
  out += s;
  for (std::int64_t i = left; i < margin; ++i) out += fill;
  return out;
}

Value string_method(const Value& self, std::string_view name, const CallArgs& args,
                    Limits& limits) {
  // `self` must hold a string; each branch below picks the method by name and checks its arguments
  // through bind_args.
  const std::string& s = self.as_string();
  if (name == "upper" || name == "lower" || name == "capitalize") {
    // Binding with no parameters refuses any argument before the filter runs.
    bind_args(args, name, {}, 0);
    return through_filter(name, self, args, limits);
  }
  if (name == "replace") {
    bind_args(args, name, {"old", "new", "count"}, 2);
    return through_filter("replace", self, args, limits);
  }
  if (name == "title" || name == "swapcase" || name == "casefold") {
    bind_args(args, name, {}, 0);
    // Charged before mapping, from the byte size, so the budget is checked before any text is
    // built.
    charge_bytes(limits, 3 * s.size());  // a full case mapping at most triples a text
    return Value(name == "title"      ? unicode::title_case(s)
                 : name == "swapcase" ? unicode::swap_case(s)
                                      : unicode::case_fold(s));
  }
  if (name == "strip" || name == "lstrip" || name == "rstrip") {
    BoundArgs a = bind_args(args, name, {"chars"}, 0);
    // Null chars when they are left out or given as None. Stripping happens on the left unless the
    // call is rstrip, and on the right unless it is lstrip.
    const std::string* chars = a[0] && !a[0]->is_none() ? &text_arg(*a[0], name) : nullptr;
    charge_scan(limits, s.size());
    return charged(std::string(unicode::strip(s, chars, name != "rstrip", name != "lstrip")),
                   limits);
  }
  if (name == "find" || name == "rfind" || name == "index" || name == "rindex") {
    BoundArgs a = bind_args(args, name, {"sub", "start", "end"}, 1);
    const std::int64_t at =
        find_in(span_of(s, a[1], a[2], name, limits), text_arg(*a[0], name), name[0] == 'r');
    // Only index and rindex raise on a miss; find and rfind return -1.
    if (at < 0 && (name == "index" || name == "rindex")) {
      throw Failure("«" + std::string(name) + "()»: подстрока " + short_repr(*a[0]) +
                    " не найдена");
    }
    return Value(at);
  }
  if (name == "count") {
    BoundArgs a = bind_args(args, name, {"sub", "start", "end"}, 1);
    return Value(count_in(span_of(s, a[1], a[2], name, limits), text_arg(*a[0], name)));
  }
  if (name == "startswith" || name == "endswith") {
    BoundArgs a = bind_args(args, name, {"prefix", "start", "end"}, 1);
    return Value(
        matches_end(span_of(s, a[1], a[2], name, limits), *a[0], name == "endswith", name));
  }
  if (name == "removeprefix" || name == "removesuffix") {
    BoundArgs a = bind_args(args, name, {"fix"}, 1);
    const std::string& part = text_arg(*a[0], name);
    std::string_view rest(s);
    // The comparison is bytewise, and only the end that matches the method's name is removed, at
    // most once.
    if (name == "removeprefix" && rest.starts_with(part)) rest.remove_prefix(part.size());
    if (name == "removesuffix" && rest.ends_with(part)) rest.remove_suffix(part.size());
    return charged(std::string(rest), limits);
  }
  if (name == "split" || name == "rsplit") return split(s, args, name == "rsplit", limits);
  if (name == "splitlines") {
    BoundArgs a = bind_args(args, name, {"keepends"}, 0, true);
    // Line ends are kept only when keepends is given and truthy.
    const std::vector<std::string_view> lines = unicode::lines(s, a[0] && truthy(*a[0]));
    charge_bytes(limits, s.size());
    charge_items(limits, lines.size());
    List out;
    out.reserve(lines.size());
    for (std::string_view line : lines) out.emplace_back(line);
    return Value(std::move(out));
  }
  if (name == "partition" || name == "rpartition") {
    return partition(s, args, name == "rpartition", limits);
  }
  if (name == "center" || name == "ljust" || name == "rjust") {
    return padded(s, name, args, limits);
  }
  if (name == "zfill") return zfill(s, args, limits);
  if (name == "join") return join(s, args, limits);
  if (name == "expandtabs") return expand_tabs(s, args, limits);
  if (name == "format") return str_format(s, args, limits);
  if (name == "format_map") {
    BoundArgs a = bind_args(args, name, {"mapping"}, 1);
    if (!a[0]->is_object()) {
      throw Failure(std::string("«format_map()» ждёт словарь, а не ") + type_name(*a[0]));
    }
    CallArgs named;
    // The mapping's entries become named arguments in their order, so "{name}" reads the key
    // "name"; positional fields have nothing to draw on.
    for (const auto& [key, value] : a[0]->as_object().entries()) {
      named.names.push_back(key);
      named.named.push_back(value);
    }
    return str_format(s, named, limits);
  }
  // The tests run before their arguments are bound, so an unknown name goes on to the error below
  // without binding anything.
  if (std::optional<bool> result = character_test(s, name)) {
    bind_args(args, name, {}, 0);
    charge_scan(limits, s.size());
    return Value(*result);
  }
  // Throws, so no value need follow.
  no_string_method(name);
}

}  // namespace zorvik::jinja
