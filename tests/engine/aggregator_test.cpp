// Aggregator synchronisation: the master folds the other workers' partials into its own
// state in rank order and every worker sees the result, bit for bit, in the next superstep;
// without an aggregator no aggregator call and no gather or broadcast happens at all; an
// item that sits out a superstep takes no aggregator step in it.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/engine/job_fixture.h"
#include "tests/engine/mpi_call_counts.h"

namespace enginetest {
namespace {

// Worker partials chosen so that the floating-point sum depends on the order: 0.75 and 0.5
// vanish next to 1e16 (half an ulp there is 1), so only the rank order gives these sums.
double partial(int rank) {
    static const double table[] = {0.75, 1e16, -1e16, 0.5};
    return table[rank % 4];
}

// Superstep s: every worker's single vertex contributes partial(rank) * s.
double fold_in_rank_order(int s) {
    double sum = partial(0) * s;
    for (int i = 1; i < _num_workers; i++) sum += partial(i) * s;
    return sum;
}

double fold_descending(int s) {
    double sum = partial(_num_workers - 1) * s;
    for (int i = _num_workers - 2; i >= 0; i--) sum += partial(i) * s;
    return sum;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class Aggregation : public EngineJobTest {
protected:
    // One vertex per worker in its own block; both compute in supersteps 1 and 2 and halt
    // in 2, so superstep 3 ends the loop.
    void SetUp() override {
        EngineJobTest::SetUp();
        write_part({std::to_string(_my_rank * 100) + " " + std::to_string(_my_rank)});
        hooks().vertex = [](TVertex& v, std::vector<double>&) {
            v.value = partial(_my_rank) * global_step_num;
            if (global_step_num == 2) v.halt();
        };
        hooks().block = [](TBlock& b, std::vector<int>&, std::vector<TVertex*>&) {
            if (global_step_num == 2) b.active = false;
        };
    }
};

TEST_F(Aggregation, MasterFoldsPartialsInRankOrder) {
    if (_num_workers >= 3) {
        ASSERT_FALSE(same_bits(fold_in_rank_order(1), fold_descending(1)))
            << "the partials must make the order visible";
    }
    SumAggregator aggregator;
    mpi_call_counts() = MpiCallCounts();
    JobOutcome o = run_job([&](auto& w) {
        w.compute_mode = COMPUTE_BOTH;
        w.set_aggregator(&aggregator);
    });
    const MpiCallCounts calls = mpi_call_counts();

    EXPECT_EQ(o.final_step, 3);
    // Superstep 2 sees the final value of superstep 1 ...
    std::vector<ComputeRecord> v2 = computes('V', 2);
    ASSERT_EQ(v2.size(), 1u);
    ASSERT_TRUE(v2[0].agg_set);
    EXPECT_TRUE(same_bits(v2[0].agg.sum, fold_in_rank_order(1)))
        << v2[0].agg.sum << " vs " << fold_in_rank_order(1);
    EXPECT_EQ(v2[0].agg.parts, _num_workers);
    // ... and after the loop global_agg holds that of superstep 2, on every worker.
    ASSERT_TRUE(o.agg_set);
    EXPECT_TRUE(same_bits(o.agg.sum, fold_in_rank_order(2)))
        << o.agg.sum << " vs " << fold_in_rank_order(2);
    EXPECT_EQ(o.agg.parts, _num_workers);

    // The calls each worker's aggregator receives: the master folds, the others only hand
    // over their partials; the superstep that ends the loop calls nothing.
    std::vector<AggEvent> expected;
    for (int s = 1; s <= 2; s++) {
        expected.push_back({s, "init", 0});
        expected.push_back({s, "V", static_cast<double>(_my_rank * 100)});
        expected.push_back({s, "B", static_cast<double>(_my_rank)});
        if (_my_rank == MASTER_RANK) {
            for (int i = 1; i < _num_workers; i++) expected.push_back({s, "final", partial(i) * s});
            expected.push_back({s, "finish", fold_in_rank_order(s)});
        } else {
            expected.push_back({s, "partial", partial(_my_rank) * s});
        }
    }
    const std::vector<AggEvent>& got = agg_events();
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); i++) {
        EXPECT_EQ(got[i].step, expected[i].step) << "event " << i;
        EXPECT_EQ(got[i].what, expected[i].what) << "event " << i;
        EXPECT_TRUE(same_bits(got[i].arg, expected[i].arg))
            << "event " << i << " (" << got[i].what << "): " << got[i].arg << " vs "
            << expected[i].arg;
    }

