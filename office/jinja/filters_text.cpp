/*
 * Implements the text filters of the template language. Each filter takes the filtered value, its
 * argument slots and the render limits, converts the input with text_of and returns a new Value.
 * Arguments are read by position from Args: an absent slot is null, and arg_int, arg_bool and
 * arg_text supply defaults. Results are built either through charged or through a GrowingText over
 * the output string, both tied to the limits, and charge_bytes is called before larger buffers are
 * built. wordwrap splits each input line into chunks with chunks_of and fills output lines from
 * them greedily in wrap_line.
 */
#include <algorithm>

#include "office/jinja/filter_support.h"
#include "office/jinja/format.h"
#include "office/jinja/methods.h"
#include "office/jinja/unicode.h"

namespace zorvik::jinja::builtin {

// The default (args[0], or the empty string when it is absent) replaces an undefined input. When
// the second argument is true, it also replaces any falsy input such as 0 or "". Any other input
// comes back as it is.
Value f_default(const Value& in, Args args, Limits& limits) {
  bool use_default = in.is_undefined() || (arg_bool(args, 1, false) && !truthy(in));
  if (!use_default) return in;
  return args[0] ? *args[0] : Value("");
}

Value f_upper(const Value& in, Args, Limits& limits) {
  return charged(unicode::to_upper(text_of(in, limits)), limits);
}

Value f_lower(const Value& in, Args, Limits& limits) {
  return charged(unicode::to_lower(text_of(in, limits)), limits);
}

// The first character in upper case, the rest in lower case.
std::string capitalized(std::string_view s) {
  if (s.empty()) return {};
  std::size_t i = 0;
  // Advances i past the whole first code point, so the split falls between complete UTF-8
  // sequences rather than after the first byte.
  unicode::next(s, i);
  return unicode::to_upper(s.substr(0, i)) + unicode::to_lower(s.substr(i));
}

Value f_capitalize(const Value& in, Args, Limits& limits) {
  return charged(unicode::capitalize(text_of(in, limits)), limits);
}

// Every word capitalized; words are separated by white space, "-", "(", "{", "[", "<".
Value f_title(const Value& in, Args, Limits& limits) {
  std::string s = text_of(in, limits);
  std::string out;
  std::size_t word = std::string::npos;
  // flush capitalizes the pending word from its start up to end and then clears it. Separators are
  // copied through unchanged, so "ab-cd (ef" becomes "Ab-Cd (Ef".
  auto flush = [&](std::size_t end) {
    if (word != std::string::npos) out += capitalized(std::string_view(s).substr(word, end - word));
    word = std::string::npos;
  };
  for (std::size_t i = 0; i < s.size();) {
    std::size_t from = i;
    char32_t c = unicode::next(s, i);
    bool separator =
        unicode::is_space(c) || c == U'-' || c == U'(' || c == U'{' || c == U'[' || c == U'<';
    if (separator) {
      flush(from);
      out.append(s, from, i - from);
    } else if (word == std::string::npos) {
      word = from;
    }
  }
  // Closes a word that runs to the end of the text.
  flush(s.size());
  return charged(std::move(out), limits);
}

Value f_trim(const Value& in, Args args, Limits& limits) {
  std::string s = text_of(in, limits);
  std::string chars;
  // The characters to strip are read only when the argument is given and is not None; otherwise
  // strip gets a null pointer and the choice is left to it.
  if (args[0] && !args[0]->is_none()) chars = text_of(*args[0], limits);
  return Value(std::string(
      unicode::strip(s, args[0] && !args[0]->is_none() ? &chars : nullptr, true, true)));
}

Value f_replace(const Value& in, Args args, Limits& limits) {
  std::string s = text_of(in, limits);
  std::string old = text_of(*args[0], limits);
  std::string replacement = text_of(*args[1], limits);
  // A negative or absent count replaces every occurrence; allowed() checks the count before each
  // replacement.
  std::int64_t count = args[2] ? arg_int(args, 2, -1, "count") : -1;
  std::string out;
  GrowingText text(out, limits);
  std::int64_t done = 0;
  auto allowed = [&] { return count < 0 || done < count; };
  // An empty pattern matches before each code point and once at the end. If s is "ab", so its
  // boundaries are 0, 1 and 2, replacing with "-" gives "-a-b-", and a count of 2 gives "-a-b".
  if (old.empty()) {
    auto bounds = boundaries_of(s, limits);
    for (std::size_t k = 0; k < bounds.size(); ++k) {
      if (allowed()) {
        text.append(replacement);
        ++done;
      }
      if (k + 1 < bounds.size()) {
        text.append(std::string_view(s).substr(bounds[k], bounds[k + 1] - bounds[k]));
      }
    }
    return Value(std::move(out));
  }
  // Searching resumes after each match, so matches never overlap: "aaa" with "aa" replaced by "b"
  // gives "ba".
  std::size_t at = 0;
  while (allowed()) {
    std::size_t found = s.find(old, at);
    if (found == std::string::npos) break;
    text.append(std::string_view(s).substr(at, found - at));
    text.append(replacement);
    at = found + old.size();
    ++done;
  }
  text.append(std::string_view(s).substr(at));
  return Value(std::move(out));
}

Value f_string(const Value& in, Args, Limits& limits) {
  return Value(text_of(in, limits));
}

Value f_truncate(const Value& in, Args args, Limits& limits) {
  std::string s = text_of(in, limits);
  std::int64_t length = arg_int(args, 0, 255, "length");
  bool killwords = arg_bool(args, 1, false);
  std::string end = arg_text(args, 2, "...", limits);
  std::int64_t leeway = arg_int(args, 3, 5, "leeway");
  auto end_length = static_cast<std::int64_t>(unicode::length(end));
  // The end text must fit within length, so length - end_length below is never negative.
  if (length < end_length) {
    throw Failure("фильтр truncate: длина " + std::to_string(length) + " меньше длины окончания " +
                  std::to_string(end_length));
  }
  if (leeway < 0) throw Failure("фильтр truncate: leeway не может быть отрицательным");
  auto bounds = boundaries_of(s, limits);
  auto n = static_cast<std::int64_t>(bounds.size()) - 1;
  // Leeway lets text of up to length + leeway code points through untouched. With the defaults,
  // 260 code points stay whole and 261 are cut.
  if (n <= length + leeway) return Value(std::move(s));
  // Here n exceeds length, so the boundary at length - end_length exists. The head keeps that many
  // code points, leaving room for the end text.
  std::string head = s.substr(0, bounds[static_cast<std::size_t>(length - end_length)]);
  // Without killwords the head is cut back to its last ASCII space. For example, "Hello world foo"
  // with length 10 and leeway 0 gives head "Hello w" and then "Hello...". A head with no space is
  // kept whole.
  if (!killwords) {
    auto space = head.rfind(' ');
    if (space != std::string::npos) head.resize(space);
  }
  return charged(head + end, limits);
}

Value f_wordcount(const Value& in, Args, Limits& limits) {
  std::string s = text_of(in, limits);
  std::int64_t words = 0;
  bool inside = false;
  // Counts the starts of runs of word characters, so "a-b c" has three words.
  for (std::size_t i = 0; i < s.size();) {
    bool word = unicode::is_word(unicode::next(s, i));
    if (word && !inside) ++words;
    inside = word;
  }
  return Value(words);
}

// Marks its input as markup when printed values are not escaped by a document; in a
// document the hook still escapes it, so that no value can inject markup.
Value f_safe(const Value& in, Args, Limits& limits) {
  // Non-strings and values already marked as markup are returned unchanged. Only a plain string is
  // copied into a new markup value, with its bytes charged first.
  if (limits.hook_escapes || !in.is_string() || in.is_markup()) return in;
  charge_bytes(limits, in.as_string().size());
  return Value::markup(in.as_string());
}

Value f_center(const Value& in, Args args, Limits& limits) {
  return Value(
      justified(text_of(in, limits), arg_int(args, 0, 80, "width"), " ", Justify::Center, limits));
}

namespace {

// Also true for an empty string.
bool all_space(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    if (!unicode::is_space(unicode::next(s, i))) return false;
  }
  return true;
}

// ASCII digits count as word characters but not as letters, so a hyphen next to a digit never
// splits a hyphenated word.
bool is_letter(char32_t c) {
  return unicode::is_word(c) && !(c >= U'0' && c <= U'9');
}

// A character that may stand before a dash between words: a word character or one of
// !"'&.,?
bool is_word_punct(char32_t c) {
  return unicode::is_word(c) || c == U'!' || c == U'"' || c == U'\'' || c == U'&' || c == U'.' ||
         c == U',' || c == U'?';
}

// The chunks a line wraps at: runs of white space and words. With `hyphens`, a word also
// ends after a hyphen inside a hyphenated word ("машино-" "тракторная") and before a dash
// of two or more hyphens between words, which is a chunk of its own.
std::vector<std::string> chunks_of(std::string_view line, bool hyphens) {
  std::vector<char32_t> c;
  std::vector<std::size_t> at;  // byte offset of each code point, and the end
  for (std::size_t i = 0; i < line.size();) {
    at.push_back(i);
    c.push_back(unicode::next(line, i));
  }
  // The extra end offset lets at[i] close the last chunk.
  at.push_back(line.size());
  const std::size_t n = c.size();
  // get returns 0 past the end and letter rejects negative positions, so the look-ahead and
  // look-behind below need no bounds checks of their own.
  auto get = [&](std::size_t k) -> char32_t { return k < n ? c[k] : 0; };
  auto letter = [&](std::ptrdiff_t k) {
    return k >= 0 && is_letter(get(static_cast<std::size_t>(k)));
  };
  // A dash of two or more hyphens at k, followed by a word character.
  auto dash_at = [&](std::size_t k) {
    std::size_t e = k;
    while (get(e) == U'-') ++e;
    return e - k >= 2 && e < n && unicode::is_word(c[e]);
  };
  // The hyphen at k ends a part of a hyphenated word.
  auto hyphen_at = [&](std::size_t k) {
    auto q = static_cast<std::ptrdiff_t>(k);
    // Before the hyphen stand two letters, or one letter preceded by another hyphen; after it
    // stand two letters, or one letter followed by a hyphen and a letter. So "x-y-zz" splits only
    // at its second hyphen, giving "x-y-" and "zz".
    bool before = (letter(q - 2) && letter(q - 1)) ||
                  (letter(q - 3) && q >= 2 && c[k - 2] == U'-' && letter(q - 1));
    bool after = letter(q + 1) && (letter(q + 2) || (get(k + 2) == U'-' && letter(q + 3)));
    return before && after;
  };
  std::vector<std::string> chunks;
  std::size_t i = 0;
  while (i < n) {
    std::size_t start = i;
    if (unicode::is_space(c[i])) {
      while (i < n && unicode::is_space(c[i])) ++i;
    } else if (hyphens && i > 0 && is_word_punct(c[i - 1]) && dash_at(i)) {
      while (get(i) == U'-') ++i;
    } else if (!hyphens) {
      while (i < n && !unicode::is_space(c[i])) ++i;
    } else {
      // The first code point is always taken, so a word chunk is never empty and the loop always
      // advances.
      ++i;
      while (i < n && !unicode::is_space(c[i])) {
        // A splitting hyphen stays at the end of the chunk it closes, while a dash is left to
        // start the next chunk.
        if (c[i] == U'-' && hyphen_at(i)) {
          ++i;
          break;
        }
        if (is_word_punct(c[i - 1]) && dash_at(i)) break;
        ++i;
      }
    }
    chunks.emplace_back(line.substr(at[start], at[i] - at[start]));
  }
  return chunks;
}

std::size_t length_of(const std::string& s) {
  return unicode::length(s);
}

// The first `n` code points of `s`.
std::string head(const std::string& s, std::size_t n) {
  auto bounds = unicode::boundaries(s);
  // An n past the end takes the whole string.
  return s.substr(0, bounds[std::min(n, bounds.size() - 1)]);
}

// One line wrapped to `width`, as the language's text wrapper wraps it (white space
// dropped at the ends of wrapped lines, long words broken when allowed); `lines` starts
// empty.
void wrap_line(std::string_view line, std::size_t width, bool break_long, bool hyphens,
               std::vector<std::string>& lines) {
  std::vector<std::string> chunks = chunks_of(line, hyphens);
  // Reversed so that the next chunk is at the back, where pop_back takes it.
  std::reverse(chunks.begin(), chunks.end());
  while (!chunks.empty()) {
    std::vector<std::string> current;
    std::size_t length = 0;
    // White space at the start of every wrapped line except the first is dropped; this test is why
    // lines must start empty.
    if (!lines.empty() && all_space(chunks.back())) chunks.pop_back();
    while (!chunks.empty()) {
      std::size_t n = length_of(chunks.back());
      // Chunks are added greedily while the line, counted in code points, stays within width.
      if (length + n > width) break;
      current.push_back(std::move(chunks.back()));
      chunks.pop_back();
      length += n;
    }
    // Only a chunk longer than a whole line is broken or placed specially; a shorter one waits for
    // the next line.
    if (!chunks.empty() && length_of(chunks.back()) > width) {
      // A width of 0 would give space_left 0 and break off nothing, so at least one code point is
      // taken each time.
      std::size_t space_left = width < 1 ? 1 : width - length;
      if (break_long) {
        std::string& chunk = chunks.back();
        std::size_t end = space_left;
        // With hyphens, the break moves back to just after the last hyphen within the first
        // space_left code points, provided a non-hyphen comes before it. For example, "a-bcdefgh"
        // at width 5 gives "a-" and leaves "bcdefgh".
        if (hyphens && length_of(chunk) > space_left) {
          auto bounds = unicode::boundaries(chunk);
          std::string prefix = chunk.substr(0, bounds[space_left]);
          auto hyphen = prefix.rfind('-');
          if (hyphen != std::string::npos && hyphen > 0 && prefix.find_first_not_of('-') < hyphen) {
            // hyphen is a byte offset, so it is turned into a code point count that head can cut
            // at.
            end = unicode::length(std::string_view(prefix).substr(0, hyphen)) + 1;
          }
        }
        current.push_back(head(chunk, end));
        // Erasing by the byte size of the piece taken leaves the rest of the chunk for the next
        // line.
        chunk.erase(0, current.back().size());
      } else if (current.empty()) {
        current.push_back(std::move(chunks.back()));
        chunks.pop_back();
      }
    }
    // Trailing white space is dropped from each line, and a line left empty is not added.
    if (!current.empty() && all_space(current.back())) current.pop_back();
    if (!current.empty()) {
      std::string joined;
      for (const std::string& c : current) joined += c;
      lines.push_back(std::move(joined));
    }
  }
}

}  // namespace

