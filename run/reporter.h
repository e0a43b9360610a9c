// How an operation tells its user what happened.
//
// An operation never shows anything itself: it calls message() for every message box
// and progress() as it goes. The window queues the boxes for its own thread, the
// command line prints them, a test records them.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace zorvik {

// The user asked to stop the run (the window's «Отмена», Ctrl+C on the command line).
// Kind "Cancelled". Thrown by Reporter::check_cancelled() at a document, row or step
// boundary; the operation's top removes what it had not finished and reports how much
// was made.
class Cancelled : public Error {
 public:
  explicit Cancelled(std::source_location where = std::source_location::current())
      : Error("Cancelled", "the run was cancelled", where) {}
};

enum class MessageKind { Error, Warning, Info };

std::string_view message_kind_name(MessageKind kind);  // "error", "warning", "info"

class Reporter {
 public:
  Reporter() = default;
  // A copy starts with the original's cancel flag.
  Reporter(const Reporter& other) noexcept
      : cancelled_(other.cancelled()), stopped_(other.stopped()) {}
  Reporter& operator=(const Reporter& other) noexcept {
    cancelled_.store(other.cancelled(), std::memory_order_relaxed);
    stopped_.store(other.stopped(), std::memory_order_relaxed);
    return *this;
  }
  virtual ~Reporter() = default;

  // One modal message box, in the order the operation emits them.
  virtual void message(MessageKind kind, std::string_view title, std::string_view text) = 0;

  // What the operation is doing: `step` names it ("документ"), `done` of `total` units
  // are finished (total 0 when unknown). Cheap to call often. An operation that works on
  // two threads may call it from either, one call at a time.
  virtual void progress(std::string_view step, std::size_t done, std::size_t total) {}

  // Asks the run to stop at its next boundary. Safe from any thread and from a signal
  // handler (one lock-free store).
  void cancel() noexcept { cancelled_.store(true, std::memory_order_relaxed); }
  bool cancelled() const noexcept { return cancelled_.load(std::memory_order_relaxed); }
  // Throws Cancelled once cancel() was called; operations call it at every boundary.
  void check_cancelled(std::source_location where = std::source_location::current()) const {
    if (!cancelled()) return;
    stopped_.store(true, std::memory_order_relaxed);
    throw Cancelled(where);
  }
  // Whether the run stopped for the cancel: check_cancelled() threw. A cancel that comes
  // after the last boundary leaves the run to finish, and then this stays false.
  bool stopped() const noexcept { return stopped_.load(std::memory_order_relaxed); }

 private:
  std::atomic<bool> cancelled_{false};
  mutable std::atomic<bool> stopped_{false};
  static_assert(std::atomic<bool>::is_always_lock_free);
};

// The text of the one box a cancelled run ends with: `stopped` ("Создание документов
// прервано"), then what was counted ("создано") with `done` of `total`:
// "Создание документов прервано: создано 37 из 120".
std::string cancelled_text(std::string_view stopped, std::string_view counted, std::size_t done,
                           std::size_t total);

struct ReportedMessage {
  MessageKind kind;
  std::string title;
  std::string text;
  bool operator==(const ReportedMessage&) const = default;
};

// Keeps every message; for tests and for callers that decide later what to show.
class RecordingReporter : public Reporter {
 public:
  void message(MessageKind kind, std::string_view title, std::string_view text) override {
    messages.push_back({kind, std::string(title), std::string(text)});
  }
  bool has_error() const {
    for (const auto& m : messages)
      if (m.kind == MessageKind::Error) return true;
    return false;
  }
  std::vector<ReportedMessage> messages;
};

}  // namespace zorvik