    // One gather (counts, then bytes) and one broadcast (count, then bytes) per superstep.
    EXPECT_EQ(calls.gather, 2);
    EXPECT_EQ(calls.gatherv, 2);
    EXPECT_EQ(calls.bcast, 4);
}

TEST_F(Aggregation, WithoutAggregatorNothingIsSynchronised) {
    mpi_call_counts() = MpiCallCounts();
    JobOutcome o = run_job([](auto& w) { w.compute_mode = COMPUTE_BOTH; });
    const MpiCallCounts calls = mpi_call_counts();

    EXPECT_EQ(o.final_step, 3);
    ASSERT_EQ(records().size(), 4u);  // vertex and block, supersteps 1 and 2
    for (const ComputeRecord& r : records()) EXPECT_FALSE(r.agg_set) << "global_agg set";
    EXPECT_FALSE(o.agg_set);
    EXPECT_TRUE(agg_events().empty());
    EXPECT_EQ(calls.gather, 0);
    EXPECT_EQ(calls.gatherv, 0);
    EXPECT_EQ(calls.bcast, 0);
}

// ---- Items that sit out a superstep ----

class SittingOut : public EngineJobTest, public ::testing::WithParamInterface<int> {};

TEST_P(SittingOut, ItemsThatDoNotComputeAreNotAggregated) {
    const int mode = GetParam();
    const bool vertices = mode != COMPUTE_BLOCKS, blocks = mode != COMPUTE_VERTICES;
    // Two vertices r*100 + j per worker, in blocks 0 and 1. Item 0 computes in supersteps 1
    // and 2; item 1 halts in superstep 1, has no messages, and so sits out superstep 2. The
    // values stay as superstep 1 set them, so an item that is aggregated without computing
    // shows in the sum.
    write_part_bids({0, 1});
    hooks().vertex = [](TVertex& v, std::vector<double>&) {
        v.value = v.line + 1;
        if (v.line == 1 || global_step_num == 2) v.halt();
    };
    hooks().block = [](TBlock& b, std::vector<int>&, std::vector<TVertex*>&) {
        b.value = 10 * (b.begin + 1);
        if (b.begin == 1 || global_step_num == 2) b.active = false;
    };
    SumAggregator aggregator;
    JobOutcome o = run_job([&](auto& w) {
        w.compute_mode = mode;
        w.set_aggregator(&aggregator);
    });

    EXPECT_EQ(o.final_step, 3);
    // The steps each worker's aggregator took, vertices before blocks.
    std::vector<std::pair<int, std::string>> expected;
    for (int s = 1; s <= 2; s++) {
        const int items = s == 1 ? 2 : 1;
        for (int j = 0; vertices && j < items; j++)
            expected.push_back({s, "V " + std::to_string(_my_rank * 100 + j)});
        for (int j = 0; blocks && j < items; j++) expected.push_back({s, "B " + std::to_string(j)});
    }
    std::vector<std::pair<int, std::string>> got;
    for (const AggEvent& e : agg_events())
        if (e.what == "V" || e.what == "B")
            got.push_back({e.step, e.what + " " + std::to_string(static_cast<int>(e.arg))});
    EXPECT_EQ(got, expected);

    // Per worker: both items in superstep 1, item 0 alone in superstep 2.
    const double step1 = _num_workers * ((vertices ? 1 + 2 : 0) + (blocks ? 10 + 20 : 0));
    const double step2 = _num_workers * ((vertices ? 1 : 0) + (blocks ? 10 : 0));
    std::vector<ComputeRecord> seen = computes(vertices ? 'V' : 'B', 2);
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_TRUE(seen[0].agg_set);
    EXPECT_EQ(seen[0].agg.sum, step1);
    ASSERT_TRUE(o.agg_set);
    EXPECT_EQ(o.agg.sum, step2);
}

INSTANTIATE_TEST_SUITE_P(Modes, SittingOut,
                         ::testing::Values(COMPUTE_BLOCKS, COMPUTE_VERTICES, COMPUTE_BOTH),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "mode_" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace enginetest