Value f_indent(const Value& in, Args args, Limits& limits) {
  std::string indention;
  if (args[0] && args[0]->is_string()) {
    indention = args[0]->as_string();
  } else {
    std::int64_t width = arg_int(args, 0, 4, "width");
    // A negative width gives no indent, and the indent's bytes are charged before it is built.
    charge_bytes(limits, static_cast<std::size_t>(std::max<std::int64_t>(width, 0)));
    indention.assign(static_cast<std::size_t>(std::max<std::int64_t>(width, 0)), ' ');
  }
  bool first = arg_bool(args, 1, false);
  bool blank = arg_bool(args, 2, false);
  std::string s = text_of(in, limits) + "\n";
  const std::vector<std::string_view> lines = unicode::lines(s, false);
  std::string out;
  GrowingText text(out, limits);
  // The first line is indented only with first. Every later line is indented after its "\n" unless
  // it is empty, and blank indents empty lines too.
  if (first) text.append(indention);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) {
      text.append("\n");
      if (blank || !lines[i].empty()) text.append(indention);
    }
    text.append(lines[i]);
  }
  return Value(std::move(out));
}

// What wrapping a line holds for each of its bytes at most: a character, an offset and a
// chunk.
constexpr std::size_t kWrapBytesPerByte =
    sizeof(char32_t) + sizeof(std::size_t) + sizeof(std::string);

