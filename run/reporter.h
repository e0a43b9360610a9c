// How an operation tells its user what happened.
//
// An operation never shows anything itself: it calls message() for every message box
// and progress() as it goes. The window queues the boxes for its own thread, the
// command line prints them, a test records them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik {

enum class MessageKind { Error, Warning, Info };

std::string_view message_kind_name(MessageKind kind);  // "error", "warning", "info"

class Reporter {
 public:
  virtual ~Reporter() = default;

  // One modal message box, in the order the operation emits them.
  virtual void message(MessageKind kind, std::string_view title, std::string_view text) = 0;

  // What the operation is doing: `step` names it ("документ"), `done` of `total` units
  // are finished (total 0 when unknown). Cheap to call often.
  virtual void progress(std::string_view step, std::size_t done, std::size_t total) {}
};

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
