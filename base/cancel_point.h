// Cancel points: where long work deep inside a writer or a scan may stop.
//
// Code that runs long without knowing the operation it serves (a workbook writer, a pass
// over a million rows) calls cancel_point() now and then. An operation that can be
// cancelled says, for the work it runs on one thread, what a cancel point does: usually
// Reporter::check_cancelled(), which throws once the user has cancelled.
//
//   CancelScope scope([&] { reporter.check_cancelled(); });
//   written = write_report(...);  // stops within one buffer of XML after a cancel
//
// Without a scope on the thread, cancel_point() does nothing. Scopes nest; the innermost
// one holds. A cancel point costs a thread-local load when nothing is installed, so it
// may sit in loops, every few thousand passes.
#pragma once

#include <functional>

namespace zorvik {

class CancelScope {
 public:
  explicit CancelScope(const std::function<void()>& check);
  ~CancelScope();
  CancelScope(const CancelScope&) = delete;
  CancelScope& operator=(const CancelScope&) = delete;

 private:
  const std::function<void()>* outer_;
};

// Runs the check of this thread's innermost CancelScope, which may throw.
void cancel_point();

}  // namespace zorvik
