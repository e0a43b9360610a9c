#include "base/cancel_point.h"

#include <thread>

#include <gtest/gtest.h>

namespace zorvik {
namespace {

TEST(CancelPointTest, TheInnermostScopeOfTheThreadHolds) {
  std::string heard;
  cancel_point();  // no scope: nothing happens
  const std::function<void()> outer = [&] { heard += "outer "; };
  const std::function<void()> inner = [&] { heard += "inner "; };
  {
    const CancelScope a(outer);
    cancel_point();
    {
      const CancelScope b(inner);
      cancel_point();
      // Another thread has no scope of its own.
      std::thread([] { cancel_point(); }).join();
    }
    cancel_point();
  }
  cancel_point();
  EXPECT_EQ(heard, "outer inner outer ");
}

}  // namespace
}  // namespace zorvik
