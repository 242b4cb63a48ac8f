// The guard that releases a decoder's heap blocks on every failure path.
#include <gtest/gtest.h>
#include "foundation/scope_exit.h"

TEST(ScopeExit, RunsAtTheEndOfTheScopeUnlessDismissed) {
  int runs = 0;
  {
    ScopeExit guard([&runs] { ++runs; });
    EXPECT_EQ(runs, 0);
  }
  EXPECT_EQ(runs, 1);
  {
    ScopeExit guard([&runs] { ++runs; });
    guard.dismiss();
  }
  EXPECT_EQ(runs, 1);
}
