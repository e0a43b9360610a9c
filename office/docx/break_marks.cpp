#include "office/docx/break_marks.h"

#include <cstring>
#include <vector>

#include "office/docx/xml_scan.h"

namespace zorvik::docx {

namespace {

constexpr char kParagraphMark = '\a';
constexpr char kPageMark = '\f';
constexpr std::size_t kNone = std::string::npos;

// An element open at the current point of the output.
struct Open {
  std::string_view name;
  std::string_view tag;         // its start tag as written in the input
  std::size_t out_begin;        // where its start tag begins in the output
  std::string props;            // w:p: its w:pPr; w:r: its w:rPr (as written)
  std::size_t props_begin = 0;  // w:p: where its w:pPr begins in the output
  // w:p: the w:sectPr inside its w:pPr, at [sect_begin, sect_end) of the output.
  std::size_t sect_begin = kNone, sect_end = kNone;
  std::string sect;                      // the w:sectPr moved to the last piece
  std::size_t sect_offset = 0;           // its offset inside the w:pPr
  std::size_t last_props_begin = kNone;  // where the last piece's w:pPr begins
  bool split = false;
};

class Resolver {
 public:
  explicit Resolver(std::string_view xml) : xml_(xml) {}

  std::string run() {
    out_.reserve(xml_.size() + 1024);
    for (const xml::Token& tok : xml::scan(xml_)) {
      std::string_view raw = xml_.substr(tok.begin, tok.end - tok.begin);
      switch (tok.kind) {
        case xml::Token::Open:
          stack_.push_back(Open{.name = tok.name, .tag = raw, .out_begin = out_.size()});
          out_.append(raw);
          break;
        case xml::Token::Empty: {
          const std::size_t begin = out_.size();
          out_.append(raw);
          note_properties(tok.name, begin, stack_.size());
          break;
        }
        case xml::Token::Close:
          close(tok.name, raw);
          break;
        case xml::Token::Text:
          if (!stack_.empty() && stack_.back().name == "w:t")
            text(raw);
          else
            out_.append(raw);
          break;
        default:
          out_.append(raw);
          break;
      }
    }
    return std::move(out_);
  }

 private:
  // A properties element that ended at the end of the output and began at `begin`, whose
  // parent is stack_[parent - 1].
  void note_properties(std::string_view name, std::size_t begin, std::size_t parent) {
    if (parent == 0) return;
    Open& up = stack_[parent - 1];
    if (name == "w:pPr" && up.name == "w:p") {
      up.props = out_.substr(begin);
      up.props_begin = begin;
    } else if (name == "w:rPr" && up.name == "w:r") {
      up.props = out_.substr(begin);
    } else if (name == "w:sectPr" && up.name == "w:pPr" && parent >= 2 &&
               stack_[parent - 2].name == "w:p") {
      stack_[parent - 2].sect_begin = begin;
      stack_[parent - 2].sect_end = out_.size();
    }
  }

  void close(std::string_view name, std::string_view raw) {
    if (stack_.empty()) {
      out_.append(raw);
      return;
    }
    Open& top = stack_.back();
    if (top.name == "w:p" && top.split && !top.sect.empty())
      out_.insert(top.last_props_begin + top.sect_offset, top.sect);
    const std::size_t begin = top.out_begin;
    stack_.pop_back();
    out_.append(raw);
    note_properties(name, begin, stack_.size());
  }

  void text(std::string_view raw) {
    std::size_t plain = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != kParagraphMark && raw[i] != kPageMark) continue;
      out_.append(raw.substr(plain, i - plain));
      plain = i + 1;
      break_paragraph(raw[i] == kPageMark);
    }
    out_.append(raw.substr(plain));
  }

  void break_paragraph(bool page) {
    std::size_t p = stack_.size();
    while (p > 0 && stack_[p - 1].name != "w:p") --p;
    if (p == 0) return;  // no paragraph: the mark goes
    Open& para = stack_[--p];
    for (std::size_t k = stack_.size(); k > p + 1; --k) close_tag(stack_[k - 1].name);
    close_tag("w:p");
    if (!para.split && para.sect_end != kNone) {
      // The section ends with the last piece: the first one loses its section properties.
      para.sect = out_.substr(para.sect_begin, para.sect_end - para.sect_begin);
      para.sect_offset = para.sect_begin - para.props_begin;
      para.props.erase(para.sect_offset, para.sect.size());
      out_.erase(para.sect_begin, para.sect.size());
    }
    para.split = true;
    if (page) out_ += "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>";
    out_ += "<w:p>";
    para.last_props_begin = out_.size();
    out_ += para.props;
    for (std::size_t k = p + 1; k < stack_.size(); ++k) {
      Open& inner = stack_[k];
      inner.out_begin = out_.size();
      if (inner.name == "w:r") {
        out_ += "<w:r>";
        out_ += inner.props;
      } else if (inner.name == "w:t") {
        out_ += "<w:t xml:space=\"preserve\">";
      } else {
        out_.append(inner.tag);
      }
    }
  }

  void close_tag(std::string_view name) {
    out_ += "</";
    out_.append(name);
    out_ += '>';
  }

  std::string_view xml_;
  std::string out_;
  std::vector<Open> stack_;
};

}  // namespace

bool has_break_marks(std::string_view xml) {
  return std::memchr(xml.data(), kParagraphMark, xml.size()) != nullptr ||
         std::memchr(xml.data(), kPageMark, xml.size()) != nullptr;
}

std::string resolve_break_marks(std::string_view xml) {
  return Resolver(xml).run();
}

}  // namespace zorvik::docx
