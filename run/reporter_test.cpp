#include "run/reporter.h"

#include <gtest/gtest.h>

namespace zorvik {
namespace {

struct SilentReporter : Reporter {
  void message(MessageKind, std::string_view, std::string_view) override {}
};

// A run stops for a cancel only at a boundary: a cancel after the last one lets the run
// finish, and the run does not count as stopped (its message says done).
TEST(ReporterTest, ARunStopsForACancelOnlyAtABoundary) {
  SilentReporter reporter;
  EXPECT_NO_THROW(reporter.check_cancelled());
  reporter.cancel();
  EXPECT_TRUE(reporter.cancelled());
  EXPECT_FALSE(reporter.stopped()) << "cancelled after the last boundary";
  EXPECT_THROW(reporter.check_cancelled(), Cancelled);
  EXPECT_TRUE(reporter.stopped());
}

}  // namespace
}  // namespace zorvik
