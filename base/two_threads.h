// Independent pieces of work spread over this thread and a second one.
//
//   for_each_on_two_threads(table.column_count(), [&](std::size_t column) {
//     clean_column(table, column);
//   });
//
// work(i) runs once for every i in 0 … count-1, on this thread or on a second one, each
// thread taking the lowest index not yet taken, so that pieces of uneven size spread over
// both. The pieces must not write to the same data.
//
// With a `start`, each thread calls start(i) as it takes piece i, one call at a time and
// in index order: start(i) has returned before piece i+1 is taken. It is the place for
// what must happen in order, such as telling the progress or hearing a cancel; when it
// throws, piece i counts as failed and work(i) does not run.
//
// A failure stops the handing out of further indices; the pieces already taken run to
// their end, and then the failure of the lowest index is thrown here. So when piece i
// fails, every piece below i has run (or failed, and then its failure is the one thrown),
// and pieces above i may or may not have run. With fewer than two pieces or on a
// one-core machine everything runs here, in order.
#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace zorvik {

template <typename Start, typename Work>
void for_each_on_two_threads(std::size_t count, Start start, Work work) {
  if (count < 2 || std::thread::hardware_concurrency() < 2) {
    for (std::size_t i = 0; i < count; ++i) {
      start(i);
      work(i);
    }
    return;
  }
  std::mutex mutex;  // guards the fields below and serialises start()
  std::size_t next = 0;
  bool stop = false;
  std::size_t failed_at = count;
  std::exception_ptr failure;
  const auto fail = [&](std::size_t i) {  // with the mutex held
    if (i < failed_at) {
      failed_at = i;
      failure = std::current_exception();
    }
    stop = true;
  };
  const auto take_pieces = [&] {
    for (;;) {
      std::size_t i;
      {
        std::lock_guard lock(mutex);
        if (stop || next == count) return;
        i = next++;
        try {
          start(i);
        } catch (...) {
          fail(i);
          return;
        }
      }
      try {
        work(i);
      } catch (...) {
        std::lock_guard lock(mutex);
        fail(i);
        return;
      }
    }
  };
  std::thread second;
  try {
    second = std::thread(take_pieces);
  } catch (const std::system_error&) {
    // No second thread to be had: this one takes every piece.
  }
  take_pieces();
  if (second.joinable()) second.join();
  if (failure) std::rethrow_exception(failure);
}

template <typename Work>
void for_each_on_two_threads(std::size_t count, Work work) {
  for_each_on_two_threads(
      count, [](std::size_t) {}, work);
}

}  // namespace zorvik
