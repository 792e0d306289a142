#include "platform/host.h"

#include <gtest/gtest.h>

namespace torvane {
namespace {

// Only Windows opens a console window for a program started outside any
// console; everywhere else the tool runs where it was started and never waits.
TEST(Host, OnlyWindowsGivesTheToolAConsoleWindowOfItsOwn) {
#ifdef _WIN32
  GTEST_SKIP() << "a double-click is not a unit test's to make";
#else
  EXPECT_FALSE(hasConsoleWindowOfItsOwn());
#endif
}

}  // namespace
}  // namespace torvane
