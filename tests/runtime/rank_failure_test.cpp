// Fails on rank 1 alone. Registered to show that an assertion failing on a worker other
// than the master fails the whole run, and that the failure is reported with its rank.
#include <gtest/gtest.h>

#include "runtime/workers.h"

namespace {

TEST(RankFailure, FailsOnRankOneOnly) { EXPECT_NE(_my_rank, 1) << "deliberate failure"; }

}  // namespace
