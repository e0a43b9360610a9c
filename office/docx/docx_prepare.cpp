// Preparing WordprocessingML parts for the template language, and what rendering needs
// afterwards: value escaping and the structural repair.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "office/docx/docx_template.h"
#include "office/docx/xml_scan.h"
#include "office/jinja/template.h"

namespace zorvik::docx {

namespace {

using xml::Token;

// Elements a tag can stand for: {%p …%}, {%tr …%}, {%tc …%}, {%r …%}.
enum Level { kParagraph, kRow, kCell, kRun, kLevels };
constexpr std::array<std::string_view, kLevels> kLevelElement = {"w:p", "w:tr", "w:tc", "w:r"};
constexpr std::array<std::string_view, kLevels> kLevelTag = {"p", "tr", "tc", "r"};

int level_of(std::string_view name) {
  for (int k = 0; k < kLevels; ++k)
    if (name == kLevelElement[k]) return k;
  return -1;
}

struct Element {
  std::uint32_t first_token;
  std::uint32_t last_token;       // the closing token (== first for an empty element)
  std::vector<std::string> tags;  // tags that replace the element
};

// A cut in a w:t text: unescaped bytes [from, to) go, `insert` comes in their place.
struct Cut {
  std::size_t from, to;
  std::string insert;
  bool prints = false;
};

struct Segment {
  std::uint32_t open_token;            // <w:t …>
  std::uint32_t text_token;            // its text
  std::string text;                    // unescaped
  std::vector<std::uint32_t> offsets;  // unescaped byte -> offset in the token's raw text
  std::array<int, kLevels> host;       // innermost enclosing elements, -1 when none
  std::vector<Cut> cuts;
};

// Copies literal text so that the template engine sees no tag in it: an opening brace
// that could start a tag is printed by the engine instead.
void append_literal(std::string& out, std::string_view text) {
  std::size_t i = 0;
  while (true) {
    const void* p = std::memchr(text.data() + i, '{', text.size() - i);
    if (!p) break;
    std::size_t at = static_cast<const char*>(p) - text.data();
    char next = at + 1 < text.size() ? text[at + 1] : '\0';
    if (next == '{' || next == '%' || next == '#' || next == '\0') {
      out.append(text.substr(i, at - i));
      out += "{{ '{' }}";
      i = at + 1;
    } else {
      out.append(text.substr(i, at + 1 - i));
      i = at + 1;
    }
  }
  out.append(text.substr(i));
}

// Tag text as the engine should read it: Word's typographic quotes become plain ones and
// non-breaking spaces blanks.
std::string normalise_tag(std::string_view tag) {
  std::string out;
  out.reserve(tag.size());
  for (std::size_t i = 0; i < tag.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(tag[i]);
    if (c == 0xE2 && i + 2 < tag.size() && static_cast<unsigned char>(tag[i + 1]) == 0x80) {
      unsigned char d = static_cast<unsigned char>(tag[i + 2]);
      if (d == 0x9C || d == 0x9D || d == 0x9E) {  // “ ” „
        out += '"';
        i += 2;
        continue;
      }
      if (d == 0x98 || d == 0x99 || d == 0x9A) {  // ‘ ’ ‚
        out += '\'';
        i += 2;
        continue;
      }
    }
    if (c == 0xC2 && i + 1 < tag.size()) {
      unsigned char d = static_cast<unsigned char>(tag[i + 1]);
      if (d == 0xAB || d == 0xBB) {  // « »
        out += '"';
        ++i;
        continue;
      }
      if (d == 0xA0) {  // no-break space
        out += ' ';
        ++i;
        continue;
      }
    }
    out += static_cast<char>(c);
  }
  return out;
}

// 1-based line and column (in code points) of byte `offset` of `text`.
jinja::Position position_at(std::string_view text, std::size_t offset) {
  jinja::Position pos;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      ++pos.line;
      pos.column = 1;
    } else if ((c & 0xC0) != 0x80) {
      ++pos.column;
    }
  }
  return pos;
}

// For "{%tr for … %}": the level and the plain tag "{% for … %}".
bool structural_tag(const std::string& tag, int& level, std::string& plain) {
  if (tag.size() < 4 || tag[0] != '{' || tag[1] != '%') return false;
  for (int k = 0; k < kLevels; ++k) {
    std::string_view word = kLevelTag[k];
    if (tag.compare(2, word.size(), word) == 0 && tag.size() > 2 + word.size()) {
      char after = tag[2 + word.size()];
      if (after == ' ' || after == '\t' || after == '\n' || after == '\r') {
        level = k;
        plain = "{%" + tag.substr(2 + word.size());
        return true;
      }
    }
  }
  return false;
}

