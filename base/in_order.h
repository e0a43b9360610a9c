// Making a run's items on a second thread while this one takes them, in order.
//
//   make_in_order<std::string>(
//       rows.size(),
//       [&](std::size_t i) { return render(i); },                      // the second thread
//       [&](std::size_t i, std::string bytes) { write(i, bytes); });  // this one: 0, 1, 2 …
//
// A pipeline of two stages: `make` runs on a second thread for 0, 1, 2 … in turn (on a
// one-core machine, on this thread), while `take` runs here for the items already made,
// in the same order, so whatever it does happens as if the items had been made and taken
// one after another. The second thread works at most a few items ahead. Give `make` the
// work that needs only the processor and `take` the work with the file system, which
// two threads writing into one folder would only queue up for.
//
// A failure of make(i) or take(i) ends the work: the failure is thrown here once every
// item before i has been taken, and items after i that were made are dropped untaken.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

namespace zorvik {

template <typename Item, typename Make, typename Take>
void make_in_order(std::size_t count, Make make, Take take) {
  if (count < 2 || std::thread::hardware_concurrency() < 2) {
    for (std::size_t i = 0; i < count; ++i) take(i, make(i));
    return;
  }
  constexpr std::size_t kAhead = 8;
  std::deque<Item> made;  // made and not yet taken, in order
  std::exception_ptr failure;
  std::mutex mutex;
  std::condition_variable changed;
  bool stop = false;
  std::thread second([&] {
    for (std::size_t i = 0; i < count; ++i) {
      {
        // A full queue is left to drain to half before making more, so that the two
        // threads wake each other a few times per queue, not once per item.
        std::unique_lock lock(mutex);
        if (made.size() >= kAhead)
          changed.wait(lock, [&] { return stop || made.size() <= kAhead / 2; });
        if (stop) return;
      }
      std::optional<Item> item;
      try {
        item.emplace(make(i));
      } catch (...) {
        std::lock_guard lock(mutex);
        failure = std::current_exception();
        changed.notify_all();
        return;
      }
      bool was_empty;
      {
        std::lock_guard lock(mutex);
        was_empty = made.empty();
        made.push_back(std::move(*item));
      }
      if (was_empty) changed.notify_all();
    }
  });
  const auto finish = [&] {
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    changed.notify_all();
    second.join();
  };
  try {
    for (std::size_t i = 0; i < count; ++i) {
      std::optional<Item> item;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return !made.empty() || failure; });
        if (made.empty()) std::rethrow_exception(failure);
        item.emplace(std::move(made.front()));
        made.pop_front();
        if (made.size() == kAhead / 2) changed.notify_all();
      }
      take(i, std::move(*item));
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

}  // namespace zorvik