Value f_wordwrap(const Value& in, Args args, Limits& limits) {
  std::int64_t width = arg_int(args, 0, 79, "width");
  if (width <= 0) throw Failure("фильтр wordwrap: ширина должна быть положительной");
  bool break_long = arg_bool(args, 1, true);
  // Both None and an absent third argument give "\n".
  std::string wrapstring = args[2] && !args[2]->is_none() ? text_of(*args[2], limits) : "\n";
  bool hyphens = arg_bool(args, 3, true);
  std::string out;
  GrowingText text(out, limits);
  bool first = true;
  const std::string input = text_of(in, limits);
  for (std::string_view line : unicode::lines(input, false)) {
    // The characters, their offsets and the chunks of the line.
    charge_bytes(limits, kWrapBytesPerByte * line.size());
    std::vector<std::string> wrapped;
    wrap_line(line, static_cast<std::size_t>(width), break_long, hyphens, wrapped);
    // The separator also goes between input lines, so an input line that wraps to nothing, such as
    // an empty one, still keeps its place.
    if (!first) text.append(wrapstring);
    first = false;
    for (std::size_t i = 0; i < wrapped.size(); ++i) {
      if (i) text.append(wrapstring);
      text.append(wrapped[i]);
    }
  }
  return Value(std::move(out));
}

// "%s, %s"|format(a, b): the arguments fill the directives as a tuple would; keywords
// ("%(a)s"|format(a=1)) fill keyed directives.
Value f_format(const Value& in, Args args, Limits& limits) {
  // Keywords arrive in the last argument slot, and positional arguments fill the slots before it;
  // giving both throws.
  const Value* keywords = args[kMaxFilterParams - 1];
  if (keywords) {
    if (args[0]) throw Failure("фильтру format нельзя дать и позиционные, и именованные аргументы");
    return percent_format(text_of(in, limits), *keywords, false, limits);
  }
  List values;
  charge_items(limits, kMaxFilterParams);
  // Collection stops at the first empty slot. The list is passed as a tuple so that each element
  // fills one directive.
  for (std::size_t i = 0; i + 1 < kMaxFilterParams && args[i]; ++i) values.push_back(*args[i]);
  return percent_format(text_of(in, limits), Value(std::move(values)), true, limits);
}

}  // namespace zorvik::jinja::builtin