class Preparer {
 public:
  Preparer(std::string_view xml, std::string_view part) : xml_(xml), part_(part) {}

  PreparedPart run() {
    tokens_ = xml::scan(xml_);
    collect();
    PreparedPart result;
    result.has_tags = found_tags_;
    result.needs_repair = structural_;
    result.cell_tags = cell_tags_;
    if (found_tags_) result.source = emit();
    return result;
  }

 private:
  void collect() {
    std::array<std::vector<int>, kLevels> open;  // element ids per level
    std::vector<std::pair<std::string_view, int>> stack;
    for (std::uint32_t t = 0; t < tokens_.size(); ++t) {
      const Token& tok = tokens_[t];
      switch (tok.kind) {
        case Token::Open: {
          int level = level_of(tok.name);
          int id = -1;
          if (level >= 0) {
            id = static_cast<int>(elements_.size());
            elements_.push_back({t, t, {}});
            open[level].push_back(id);
          }
          stack.emplace_back(tok.name, id);
          if (level == kParagraph) flush();
          if (tok.name == "w:t" && t + 1 < tokens_.size() && tokens_[t + 1].kind == Token::Text) {
            Segment seg;
            seg.open_token = t;
            seg.text_token = t + 1;
            const Token& text = tokens_[t + 1];
            seg.text = xml::unescape(xml_.substr(text.begin, text.end - text.begin), &seg.offsets);
            for (int k = 0; k < kLevels; ++k) seg.host[k] = open[k].empty() ? -1 : open[k].back();
            segments_.push_back(std::move(seg));
            group_.push_back(segments_.size() - 1);
          }
          break;
        }
        case Token::Close: {
          if (!stack.empty()) {
            int id = stack.back().second;
            if (id >= 0) {
              elements_[id].last_token = t;
              open[level_of(stack.back().first)].pop_back();
            }
            stack.pop_back();
          }
          if (tok.name == "w:p") flush();
          break;
        }
        case Token::Empty:
          if (tok.name == "w:p") flush();
          break;
        default:
          break;
      }
    }
    flush();
  }

  // Finds the tags in the text of the runs collected since the last paragraph boundary.
  void flush() {
    if (group_.empty()) return;
    std::string joined;
    std::vector<std::size_t> starts;
    for (std::size_t s : group_) {
      starts.push_back(joined.size());
      joined += segments_[s].text;
    }
    starts.push_back(joined.size());
    // Segment holding joined byte `at`.
    auto segment_of = [&](std::size_t at) {
      std::size_t k = std::upper_bound(starts.begin(), starts.end() - 1, at) - starts.begin() - 1;
      while (k + 1 < group_.size() && starts[k + 1] <= at) ++k;
      return k;
    };
    std::size_t i = 0;
    while (true) {
      std::size_t open = joined.find('{', i);
      if (open == std::string::npos || open + 1 >= joined.size()) break;
      char kind = joined[open + 1];
      if (kind != '{' && kind != '%' && kind != '#') {
        i = open + 1;
        continue;
      }
      const char* closer = kind == '{' ? "}}" : kind == '%' ? "%}" : "#}";
      std::size_t close = joined.find(closer, open + 2);
      std::size_t first = segment_of(open);
      if (close == std::string::npos) {
        const Segment& seg = segments_[group_[first]];
        std::size_t raw = tokens_[seg.text_token].begin + seg.offsets[open - starts[first]];
        throw jinja::SyntaxError(fmt::format("{}: the tag «{}» is not closed in its paragraph",
                                             part_, excerpt(joined.substr(open))),
                                 position_at(xml_, raw));
      }
      std::size_t end = close + 2;
      std::size_t last = segment_of(end - 1);
      found_tags_ = true;
      std::string tag = normalise_tag(joined.substr(open, end - open));
      int level;
      std::string plain;
      bool structural = structural_tag(tag, level, plain);
      Segment& host = segments_[group_[first]];
      if (structural) {
        int element = host.host[level];
        if (element < 0)
          throw jinja::SyntaxError(
              fmt::format("{}: the tag «{}» must stand inside a {}", part_, excerpt(tag),
                          level == kParagraph ? "paragraph"
                          : level == kRow     ? "table row"
                          : level == kCell    ? "table cell"
                                              : "run"),
              position_at(xml_, tokens_[host.text_token].begin));
        elements_[element].tags.push_back(std::move(plain));
        structural_ = true;
        if (level == kCell) cell_tags_ = true;
      }
      for (std::size_t k = first; k <= last; ++k) {
        Segment& seg = segments_[group_[k]];
        Cut cut;
        cut.from = k == first ? open - starts[k] : 0;
        cut.to = k == last ? end - starts[k] : seg.text.size();
        if (k == first && !structural) {
          cut.prints = kind == '{';
          cut.insert = tag;
        }
        seg.cuts.push_back(std::move(cut));
      }
      i = end;
    }
    group_.clear();
  }

