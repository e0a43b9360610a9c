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

struct Segment {
  std::uint32_t open_token;            // <w:t …>
  std::uint32_t text_token;            // its text
  std::string text;                    // unescaped
  std::vector<std::uint32_t> offsets;  // unescaped byte -> offset in the token's raw text
  std::array<int, kLevels> host;       // innermost enclosing elements, -1 when none
  int paragraph = 0;
  std::vector<Cut> cuts;
  std::string head, tail;  // template text before and after the text
  bool preserve = false;   // keep blanks: the text is shortened or joined
};

// Joining the text of segment `from` with that of the next one: the markup between goes,
// and so does the tag's dash, which has done its work.
struct Join {
  std::size_t from;         // segment
  std::size_t cut_segment;  // the cut that widens when the join holds
  std::size_t cut;
  bool widen_to_end;        // the cut then reaches the end of its text (else its start)
  std::size_t tag_segment;  // the cut holding the tag
  std::size_t tag_cut;
};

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
    for (const Wrap& wrap : wraps_) check(wrap);
    for (const Join& join : joins_) apply(join);
    if (found_tags_) emit(result);
    result.has_tags = found_tags_;
    result.needs_repair = structural_;
    result.cell_tags = cell_tags_;
    return result;
  }

 private:
  struct Written {
    std::string text;
    int paragraph;
    std::uint32_t token;  // the opening of its first text
    std::string word;     // of a block tag: "if", "endfor", …
  };

  // Text that {% hm %} or {% vm %} puts inside a condition of its own: tokens [from, to].
  struct Wrap {
    std::uint32_t from, to;
    int cell;  // when `to` is the end of this cell
    int tag;
  };

  void collect() {
    std::array<std::vector<int>, kLevels> open;  // element ids per level
    std::vector<std::pair<std::string_view, int>> stack;
    for (std::uint32_t t = 0; t < tokens_.size(); ++t) {
      const Token& tok = tokens_[t];
      switch (tok.kind) {
        case Token::Open: {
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
            for (int k = 0; k < kLevels; ++k) seg.host[k] = open[k].empty() ? -1 : open[k].back();
            seg.paragraph = paragraphs_;
            if (seg.host[kCell] >= 0 && elements_[seg.host[kCell]].first_segment < 0)
              elements_[seg.host[kCell]].first_segment = static_cast<int>(segments_.size());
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
          if (tok.name == "w:p") {
            flush();
            ++paragraphs_;
          }
          break;
        default:
          break;
      }
    }
    flush();
  }

  [[noreturn]] void fail(const std::string& message, std::uint32_t token, int paragraph,
                         std::string_view tag) {
    jinja::SyntaxError error(fmt::format("{}: {}", part_, message),
                             position_at(xml_, tokens_[token].begin));
    error.set_place(format_place(part_, paragraph, tag));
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
           seg.text_token, seg.paragraph, written);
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
             seg.text_token, seg.paragraph, joined.substr(open));
      }
      std::size_t end = close + 2;
      std::size_t last = segment_of(end - 1);
      found_tags_ = true;
      std::string written = joined.substr(open, end - open);
      std::string tag = normalise_tag(written);
      TagForm form = read_tag(tag);
      Segment& host = segments_[group_[first]];
      const int index = static_cast<int>(written_.size());
      written_.push_back({written, host.paragraph, host.open_token,
                          block_word(form.kind == TagForm::Element ? form.text : tag)});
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
      for (std::size_t k = first; k <= last; ++k) {
        Segment& seg = segments_[group_[k]];
        Cut cut;
        cut.from = k == first ? open - starts[k] : 0;
        cut.to = k == last ? end - starts[k] : seg.text.size();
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
      // {%- … %} and {% … -%} also join the text before / after across paragraphs, when
      // nothing else stands between the tag and that text.
      const std::size_t tag_cut = segments_[group_[first]].cuts.size() - 1;
      if (form.kind == TagForm::Plain && form.joins_before && group_[first] > 0 && tag_cut == 0)
        joins_.push_back({group_[first] - 1, group_[first], 0, false, group_[first], 0});
      if (form.kind == TagForm::Plain && form.joins_after &&
          joined.find('{', end) >= starts[last + 1])
        joins_.push_back({group_[last], group_[last], segments_[group_[last]].cuts.size() - 1, true,
                          group_[first], tag_cut});
      i = end;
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
           tag.token, tag.paragraph, tag.text);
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

  // Makes a join when the markup between the two texts can go without unbalancing the
  // document: it closes some elements and opens the same ones again.
  void apply(const Join& join) {
    if (join.from + 1 >= segments_.size()) return;
    Segment& a = segments_[join.from];
    const Segment& b = segments_[join.from + 1];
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
    Segment& widened = segments_[join.cut_segment];
    Cut& cut = widened.cuts[join.cut];
    std::string& tag = segments_[join.tag_segment].cuts[join.tag_cut].insert;
    if (join.widen_to_end) {
      cut.to = widened.text.size();
      if (tag.size() >= 3 && tag.compare(tag.size() - 3, 3, "-%}") == 0)
        tag.erase(tag.size() - 3, 1);
    } else {
      cut.from = 0;
      if (tag.compare(0, 3, "{%-") == 0) tag.erase(2, 1);
    }
  }

  void literal(std::string& out, std::string_view raw) const { append_literal(out, raw, escapes_); }

  void place_tag(PreparedPart& result, std::size_t begin, int index, const std::string& out) {
    if (index < 0) return;
    result.tags.push_back(
        {begin, out.size(), written_[index].paragraph, std::move(written_[index].text)});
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
  std::vector<Join> joins_;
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
