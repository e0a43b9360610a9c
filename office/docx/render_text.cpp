// What rendering a prepared part needs: value escaping and the structural repair.
#include <string>
#include <vector>

#include "office/docx/docx_template.h"
#include "office/docx/tag_forms.h"
#include "office/docx/xml_scan.h"

namespace zorvik::docx {

using xml::Token;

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