  static std::string excerpt(std::string_view text) {
    std::size_t n = 0, bytes = 0;
    while (bytes < text.size() && n < 60) {
      ++bytes;
      while (bytes < text.size() && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80)
        ++bytes;
      ++n;
    }
    std::string out(text.substr(0, bytes));
    if (bytes < text.size()) out += "…";
    return out;
  }

  std::string emit() {
    std::vector<int> element_at(tokens_.size(), -1);
    for (std::size_t e = 0; e < elements_.size(); ++e)
      if (!elements_[e].tags.empty()) element_at[elements_[e].first_token] = static_cast<int>(e);
    std::vector<int> segment_at_open(tokens_.size(), -1);
    for (std::size_t s = 0; s < segments_.size(); ++s)
      if (!segments_[s].cuts.empty())
        segment_at_open[segments_[s].open_token] = static_cast<int>(s);

    std::string out;
    out.reserve(xml_.size() + 256);
    for (std::uint32_t t = 0; t < tokens_.size(); ++t) {
      if (element_at[t] >= 0) {
        // The element goes; the tags of it and of elements inside it take its place.
        std::uint32_t last = elements_[element_at[t]].last_token;
        for (std::uint32_t u = t; u <= last; ++u)
          if (element_at[u] >= 0)
            for (const auto& tag : elements_[element_at[u]].tags) out += tag;
        t = last;
        continue;
      }
      const Token& tok = tokens_[t];
      std::string_view raw = xml_.substr(tok.begin, tok.end - tok.begin);
      if (segment_at_open[t] < 0) {
        append_literal(out, raw);
        continue;
      }
      const Segment& seg = segments_[segment_at_open[t]];
      bool prints = std::any_of(seg.cuts.begin(), seg.cuts.end(), [](auto& c) { return c.prints; });
      std::string_view space;
      if (prints && !xml::attribute(raw, "xml:space", space)) {
        // Printed values may begin or end with blanks: keep them.
        std::size_t close = raw.size() - 1;
        append_literal(out, raw.substr(0, close));
        out += " xml:space=\"preserve\">";
      } else {
        append_literal(out, raw);
      }
      const Token& text = tokens_[seg.text_token];
      std::string_view body = xml_.substr(text.begin, text.end - text.begin);
      std::size_t pos = 0;
      for (const Cut& cut : seg.cuts) {
        append_literal(out,
                       body.substr(seg.offsets[pos], seg.offsets[cut.from] - seg.offsets[pos]));
        out += cut.insert;
        pos = cut.to;
      }
      append_literal(out, body.substr(seg.offsets[pos]));
      t = seg.text_token;
    }
    return out;
  }

  std::string_view xml_;
  std::string_view part_;
  std::vector<Token> tokens_;
  std::vector<Element> elements_;
  std::vector<Segment> segments_;
  std::vector<std::size_t> group_;
  bool found_tags_ = false;
  bool structural_ = false;
  bool cell_tags_ = false;
};

}  // namespace

PreparedPart prepare_part(std::string_view xml, std::string_view part_name) {
  return Preparer(xml, part_name).run();
}

void append_run_text(std::string& out, std::string_view text) {
  static constexpr std::string_view kBreak = "</w:t><w:br/><w:t xml:space=\"preserve\">";
  static constexpr std::string_view kTab = "</w:t><w:tab/><w:t xml:space=\"preserve\">";
  std::size_t plain = 0;  // start of the bytes not yet copied
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '&' && c != '<' && c != '>' && c != 0xEF && c != 0xED) continue;
    std::string_view replacement;
    std::size_t skip = 1;
    switch (c) {
      case '&':
        replacement = "&amp;";
        break;
      case '<':
        replacement = "&lt;";
        break;
      case '>':
        replacement = "&gt;";
        break;
      case '\r':
        if (i + 1 < n && text[i + 1] == '\n') skip = 2;
        replacement = kBreak;
        break;
      case '\n':
        replacement = kBreak;
        break;
      case '\t':
        replacement = kTab;
        break;
      case '\a':  // new paragraph and page break: marks for resolve_break_marks()
      case '\f':
        continue;
      case 0xEF:  // U+FFFE and U+FFFF are not characters
        if (i + 2 < n && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE)
          skip = 3;
        else
          continue;
        break;
      case 0xED:  // UTF-8 encoded surrogates
        if (i + 2 < n && static_cast<unsigned char>(text[i + 1]) >= 0xA0)
          skip = 3;
        else
          continue;
        break;
      default:  // other control characters: XML 1.0 has no place for them
        break;
    }
    out.append(text.substr(plain, i - plain));
    out.append(replacement);
    i += skip - 1;
    plain = i + 1;
  }
  out.append(text.substr(plain));
}

