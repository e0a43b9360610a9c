/*
 * Inflates a zip entry into a buffer of its declared size, on a worker thread when one starts, and
 * hands the bytes to a parser as they arrive. Each callback stores the arrived count under mutex_
 * and signals changed_. more() and finish() wait on that signal, and inflate() ends by storing any
 * failure and setting ended_.
 */
#include "office/xlsx/arriving_part.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace zorvik::xlsx {

ArrivingPart::ArrivingPart(FetchedEntry&& entry, std::uint32_t test_slice)
    : entry_(std::move(entry)),
      bytes_(static_cast<std::size_t>(entry_.size())),
      test_slice_(test_slice) {
  if (test_slice_ != 0) {
    inflate();
    return;
  }
  try {
    thread_ = std::thread([this] { inflate(); });
  } catch (const std::system_error&) {
    inflate();
  }
}

ArrivingPart::~ArrivingPart() {
  // The callback then returns false, so inflate_into stops early and the join cannot wait long.
  stop_.store(true, std::memory_order_relaxed);
  if (thread_.joinable()) thread_.join();
}

void ArrivingPart::inflate() {
  std::exception_ptr failure;
  try {
    std::move(entry_).inflate_into(bytes_, FetchedEntry::kSlice, [this](std::size_t arrived) {
      if (stop_.load(std::memory_order_relaxed)) return false;
      {
        std::lock_guard lock(mutex_);
        arrived_ = arrived;
      }
      changed_.notify_one();
      return true;
    });
  } catch (...) {
    failure = std::current_exception();
  }
  {
    std::lock_guard lock(mutex_);
    failure_ = failure;
    ended_ = true;
  }
  changed_.notify_one();
}

bool ArrivingPart::more(std::string_view& view) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return arrived_ > view.size() || ended_; });
  std::size_t shown = arrived_;
  // In test mode every byte has already arrived. The cap grows the view by at most test_slice_ per
  // call: with 10 shown and a slice of 3, the view becomes 13.
  if (test_slice_ != 0) shown = std::min(shown, view.size() + test_slice_);
  if (shown == view.size() && failure_) std::rethrow_exception(failure_);
  view = std::string_view(bytes_.data(), shown);
  return ended_ && !failure_ && shown == bytes_.size();
}

std::exception_ptr ArrivingPart::finish() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return ended_; });
  return failure_;
}

}  // namespace zorvik::xlsx
