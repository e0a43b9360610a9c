// How the value operations and filters report that they cannot proceed, and the work
// budget of one render they charge what they build to.
//
// They know nothing of template positions: they throw Failure with a message, and the
// renderer turns it into a RenderError at the position of the expression being evaluated.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "office/jinja/value.h"

namespace zorvik::jinja {

class Failure : public std::runtime_error {
 public:
  explicit Failure(const std::string& message) : std::runtime_error(message) {}
};

// What one render may build, taken from RenderOptions, and what it has built so far.
//
// Every place that builds a string, a list or an object charges it here before it
// allocates (or, where the size is known only afterwards and cannot exceed what already
// exists by more than a small factor, right after): a string by its bytes, a list or an
// object by its items. A charge fails when the value would be bigger than any one value
// may be (a list or an object counts kItemBytes per item), which bounds live memory, or
// when the render would have created more bytes or items in all than its budget, which
// bounds the work of loops that build and throw away values.
struct Limits {
  std::size_t max_value_bytes = std::size_t{256} << 20;
  std::size_t max_created_bytes = std::size_t{2} << 30;
  std::size_t max_created_items = 20'000'000;
  std::size_t created_bytes = 0;
  std::size_t created_items = 0;
  // The emit hook escapes markup itself (a document), so the escaping filters leave text
  // as it is and it is escaped once, when printed.
  bool hook_escapes = false;
};

// The memory one item of a list or one entry of an object takes, for the bound on a value.
constexpr std::size_t kItemBytes = sizeof(Value);

// The failures of the charges below, with the bound they hit in the message.
[[noreturn]] void value_too_big(const Limits& limits);
[[noreturn]] void too_many_bytes(const Limits& limits);
[[noreturn]] void too_many_items(const Limits& limits);

// A string that will be `size` bytes long, of which `added` are new since it was last
// charged (a string built piece by piece charges each piece as it grows).
inline void charge_bytes(Limits& limits, std::size_t size, std::size_t added) {
  if (size > limits.max_value_bytes) value_too_big(limits);
  if (added > limits.max_created_bytes - limits.created_bytes) too_many_bytes(limits);
  limits.created_bytes += added;
}
inline void charge_bytes(Limits& limits, std::size_t size) {
  charge_bytes(limits, size, size);
}

// A list or an object that will hold `count` items, of which `added` are new since it was
// last charged.
inline void charge_items(Limits& limits, std::size_t count, std::size_t added) {
  if (count > limits.max_value_bytes / kItemBytes) value_too_big(limits);
  if (added > limits.max_created_items - limits.created_items) too_many_items(limits);
  limits.created_items += added;
}
inline void charge_items(Limits& limits, std::size_t count) {
  charge_items(limits, count, count);
}

// Work that reads `bytes` of a value without building one (indexing a string walks its
// characters) counts against the bytes a render may create.
inline void charge_scan(Limits& limits, std::size_t bytes) {
  charge_bytes(limits, 0, bytes);
}

// The limits of the render under way on this thread, for the deep comparisons of values
// (equals and compare of value.h), which take none of their own: a comparison of nested
// lists can walk far more items than the lists took to build when their items share
// their parts. Set by the renderer for the time of a render; null outside one.
Limits* render_limits();
class RenderLimitsScope {
 public:
  explicit RenderLimitsScope(Limits& limits);
  ~RenderLimitsScope();
  RenderLimitsScope(const RenderLimitsScope&) = delete;
  RenderLimitsScope& operator=(const RenderLimitsScope&) = delete;

 private:
  Limits* saved_;
};
// Charges a comparison reading `bytes` (a string's bytes, kItemBytes per item of a list or
// an object) to the render under way, if any.
inline void charge_comparison(std::size_t bytes) {
  if (Limits* limits = render_limits()) charge_scan(*limits, bytes);
}

// `s`, charged as a new string: for results no bigger than a few times their input.
inline Value charged(std::string s, Limits& limits) {
  charge_bytes(limits, s.size());
  return Value(std::move(s));
}
inline Value charged(List list, Limits& limits) {
  charge_items(limits, list.size());
  return Value(std::move(list));
}

// A string built piece by piece: charge(n) before appending n more bytes, or
// charge_appended() after appending a piece whose size was not known before it was formed.
class GrowingText {
 public:
  GrowingText(std::string& text, Limits& limits)
      : text_(text), limits_(limits), charged_(text.size()) {}
  void charge(std::size_t more) {
    std::size_t size = text_.size() + more;
    if (size > charged_) charge_bytes(limits_, size, size - charged_);
    if (size > charged_) charged_ = size;
  }
  void charge_appended() { charge(0); }
  void append(std::string_view piece) {
    charge(piece.size());
    text_.append(piece);
  }
  // Appends a value's printed text (to_text) within the bound on a value.
  void append_text(const Value& value);

 private:
  std::string& text_;
  Limits& limits_;
  std::size_t charged_;
};

// A value's printed text (to_text) appended to `out`, charged, failing before a list or an
// object whose items share their parts grows beyond the bound on a value.
void append_charged_text(std::string& out, const Value& value, Limits& limits);
std::string charged_text(const Value& value, Limits& limits);

}  // namespace zorvik::jinja