namespace {

// Where tag `name` (as "<w:tr") next opens at or after `from`, followed by ">" or " "
// (so "<w:tr" does not match "<w:trPr"); npos when it does not.
std::size_t next_open(std::string_view xml, std::string_view name, std::size_t from) {
  for (std::size_t at = xml.find(name, from); at != std::string_view::npos;
       at = xml.find(name, at + 1)) {
    const std::size_t after = at + name.size();
    if (after < xml.size() && (xml[after] == '>' || xml[after] == ' ')) return at;
  }
  return std::string_view::npos;
}

// Whether each element `parent` opened in `xml` opens a `child` before its own end tag
// comes. Nested elements of the same kind only lie inside children, so the first end tag
// after a parent's first child is never reached before that child.
bool each_has_child(std::string_view xml, std::string_view parent, std::string_view child,
                    std::string_view parent_end) {
  for (std::size_t at = next_open(xml, parent, 0); at != std::string_view::npos;
       at = next_open(xml, parent, at + 1)) {
    const std::size_t first_child = next_open(xml, child, at + 1);
    const std::size_t end = xml.find(parent_end, at);
    if (first_child == std::string_view::npos || first_child > end) return false;
  }
  return true;
}

}  // namespace

bool structure_needs_repair(std::string_view xml) {
  constexpr std::string_view kCellEnd = "</w:tc>", kParagraphEnd = "</w:p>";
  for (std::size_t at = xml.find(kCellEnd); at != std::string_view::npos;
       at = xml.find(kCellEnd, at + 1))
    if (at < kParagraphEnd.size() ||
        xml.substr(at - kParagraphEnd.size(), kParagraphEnd.size()) != kParagraphEnd)
      return true;
  return !each_has_child(xml, "<w:tbl", "<w:tr", "</w:tbl>") ||
         !each_has_child(xml, "<w:tr", "<w:tc", "</w:tr>");
}

std::string repair_structure(std::string_view text) {
  std::vector<Token> tokens = xml::scan(text);
  struct Frame {
    int level;                 // kRow, kCell, or -1 for a table
    int depth;                 // of the element itself
    std::size_t out_begin;     // where the element starts in the output
    std::size_t children = 0;  // rows of a table, cells of a row
    bool ends_with_paragraph = false;
    bool parent_ended_with_paragraph = false;
  };
  std::string out;
  out.reserve(text.size() + 64);
  std::vector<Frame> frames;
  int depth = 0;
  // Notes a closed element of depth `d` in its parent, when the parent is tracked.
  auto note_child = [&](std::string_view name, int d) {
    if (frames.empty() || frames.back().depth + 1 != d) return;
    Frame& parent = frames.back();
    if (parent.level == -1 && name == "w:tr") ++parent.children;
    if (parent.level == kRow && name == "w:tc") ++parent.children;
    if (parent.level == kCell) parent.ends_with_paragraph = name == "w:p";
  };
  for (const Token& tok : tokens) {
    std::string_view raw = text.substr(tok.begin, tok.end - tok.begin);
    bool tracked = tok.name == "w:tbl" || tok.name == "w:tr" || tok.name == "w:tc";
    if (tok.kind == Token::Open) {
      ++depth;
      if (tracked) {
        bool parent_p = !frames.empty() && frames.back().ends_with_paragraph;
        frames.push_back({tok.name == "w:tbl"  ? -1
                          : tok.name == "w:tr" ? kRow
                                               : kCell,
                          depth, out.size()});
        frames.back().parent_ended_with_paragraph = parent_p;
      }
      out.append(raw);
      continue;
    }
    if (tok.kind == Token::Close) {
      int d = depth--;
      if (tracked && !frames.empty() && frames.back().depth == d) {
        Frame frame = frames.back();
        frames.pop_back();
        if ((frame.level == -1 || frame.level == kRow) && frame.children == 0) {
          out.resize(frame.out_begin);
          if (!frames.empty() && frames.back().level == kCell && frames.back().depth + 1 == d)
            frames.back().ends_with_paragraph = frame.parent_ended_with_paragraph;
          continue;
        }
        if (frame.level == kCell && !frame.ends_with_paragraph) out += "<w:p/>";
      }
      out.append(raw);
      note_child(tok.name, d);
      continue;
    }
    out.append(raw);
    if (tok.kind == Token::Empty) note_child(tok.name, depth + 1);
  }
  return out;
}

}  // namespace zorvik::docx
