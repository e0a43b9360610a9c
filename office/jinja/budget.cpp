/*
 * Keeps a per-thread pointer to the budget of the render in progress and raises the failures that
 * name the bound that was hit. RenderLimitsScope installs a Limits for its lifetime and puts back
 * the previous one when it ends, so scopes nest; render_limits() reads whichever is current.
 * append_charged_text, GrowingText::append_text and charged_text turn a value into text under
 * max_value_bytes. If the value would pass that bound, they cut the partial text away before
 * throwing; otherwise they charge the bytes added against the budget.
 */
#include <string>

#include "office/jinja/failure.h"

namespace zorvik::jinja {
namespace {

// A bound in bytes as the messages name it: in gibibytes or mebibytes when it is a whole
// number of them.
std::string bytes_text(std::size_t bytes) {
  // Uses the largest unit that divides the bound exactly: 2^31 gives "2 ГиБ", 256·2^20 gives "256
  // МиБ", 1.5·2^30 gives "1536 МиБ", and 5000 gives "5000 байт".
  constexpr std::size_t kMiB = std::size_t{1} << 20, kGiB = std::size_t{1} << 30;
  if (bytes >= kGiB && bytes % kGiB == 0) return std::to_string(bytes / kGiB) + " ГиБ";
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " МиБ";
  return std::to_string(bytes) + " байт";
}

// Null outside any RenderLimitsScope. Because it is thread_local, renders on different threads
// never see each other's budget.
thread_local Limits* current_limits = nullptr;

}  // namespace

Limits* render_limits() {
  return current_limits;
}

// Only the address is kept, so `limits` must outlive the scope. Saving the old pointer lets an
// inner scope hand control back to the outer one.
RenderLimitsScope::RenderLimitsScope(Limits& limits) : saved_(current_limits) {
  current_limits = &limits;
}

RenderLimitsScope::~RenderLimitsScope() {
  current_limits = saved_;
}

void value_too_big(const Limits& limits) {
  throw Failure("результат слишком велик (предел " + bytes_text(limits.max_value_bytes) + ")");
}

void too_many_bytes(const Limits& limits) {
  throw Failure("шаблон создаёт слишком много данных (предел " +
                bytes_text(limits.max_created_bytes) + ")");
}

void too_many_items(const Limits& limits) {
  throw Failure("шаблон создаёт слишком много данных (предел " +
                std::to_string(limits.max_created_items) + " элементов)");
}

void append_charged_text(std::string& out, const Value& value, Limits& limits) {
  const std::size_t before = out.size();
  if (value.is_string()) {
    const std::string& s = value.as_string();
    // A string is charged before it is copied. The call passes the length the text would reach and
    // the bytes it adds.
    charge_bytes(limits, before + s.size(), s.size());
    out += s;
    return;
  }
  // Any other value is written straight into `out`. On overflow, `out` goes back to its old length
  // so no half-written value stays behind.
  if (!append_text_within(out, value, limits.max_value_bytes)) {
    out.resize(before);
    value_too_big(limits);
  }
  // Charged after the write, since only now is the added length known.
  charge_bytes(limits, out.size(), out.size() - before);
}

void GrowingText::append_text(const Value& value) {
  if (value.is_string()) return append(value.as_string());
  const std::size_t before = text_.size();
  // The same roll-back-then-throw as in append_charged_text, applied to the text this object
  // keeps.
  if (!append_text_within(text_, value, limits_.max_value_bytes)) {
    text_.resize(before);
    value_too_big(limits_);
  }
  charge_appended();
}

// Starts from empty, so the whole result is what gets charged.
std::string charged_text(const Value& value, Limits& limits) {
  std::string out;
  append_charged_text(out, value, limits);
  return out;
}

}  // namespace zorvik::jinja
