/*
 * Checks for_each_on_two_threads: every piece runs once, start() calls come in index order, the
 * lowest-index failure is the one thrown, and a failing start() stops further pieces.
 */
#include "base/two_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zorvik {
namespace {

TEST(TwoThreadsTest, EveryPieceRunsOnceAndStartsInOrder) {
  // Counts 0 and 1 take the in-line path; the larger ones use both threads on a machine with two
  // or more cores.
  for (std::size_t count : {0u, 1u, 2u, 7u, 1000u}) {
    std::vector<std::atomic<int>> runs(count);
    // A plain vector suffices because start() runs one call at a time.
    std::vector<std::size_t> started;
    for_each_on_two_threads(
        count, [&](std::size_t i) { started.push_back(i); },
        [&](std::size_t i) {
          // Every fifth piece is slow, so the two threads take uneven shares.
          if (i % 5 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
          ++runs[i];
        });
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << i << " of " << count;
    ASSERT_EQ(started.size(), count);
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(started[i], i);
  }
}

// The failure thrown is the lowest one, every piece below it has run, and no piece is
// taken once a failure is known.
TEST(TwoThreadsTest, TheLowestFailureIsThrownAfterThePiecesBelowIt) {
  for (int round = 0; round < 50; ++round) {
    std::vector<std::atomic<int>> runs(40);
    try {
      for_each_on_two_threads(runs.size(), [&](std::size_t i) {
        if (i == 9 || i == 11) {
          // The delay grows with the round, from 0 to 980 microseconds, so piece 11 may fail
          // before or after piece 9; either way "9" must be thrown.
          if (i == 9) std::this_thread::sleep_for(std::chrono::microseconds(round * 20));
          throw std::runtime_error(std::to_string(i));
        }
        ++runs[i];
      });
      FAIL() << "no failure";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "9");
    }
    for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(runs[i].load(), 1) << i;
    std::size_t after = 0;
    for (std::size_t i = 12; i < runs.size(); ++i) after += runs[i].load();
    // A few pieces above 11 may already have been taken when the failure became known; more than
    // three means handing out went on.
    EXPECT_LE(after, 3u) << "pieces taken long after the failure";
  }
}

// A failing start(i) keeps work(i) from running, and the pieces after it from starting.
TEST(TwoThreadsTest, AFailingStartStopsTheHandingOut) {
  std::vector<std::atomic<int>> runs(10);
  std::vector<std::size_t> started;
  EXPECT_THROW(for_each_on_two_threads(
                   runs.size(),
                   [&](std::size_t i) {
                     // The throw comes before the push, so 4 never appears in started.
                     if (i == 4) throw std::runtime_error("stop");
                     started.push_back(i);
                   },
                   [&](std::size_t i) { ++runs[i]; }),
               std::runtime_error);
  EXPECT_EQ(started, (std::vector<std::size_t>{0, 1, 2, 3}));
  for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].load(), i < 4 ? 1 : 0) << i;
}

}  // namespace
}  // namespace zorvik
