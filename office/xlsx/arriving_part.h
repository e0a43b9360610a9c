// A sheet part inflated on a second thread while this one parses what has arrived.
//
// The inflated bytes go into one buffer of the part's declared size, in slices, so what
// has arrived never moves and the parser may keep views into it. more() is the
// XmlScanner::More of the part: it waits for the next slice. Inflating a sheet takes a
// fifth to a quarter of the time of parsing it, so the parser seldom waits, and the time
// of inflating is off the clock of reading the sheet.
//
// A damaged entry is told by finish(), once every slice is out; more() rethrows the
// failure when the parser waits for bytes that will not come.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string_view>
#include <thread>

#include "base/byte_buffer.h"
#include "office/zip/zip_archive.h"

namespace zorvik::xlsx {

class ArrivingPart {
 public:
  // Starts inflating `entry`, in slices of FetchedEntry::kSlice bytes; where no thread can
  // be had, inflates it here and now. With `test_slice`, the part is inflated here and now
  // and handed out that many bytes at a time, so that a test sees it arrive in pieces, cut
  // at the same places every time.
  explicit ArrivingPart(FetchedEntry&& entry, std::uint32_t test_slice = 0);
  // Stops the inflating, if it is still going, and waits for the thread.
  ~ArrivingPart();
  ArrivingPart(const ArrivingPart&) = delete;
  ArrivingPart& operator=(const ArrivingPart&) = delete;

  // The declared size of the part.
  std::size_t size() const { return bytes_.size(); }

  // Waits until more than `view` has arrived, or the inflating has ended, and sets `view`
  // to all bytes so far. True when that is the whole part, inflated sound. Rethrows the
  // inflater's failure when no more bytes will come.
  bool more(std::string_view& view);

  // Waits for the end of the inflating: null when the part inflated sound, else what
  // went wrong (a PackageError).
  std::exception_ptr finish();

 private:
  void inflate();

  FetchedEntry entry_;
  ByteBuffer bytes_;
  std::mutex mutex_;
  std::condition_variable changed_;
  const std::uint32_t test_slice_;
  std::size_t arrived_ = 0;  // under mutex_
  bool ended_ = false;       // under mutex_
  std::exception_ptr failure_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace zorvik::xlsx
