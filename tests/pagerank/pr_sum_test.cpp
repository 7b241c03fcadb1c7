// The PageRank aggregator's folds, one computed vertex at a time: what enters the mass in
// superstep 1 and later, and where exactly the converged flag flips. Runs without MPI.
#include "apps/pagerank/pr_sum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "apps/pagerank/pr_combiner.h"
#include "runtime/run_state.h"
#include "tests/support/case_name.h"

namespace {

struct Fold {
    const char* what;
    int step;
    bool has_edges;
    double pr, delta;
    double value_after;  // starting from init and one vertex folded
    bool flag_after;
};

class PRSumFold : public testing::TestWithParam<Fold> {};

constexpr int kVertices = 4;
const double kThreshold = 0.01 / static_cast<double>(kVertices);

TEST_P(PRSumFold, OneVertex) {
    const Fold& c = GetParam();
    global_step_num = c.step;
    global_vnum = kVertices;
    PRVertex v;
    v.value.pr = c.pr;
    v.value.delta = c.delta;
    if (c.has_edges) v.value.edges.push_back({1, 0, 0});
    PRSum sum;
    sum.init();
    sum.stepPartialV(&v);
    if (std::isnan(c.value_after))
        EXPECT_TRUE(std::isnan(sum.finishPartial()->value)) << sum.finishPartial()->value;
    else
        EXPECT_EQ(sum.finishPartial()->value, c.value_after);
    EXPECT_EQ(sum.finishPartial()->flag, c.flag_after);
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    , PRSumFold,
    testing::Values(
        // Superstep 1 sums every initial rank and never looks at the change.
        Fold{"step 1 with edges", 1, true, 0.75, 1.01, 0.75, true},
        Fold{"step 1 without edges", 1, false, 0.75, 1.01, 0.75, true},
        // Later only vertices without out-edges add their rank.
        Fold{"step 2 with edges", 2, true, 0.75, 0.0, 0.0, true},
        Fold{"step 2 without edges", 2, false, 0.75, 0.0, 0.75, true},
        Fold{"change of 1.01 clears the flag", 2, true, 0.75, 1.01, 0.0, false},
        // The comparison is strict: a change of exactly 0.01/N still counts as settled.
        Fold{"change at the threshold", 3, true, 0.5, kThreshold, 0.0, true},
        Fold{"change just above the threshold", 3, true, 0.5, std::nextafter(kThreshold, 1.0), 0.0,
             false},
        // Only a change known to be small settles the vertex.
        Fold{"NaN change clears the flag", 3, false, 0.5, kNaN, 0.5, false},
        // A rank that is not a finite number makes the mass NaN, with or without edges.
        Fold{"infinite rank with edges", 3, true, kInf, 0.0, kNaN, true},
        Fold{"NaN rank without edges", 3, false, kNaN, kNaN, kNaN, false},
        Fold{"infinite normalised rank", 2, true, -kInf, 1.01, kNaN, false},
        Fold{"infinite initial rank is summed as it is", 1, true, kInf, 1.01, kInf, true}),
    [](const testing::TestParamInfo<Fold>& info) {
        return testsupport::case_name(info.param.what);
    });

TEST(PRSum, FinalFoldAddsPartialsAndAndsFlags) {
    PRSum sum;
    sum.init();
    sum.agg.value = 0.25;
    doublepair settled{true, 0.5};
    sum.stepFinal(&settled);
    EXPECT_EQ(sum.finishFinal()->value, 0.75);
    EXPECT_TRUE(sum.finishFinal()->flag);
    doublepair unsettled{false, 0.125};
    sum.stepFinal(&unsettled);
    sum.stepFinal(&settled);  // a later settled partial does not set the flag again
    EXPECT_EQ(sum.finishFinal()->value, 1.375);
    EXPECT_FALSE(sum.finishFinal()->flag);
}

TEST(PRSum, InitForgetsThePreviousSuperstep) {
    PRSum sum;
    sum.agg = {false, 3.0};
    sum.init();
    EXPECT_TRUE(sum.agg.flag);
    EXPECT_EQ(sum.agg.value, 0.0);
}

// Superstep 2 divides every initial rank by superstep 1's final value; a value that
// cannot be normalised ends the job on the master. Later values (the dangling mass) may
// well be 0.
TEST(PRSum, FinalSumOfInitialRanksMustBeFiniteAndPositive) {
    const double inf = std::numeric_limits<double>::infinity();
    struct SumCase {
        int step;
        double value;
        const char* printed;  // as a pattern; null: accepted
    };
    const SumCase cases[] = {
        {1, 1.0, nullptr}, {1, 1e-300, nullptr}, {2, 0.0, nullptr}, {3, 0.0, nullptr},
        {1, 0.0, "0"},     {1, -0.0, "0"},       {1, -2.5, "-2.5"}, {1, inf, "inf"},
        {1, -inf, "-inf"}, {1, kNaN, "-?nan"},
    };
    for (const SumCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "superstep " << c.step << ", sum " << c.value);
        global_step_num = c.step;
        PRSum sum;
        sum.init();
        doublepair part{true, c.value};
        sum.stepFinal(&part);
        if (c.printed == nullptr) {
            EXPECT_EQ(sum.finishFinal(), &sum.agg);
            continue;
        }
        EXPECT_EXIT(sum.finishFinal(), testing::ExitedWithCode(255),
                    std::string("^The initial ranks sum to ") + c.printed +
                        ", which cannot be normalised: the sum must be finite and greater than "
                        "0\n$");
    }
}

// From superstep 2 on a final mass that is not a finite number ends the job: in superstep
// 2 with the sum of superstep 1, by which the ranks were divided, later with the superstep.
TEST(PRSum, FinalMassThatIsNotFiniteEndsTheJob) {
    struct MassCase {
        int step;
        double value;
        const char* line;  // null: accepted
    };
    const char* const normalised =
        "^The initial ranks sum to 1e-300, and divided by that sum they leave the range of a "
        "double: initial ranks of both signs cancel nearly to 0\n$";
    const MassCase cases[] = {
        {2, 0.25, nullptr},
        {2, kNaN, normalised},
        {2, kInf, normalised},
        {3, 1e300, nullptr},
        {3, kNaN,
         "^The ranks leave the range of a double after superstep 3: initial ranks of both signs, "
         "normalised, grow beyond it\n$"},
        {12, -kInf, "^The ranks leave the range of a double after superstep 12: "},
    };
    for (const MassCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "superstep " << c.step << ", mass " << c.value);
        PRSum sum;
        global_step_num = 1;  // the master's superstep 1, which records the sum
        sum.init();
        sum.agg.value = 1e-300;
        sum.finishFinal();
        global_step_num = c.step;
        sum.init();
        doublepair part{false, c.value};
        sum.stepFinal(&part);
        if (c.line == nullptr) {
            EXPECT_EQ(sum.finishFinal(), &sum.agg);
            continue;
        }
        EXPECT_EXIT(sum.finishFinal(), testing::ExitedWithCode(255), c.line);
    }
}

TEST(PRCombiner, AddsTheSecondShareToTheFirst) {
    PRCombiner c;
    double old = 0.25;
    c.combine(old, 0.125);
    EXPECT_EQ(old, 0.375);
}

}  // namespace
