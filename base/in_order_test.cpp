#include "base/in_order.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>

namespace zorvik {
namespace {

// An item that counts how many of its kind are alive, so that dropped items are seen.
struct Counted {
  explicit Counted(std::size_t index) : index(index) { ++alive; }
  Counted(Counted&& other) noexcept : index(other.index) { ++alive; }
  Counted(const Counted&) = delete;
  ~Counted() { --alive; }
  std::size_t index;
  static inline std::atomic<int> alive = 0;
};

TEST(InOrderTest, ItemsAreMadeOnTheSecondThreadAndTakenHereInOrder) {
  for (std::size_t count : {0, 1, 2, 7, 200}) {
    std::vector<std::size_t> taken;
    std::set<std::thread::id> makers;
    std::mutex mutex;
    const std::thread::id here = std::this_thread::get_id();
    std::thread::id other;
    make_in_order<Counted>(
        count,
        [&](std::size_t i) {
          std::lock_guard lock(mutex);
          makers.insert(std::this_thread::get_id());
          if (std::this_thread::get_id() != here) other = std::this_thread::get_id();
          return Counted(i);
        },
        [&](std::size_t i, Counted item) {
          EXPECT_EQ(item.index, i);
          EXPECT_EQ(std::this_thread::get_id(), here);
          taken.push_back(i);
        });
    ASSERT_EQ(taken.size(), count);
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(taken[i], i);
    // Made on the second thread, when there is one to run it.
    if (count >= 2 && std::thread::hardware_concurrency() > 1)
      EXPECT_EQ(makers, std::set<std::thread::id>{other});
    EXPECT_EQ(Counted::alive, 0);
  }
}

// A failure on either thread, in making or in taking, ends the work at its item: every
// item before it is taken, none after it, and nothing made ahead is left alive.
TEST(InOrderTest, AFailureStopsAtItsItem) {
  struct Case {
    std::size_t failing;
    bool in_take;
  };
  for (const Case c : {Case{0, false}, Case{5, false}, Case{6, false}, Case{5, true}, Case{6, true},
                       Case{99, false}}) {
    SCOPED_TRACE(std::to_string(c.failing) + (c.in_take ? " in take" : " in make"));
    std::vector<std::size_t> taken;
    EXPECT_THROW(make_in_order<Counted>(
                     100,
                     [&](std::size_t i) {
                       if (!c.in_take && i == c.failing) throw std::runtime_error("make");
                       return Counted(i);
                     },
                     [&](std::size_t i, Counted) {
                       if (c.in_take && i == c.failing) throw std::runtime_error("take");
                       taken.push_back(i);
                     }),
                 std::runtime_error);
    ASSERT_EQ(taken.size(), c.failing);
    for (std::size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(taken[i], i);
    EXPECT_EQ(Counted::alive, 0);
  }
}

}  // namespace
}  // namespace zorvik
