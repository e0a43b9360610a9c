// Preparing WordprocessingML parts for the template language.
#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "office/docx/cell_tags.h"
#include "office/docx/docx_template.h"
#include "office/docx/tag_forms.h"
#include "office/docx/template_place.h"
#include "office/docx/xml_scan.h"
#include "office/jinja/template.h"

namespace zorvik::docx {

namespace {

using xml::Token;

int level_of(std::string_view name) {
  for (int k = 0; k < kLevels; ++k)
    if (name == kLevelElement[k]) return k;
  return -1;
}

constexpr std::string_view kPreserve = " xml:space=\"preserve\"";

struct Element {
  std::uint32_t first_token;
  std::uint32_t last_token;  // the closing token (== first for an empty element)
  int first_segment = -1;    // of a cell
  int change = -1;           // what tags do to it, when they do
};

// What tags do to an element (few elements have one).
struct Change {
  int element;
  bool replaced = false;                          // tags (or nothing) take its place
  std::vector<std::pair<std::string, int>> tags;  // replacing tags and their index
  std::string print;                              // {{p x}}: "{{ x }}"
  int print_tag = -1;
  int print_run = -1;  // the run whose formatting the printed paragraph takes
  CellEdits cell;
};

// A cut in a w:t text: unescaped bytes [from, to) go, `insert` comes in their place.
struct Cut {
  std::size_t from, to;
  std::string insert;
  int tag = -1;               // index of the tag `insert` holds
  std::string before, after;  // markup around `insert` ({{r x}})
};

// A text of a run (<w:t>), or a typed line break or tab of a run (<w:br/>, <w:cr/>,
// <w:tab/>), which reads as "\n" or "\t" among the texts: a tag may span it, and
// whitespace control takes it out as the language takes out a newline or a tab.
struct Segment {
  std::uint32_t open_token;            // <w:t …>; of a mark, its element
  std::uint32_t text_token;            // its text; of a mark, its element
  std::string text;                    // unescaped
  std::vector<std::uint32_t> offsets;  // unescaped byte -> offset in the token's raw text
  std::array<int, kLevels> host;       // innermost enclosing elements, -1 when none
  TextPlace at;
  std::vector<Cut> cuts;   // of a mark: any cut takes it out
  std::string head, tail;  // template text before and after the text
  bool preserve = false;   // keep blanks: the text is shortened or joined
  bool mark = false;       // a break or a tab
};

// The blanks that whitespace control takes out. A no-break space is not among them: in a
// document it is how a user puts a blank where a tag would take one out.
bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The text a break or tab element of a run stands for; empty for other elements (a page
// or column break is no line break).
std::string_view mark_text(std::string_view name, std::string_view raw) {
  if (name == "w:tab") return "\t";
  if (name == "w:cr") return "\n";
  if (name != "w:br") return {};
  std::string_view type;
  if (xml::attribute(raw, "w:type", type) && type != "textWrapping") return {};
  return "\n";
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

class Preparer {
 public:
  Preparer(std::string_view xml, std::string_view part) : xml_(xml), part_(part) {}

  PreparedPart run() {
    tokens_ = xml::scan(xml_);
    collect();
    PreparedPart result;
    for (const RowTag& row_tag : row_tags_) take_row(row_tag);
    for (const Wrap& wrap : wraps_) check(wrap);
    for (std::size_t join : joins_) apply(join);
    if (found_tags_) emit(result);
    result.has_tags = found_tags_;
    result.needs_repair = structural_;
    result.cell_tags = cell_tags_;
    return result;
  }

 private:
  struct Written {
    std::string text;
    TextPlace at;
    std::uint32_t token;  // the opening of its first text
    std::string word;     // of a block tag: "if", "endfor", …
  };

  // A block tag with a joining dash that may stand alone in its table row.
  struct RowTag {
    int row;
    int tag;           // index in written_
    std::string text;  // the plain tag that replaces the row
  };

  // The table being read, innermost last.
  struct OpenTable {
    int number;
    int rows = 0, cells = 0;  // seen so far: the current row and cell
  };

  // Text that {% hm %} or {% vm %} puts inside a condition of its own: tokens [from, to].
  struct Wrap {
    std::uint32_t from, to;
    int cell;  // when `to` is the end of this cell
    int tag;
  };

  TextPlace place_now() const {
    TextPlace at{.paragraph = paragraphs_};
    if (!tables_open_.empty()) {
      at.table = tables_open_.back().number;
      at.row = tables_open_.back().rows;
      at.cell = tables_open_.back().cells;
    }
    return at;
  }

  void new_segment(Segment seg, const std::array<std::vector<int>, kLevels>& open) {
    for (int k = 0; k < kLevels; ++k) seg.host[k] = open[k].empty() ? -1 : open[k].back();
    seg.at = place_now();
    segments_.push_back(std::move(seg));
    group_.push_back(segments_.size() - 1);
  }

  void collect() {
    std::array<std::vector<int>, kLevels> open;  // element ids per level
    std::vector<std::pair<std::string_view, int>> stack;
    for (std::uint32_t t = 0; t < tokens_.size(); ++t) {
      const Token& tok = tokens_[t];
      switch (tok.kind) {
        case Token::Open: {
          if (tok.name == "w:tbl") tables_open_.push_back({++tables_});
          if (!tables_open_.empty() && tok.name == "w:tr") {
            ++tables_open_.back().rows;
            tables_open_.back().cells = 0;
          }
          if (!tables_open_.empty() && tok.name == "w:tc") ++tables_open_.back().cells;
          int level = level_of(tok.name);
          int id = -1;
          if (level == kParagraph) {
            flush();
            ++paragraphs_;
          }
          if (level >= 0) {
            id = static_cast<int>(elements_.size());
            elements_.push_back({t, t});
            open[level].push_back(id);
          }
          stack.emplace_back(tok.name, id);
          if (tok.name == "w:t" && t + 1 < tokens_.size() && tokens_[t + 1].kind == Token::Text) {
            Segment seg;
            seg.open_token = t;
            seg.text_token = t + 1;
            const Token& text = tokens_[t + 1];
            seg.text = xml::unescape(xml_.substr(text.begin, text.end - text.begin), &seg.offsets);
            const int cell = open[kCell].empty() ? -1 : open[kCell].back();
            if (cell >= 0 && elements_[cell].first_segment < 0)
              elements_[cell].first_segment = static_cast<int>(segments_.size());
            new_segment(std::move(seg), open);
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
          if (tok.name == "w:tbl" && !tables_open_.empty()) tables_open_.pop_back();
          break;
        }
        case Token::Empty:
          if (tok.name == "w:p") {
            flush();
            ++paragraphs_;
          } else if (!stack.empty() && stack.back().first == "w:r") {
            std::string_view text =
                mark_text(tok.name, xml_.substr(tok.begin, tok.end - tok.begin));
            if (!text.empty()) {
              Segment seg;
              seg.open_token = seg.text_token = t;
              seg.text = text;
              seg.mark = true;
              new_segment(std::move(seg), open);
            }
          }
          break;
        default:
          break;
      }
    }
    flush();
  }

  [[noreturn]] void fail(const std::string& message, std::uint32_t token, const TextPlace& at,
                         std::string_view tag) {
    jinja::SyntaxError error(fmt::format("{}: {}", part_, message),
                             position_at(xml_, tokens_[token].begin));
    error.set_place(format_place(part_, at, tag));
    throw error;
  }

  Change& change(int element) {
    int& index = elements_[element].change;
    if (index < 0) {
      index = static_cast<int>(changes_.size());
      changes_.push_back({element});
    }
    return changes_[index];
  }

  // The element at `level` around segment `seg`, or a syntax error.
  int host_of(const Segment& seg, int level, const std::string& tag, std::string_view written) {
    int element = seg.host[level];
    if (element < 0)
      fail(fmt::format("the tag «{}» must stand inside a {}", shorten(tag),
                       level == kParagraph ? "paragraph"
                       : level == kRow     ? "table row"
                       : level == kCell    ? "table cell"
                                           : "run"),
           seg.text_token, seg.at, written);
    return element;
  }

  // The tokens [first, last] of the first child of element `parent` when it is named
  // `name`; {0, 0} when it is not.
  std::pair<std::uint32_t, std::uint32_t> child_tokens(int parent, std::string_view name) const {
    std::uint32_t t = elements_[parent].first_token + 1;
    if (t >= tokens_.size() || tokens_[t].name != name ||
        (tokens_[t].kind != Token::Open && tokens_[t].kind != Token::Empty))
      return {0, 0};
    std::uint32_t end = t;
    if (tokens_[t].kind == Token::Open)
      for (int depth = 0; end < tokens_.size(); ++end) {
        if (tokens_[end].kind == Token::Open) ++depth;
        if (tokens_[end].kind == Token::Close && --depth == 0) break;
      }
    if (end >= tokens_.size()) return {0, 0};
    return {t, end};
  }

  // The raw XML of that child; empty when there is none.
  std::string_view first_child(int parent, std::string_view name) const {
    auto [first, last] = child_tokens(parent, name);
    if (first == 0) return {};
    return xml_.substr(tokens_[first].begin, tokens_[last].end - tokens_[first].begin);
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
    if (!escapes_ && has_literal_escapes(joined)) escapes_ = found_tags_ = true;
    // Segment holding joined byte `at`.
    auto segment_of = [&](std::size_t at) {
      std::size_t k = std::upper_bound(starts.begin(), starts.end() - 1, at) - starts.begin() - 1;
      while (k + 1 < group_.size() && starts[k + 1] <= at) ++k;
      return k;
    };
    std::size_t i = 0;
    std::size_t taken_to = 0;  // whitespace control takes nothing before this byte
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
        fail(fmt::format("the tag «{}» is not closed in its paragraph",
                         shorten(joined.substr(open))),
             seg.text_token, seg.at, joined.substr(open));
      }
      std::size_t end = close + 2;
      std::size_t last = segment_of(end - 1);
      found_tags_ = true;
      std::string written = joined.substr(open, end - open);
      std::string tag = normalise_tag(written);
      TagForm form = read_tag(tag);
      Segment& host = segments_[group_[first]];
      const int index = static_cast<int>(written_.size());
      std::string word = block_word(form.kind == TagForm::Element ? form.text : tag);
      // Whitespace control, as the language does it, over the paragraph's texts, breaks and
      // tabs: a dash just inside the tag takes out the blanks before or after it, up to the
      // next other character in the paragraph. The dash has then done its work and goes.
      // Inside a raw block tags are text.
      const bool controls = form.kind == TagForm::Plain && (!in_raw_ || word == "endraw");
      const bool strip_before = controls && tag[2] == '-';
      const bool strip_after = controls && tag[tag.size() - 3] == '-';
      if (word == "raw" || word == "endraw") in_raw_ = word == "raw";
      std::size_t from = open, to = end;
      if (strip_before)
        while (from > taken_to && is_blank(joined[from - 1])) --from;
      if (strip_after)
        while (to < joined.size() && is_blank(joined[to])) ++to;
      taken_to = to;
      if (strip_after) tag.erase(tag.size() - 3, 1);
      if (strip_before) tag.erase(2, 1);
      written_.push_back({written, host.at, host.open_token, std::move(word)});
      // Run tags stay where they are, as a run of their own would: the text around them in
      // their run stays.
      const bool inline_tag = form.kind == TagForm::Plain || form.level == kRun;
      switch (form.kind) {
        case TagForm::Plain:
          break;
        case TagForm::Element:
        case TagForm::Comment: {
          if (form.level == kRun) break;
          Change& e = change(host_of(host, form.level, tag, written));
          e.replaced = true;
          if (form.kind == TagForm::Element) e.tags.emplace_back(std::move(form.text), index);
          structural_ = true;
          if (form.level == kCell) cell_tags_ = true;
          break;
        }
        case TagForm::PrintElement:
          if (form.level == kParagraph) {
            Change& e = change(host_of(host, kParagraph, tag, written));
            e.replaced = true;
            e.print = std::move(form.text);
            e.print_tag = index;
            e.print_run = host.host[kRun];
          }
          break;
        default: {  // cell tags
          cell_tags_ = true;
          int id = host_of(host, kCell, tag, written);
          CellEdits& edits = change(id).cell;
          if (form.kind == TagForm::CellFill) edits.fill = form.text;
          if (form.kind == TagForm::CellSpan) edits.span = form.text;
          if (form.kind == TagForm::MergeAcross && !edits.across) {
            edits.across = true;
            wraps_.push_back({elements_[id].first_token, 0, id, index});
          }
          if (form.kind == TagForm::MergeDown && !edits.down) {
            edits.down = true;
            Segment& start = segments_[elements_[id].first_segment];
            start.head += "{% if loop.first %}";
            segments_[group_[last]].tail += "{% endif %}";
            wraps_.push_back({start.open_token, segments_[group_[last]].text_token, -1, index});
          }
          break;
        }
      }
      // A block tag with a joining dash alone in its table row takes the row's place, as a
      // row tag does: whether it is alone is known when the row has been read.
      if (kind == '%' && (strip_before || strip_after) && host.host[kRow] >= 0)
        row_tags_.push_back({host.host[kRow], index, tag});
      for (std::size_t k = segment_of(from), k_end = segment_of(to - 1); k <= k_end; ++k) {
        Segment& seg = segments_[group_[k]];
        Cut cut;
        cut.from = std::max(from, starts[k]) - starts[k];
        cut.to = std::min(to, starts[k + 1]) - starts[k];
        if (cut.from == cut.to) continue;
        if (k == first && inline_tag) {
          cut.tag = index;
          if (form.kind == TagForm::Plain) {
            cut.insert = std::move(tag);
          } else {
            cut.insert = std::move(form.text);
            if (form.kind == TagForm::PrintElement) own_run(seg, cut);
          }
        }
        seg.cuts.push_back(std::move(cut));
      }
      // {%- … %} and {% … -%} that take out everything up to their paragraph's start or
      // end also join the text of the paragraph before or after to theirs.
      if (kind == '%' && strip_before && from == 0) {
        std::size_t before = group_.front();
        while (before > 0 && segments_[before - 1].mark) --before;
        if (before > 0) joins_.push_back(before - 1);
      }
      if (kind == '%' && strip_after && to == joined.size()) {
        std::size_t last_text = group_.size() - 1;
        while (segments_[group_[last_text]].mark) --last_text;
        joins_.push_back(group_[last_text]);
      }
      i = to;
    }
    group_.clear();
  }

  // The keyword of a block tag ("{%- endif %}" → "endif"); empty for other tags.
  static std::string block_word(std::string_view tag) {
    if (tag.size() < 4 || tag[1] != '%') return {};
    std::size_t i = 2;
    if (tag[i] == '-' || tag[i] == '+') ++i;
    while (i < tag.size() && (tag[i] == ' ' || tag[i] == '\t' || tag[i] == '\n')) ++i;
    std::size_t end = i;
    while (end < tag.size() && tag[end] >= 'a' && tag[end] <= 'z') ++end;
    return std::string(tag.substr(i, end - i));
  }

  // The wrapped text must hold whole blocks: a block left open in it, or an else or end
  // of a block opened outside, would pair with the wrapping condition.
  void check(const Wrap& wrap) {
    const std::uint32_t to = wrap.cell >= 0 ? elements_[wrap.cell].last_token : wrap.to;
    static constexpr std::string_view kOpens[] = {"if",     "for",  "macro", "call",
                                                  "filter", "with", "raw",   "autoescape"};
    int depth = 0;
    bool broken = false;
    for (const Written& w : written_) {
      if (w.token < wrap.from || w.token > to || w.word.empty()) continue;
      if (std::find(std::begin(kOpens), std::end(kOpens), w.word) != std::end(kOpens))
        ++depth;
      else if (w.word.compare(0, 3, "end") == 0)
        broken = broken || depth-- == 0;
      else if (w.word == "else" || w.word == "elif")
        broken = broken || depth == 0;
    }
    if (broken || depth != 0) {
      const Written& tag = written_[wrap.tag];
      fail(fmt::format("the blocks in the cell that «{}» merges must open and close in it",
                       shorten(tag.text)),
           tag.token, tag.at, tag.text);
    }
  }

  // {{r x}}: the value becomes a run of its own with the formatting of its run.
  void own_run(const Segment& seg, Cut& cut) {
    int run = seg.host[kRun];
    if (run < 0) return;
    const Token& open = tokens_[elements_[run].first_token];
    std::string start;
    append_literal(start, xml_.substr(open.begin, open.end - open.begin));
    append_literal(start, first_child(run, "w:rPr"));
    start += "<w:t xml:space=\"preserve\">";
    cut.before = "</w:t></w:r>" + start;
    cut.after = "</w:t></w:r>" + start;
  }

  // Joins the text of segment `first` and the next text, when the markup between them can
  // go without unbalancing the document: it closes some elements and opens the same ones
  // again. Breaks and tabs between go with it.
  void apply(std::size_t first) {
    std::size_t next = first + 1;
    while (next < segments_.size() && segments_[next].mark) ++next;
    if (next >= segments_.size()) return;
    Segment& a = segments_[first];
    const Segment& b = segments_[next];
    const std::uint32_t from = a.text_token + 1, to = b.open_token;  // [from, to] go
    std::vector<std::string_view> closed, opened;
    for (std::uint32_t t = from; t <= to; ++t) {
      const Token& tok = tokens_[t];
      if (tok.name == "w:tc" || tok.name == "w:tr" || tok.name == "w:tbl") return;
      if (tok.kind == Token::Open) opened.push_back(tok.name);
      if (tok.kind == Token::Close) {
        if (!opened.empty()) {
          if (opened.back() != tok.name) return;
          opened.pop_back();
        } else {
          closed.push_back(tok.name);
        }
      }
    }
    std::reverse(closed.begin(), closed.end());
    if (closed != opened) return;
    for (const Change& c : changes_) {
      const Element& e = elements_[c.element];
      if ((e.first_token >= from && e.first_token <= to) ||
          (e.last_token >= from && e.last_token <= to))
        return;
    }
    if (dropped_.empty()) dropped_.assign(tokens_.size(), 0);
    std::fill(dropped_.begin() + from, dropped_.begin() + to + 1, 1);
    a.preserve = true;
  }

  // A row whose only content is the block tag of `row_tag` (blanks aside) goes, and the
  // plain tag stands in its place.
  void take_row(const RowTag& row_tag) {
    const Element& row = elements_[row_tag.row];
    if (row.change >= 0) return;
    for (std::uint32_t t = row.first_token; t <= row.last_token; ++t)
      if (tokens_[t].name == "w:drawing" || tokens_[t].name == "w:pict" ||
          tokens_[t].name == "w:object")
        return;
    auto seg = std::lower_bound(
        segments_.begin(), segments_.end(), row.first_token,
        [](const Segment& s, std::uint32_t token) { return s.open_token < token; });
    std::string text;
    for (; seg != segments_.end() && seg->open_token < row.last_token; ++seg) text += seg->text;
    std::string_view content = text;
    while (!content.empty() && is_blank(content.front())) content.remove_prefix(1);
    while (!content.empty() && is_blank(content.back())) content.remove_suffix(1);
    if (content != written_[row_tag.tag].text) return;
    Change& e = change(row_tag.row);
    e.replaced = true;
    e.tags.emplace_back(row_tag.text, row_tag.tag);
    structural_ = true;
  }

  void literal(std::string& out, std::string_view raw) const { append_literal(out, raw, escapes_); }

  void place_tag(PreparedPart& result, std::size_t begin, int index, const std::string& out) {
    if (index < 0) return;
    result.tags.push_back({begin, out.size(), written_[index].at, std::move(written_[index].text)});
  }

  // A replaced element: its tags and those of replaced elements inside it, or the
  // paragraph that {{p x}} prints.
  void emit_replaced(PreparedPart& result, std::string& out, const Change& e,
                     const std::vector<int>& change_at) {
    const Element& element = elements_[e.element];
    if (!e.print.empty()) {
      const Token& open = tokens_[element.first_token];
      literal(out, xml_.substr(open.begin, open.end - open.begin));
      literal(out, first_child(e.element, "w:pPr"));
      out += "<w:r>";
      if (e.print_run >= 0) literal(out, first_child(e.print_run, "w:rPr"));
      out += "<w:t xml:space=\"preserve\">";
      std::size_t begin = out.size();
      out += e.print;
      place_tag(result, begin, e.print_tag, out);
      out += "</w:t></w:r></w:p>";
      return;
    }
    for (std::uint32_t u = element.first_token; u <= element.last_token; ++u)
      if (change_at[u] >= 0)
        for (const auto& [tag, index] : changes_[change_at[u]].tags) {
          std::size_t begin = out.size();
          out += tag;
          place_tag(result, begin, index, out);
        }
  }

  void emit(PreparedPart& result) {
    std::vector<int> change_at, cell_end;  // by token; empty when nothing changes
    if (!changes_.empty()) {
      change_at.assign(tokens_.size(), -1);
      cell_end.assign(tokens_.size(), -1);
    }
    for (std::size_t c = 0; c < changes_.size(); ++c) {
      const Element& e = elements_[changes_[c].element];
      change_at[e.first_token] = static_cast<int>(c);
      if (changes_[c].cell.across) cell_end[e.last_token] = static_cast<int>(c);
    }
    std::vector<int> segment_at(tokens_.size(), -1);  // at the open and the text token
    for (std::size_t s = 0; s < segments_.size(); ++s) {
      const Segment& seg = segments_[s];
      if (!seg.cuts.empty() || seg.preserve || !seg.head.empty() || !seg.tail.empty())
        segment_at[seg.open_token] = segment_at[seg.text_token] = static_cast<int>(s);
    }

    std::string out;
    out.reserve(xml_.size() + 256);
    for (std::uint32_t t = 0; t < tokens_.size(); ++t) {
      if (!dropped_.empty() && dropped_[t]) continue;
      const Token& tok = tokens_[t];
      std::string_view raw = xml_.substr(tok.begin, tok.end - tok.begin);
      if (!change_at.empty() && change_at[t] >= 0) {
        const Change& e = changes_[change_at[t]];
        if (e.replaced) {
          emit_replaced(result, out, e, change_at);
          t = elements_[e.element].last_token;
          continue;
        }
        // A cell with edited properties.
        if (e.cell.across) out += "{% if loop.first %}";
        literal(out, raw);
        append_cell_properties(out, first_child(e.element, "w:tcPr"), e.cell);
        auto [props, props_end] = child_tokens(e.element, "w:tcPr");
        if (props != 0) t = props_end;
        continue;
      }
      if (segment_at[t] < 0) {
        literal(out, raw);
        if (!cell_end.empty() && cell_end[t] >= 0) out += "{% endif %}";
        continue;
      }
      const Segment& seg = segments_[segment_at[t]];
      if (seg.mark) continue;  // taken out
      if (t == seg.open_token) {
        std::string_view space;
        if (!xml::attribute(raw, "xml:space", space)) {
          // A shortened text may begin or end with blanks: keep them.
          literal(out, raw.substr(0, raw.size() - 1));
          out += kPreserve;
          out += '>';
        } else {
          literal(out, raw);
        }
        continue;
      }
      std::size_t pos = 0;
      out += seg.head;
      for (const Cut& cut : seg.cuts) {
        literal(out, raw.substr(seg.offsets[pos], seg.offsets[cut.from] - seg.offsets[pos]));
        out += cut.before;
        std::size_t begin = out.size();
        out += cut.insert;
        place_tag(result, begin, cut.tag, out);
        out += cut.after;
        pos = cut.to;
      }
      literal(out, raw.substr(seg.offsets[pos]));
      out += seg.tail;
    }
    std::sort(result.tags.begin(), result.tags.end(),
              [](const TagPlace& a, const TagPlace& b) { return a.begin < b.begin; });
    result.source = std::move(out);
  }

  std::string_view xml_;
  std::string_view part_;
  std::vector<Token> tokens_;
  std::vector<Element> elements_;
  std::vector<Change> changes_;
  std::vector<Segment> segments_;
  std::vector<std::size_t> group_;
  std::vector<Written> written_;
  std::vector<std::size_t> joins_;  // segments whose text the next text joins
  std::vector<RowTag> row_tags_;
  std::vector<OpenTable> tables_open_;
  int tables_ = 0;
  bool in_raw_ = false;
  std::vector<Wrap> wraps_;
  std::vector<char> dropped_;
  int paragraphs_ = 0;
  bool found_tags_ = false;
  bool structural_ = false;
  bool escapes_ = false;
  bool cell_tags_ = false;  // tags of table cells: the grid may change
};

}  // namespace

PreparedPart prepare_part(std::string_view xml, std::string_view part_name) {
  return Preparer(xml, part_name).run();
}

}  // namespace zorvik::docx
