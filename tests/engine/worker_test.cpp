// The worker's own life around a job: what a freshly built worker holds before the
// application configures it, and the barrier its destructor ends in, on which every rank
// relies to know that the other workers' dumps are complete once its worker is gone.
#include <string>
#include <vector>

#include "tests/engine/job_fixture.h"
#include "tests/engine/mpi_call_counts.h"

namespace enginetest {
namespace {

class WorkerLife : public EngineJobTest {};

// Applications set only what they need, so the defaults decide the rest.
TEST_F(WorkerLife, FreshWorkerComputesBlocksAndWritesOneFilePerWorker) {
    // What an earlier worker of this process installed; a new worker starts without it.
    SumCombiner stale_combiner;
    IntSumCombiner stale_bcombiner;
    SumAggregator stale_aggregator;
    global_combiner = &stale_combiner;
    global_bcombiner = &stale_bcombiner;
    global_aggregator = &stale_aggregator;

    TWorker<> w;
    EXPECT_EQ(w.compute_mode, COMPUTE_BLOCKS);
    EXPECT_EQ(w.split_output, 0);
    EXPECT_EQ(global_combiner, nullptr);
    EXPECT_EQ(global_bcombiner, nullptr);
    EXPECT_EQ(global_aggregator, nullptr);
    EXPECT_EQ(global_agg, nullptr);
    // Vertices post through the run state before any of them knows its worker.
    EXPECT_EQ(global_message_buffer, static_cast<void*>(w.message_buffer));
    EXPECT_EQ(global_bmessage_buffer, static_cast<void*>(w.bmessage_buffer));
    EXPECT_EQ(w.message_buffer->outboxes.size(), static_cast<size_t>(_num_workers));
    EXPECT_EQ(w.bmessage_buffer->outboxes.size(), static_cast<size_t>(_num_workers));
}

// ---- The destructor's barrier ----

struct EndCase {
    const char* name;
    bool run;              // run a job before the worker is destroyed
    bool odd_ranks_empty;  // odd ranks load an empty part file
    bool with_aggregator;
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class WorkerEnd : public WorkerLife, public ::testing::WithParamInterface<EndCase> {};

TEST_P(WorkerEnd, DestructorEndsInOneBarrier) {
    const EndCase& c = GetParam();
    if (c.odd_ranks_empty && _my_rank % 2 == 1)
        write_part({});
    else
        write_part_bids({1, 1, 2});
    SumAggregator aggregator;
    StdoutCapture capture(base + "/stdout_" + std::to_string(_my_rank));
    // Destroyed through the engine's class, as an application's entry may do.
    BWorker<TBlock, SumAggregator>* worker = new TWorker<>;
    worker->compute_mode = COMPUTE_BOTH;
    if (c.with_aggregator) worker->set_aggregator(&aggregator);
    all_parts_written();
    if (c.run) worker->run(job_params());

    mpi_call_counts() = MpiCallCounts();
    delete worker;
    const MpiCallCounts calls = mpi_call_counts();
    capture.finish();

    // The fixture's own barrier follows, so only the count during the destructor shows
    // whether the workers met there.
    EXPECT_EQ(calls.barrier, 1);
}

// The load ends in a barrier, so no worker starts counting before every part file is read;
// nothing else in a job is a barrier. Its twin is the destructor's, counted above.
TEST_P(WorkerEnd, JobMakesOneBarrierAfterTheLoad) {
    const EndCase& c = GetParam();
    if (!c.run) GTEST_SKIP() << "no job";
    if (c.odd_ranks_empty && _my_rank % 2 == 1)
        write_part({});
    else
        write_part_bids({1, 1, 2});
    SumAggregator aggregator;
    int barriers = -1;
    run_job([&](TWorker<>& w) {
        w.compute_mode = COMPUTE_BOTH;
        if (c.with_aggregator) w.set_aggregator(&aggregator);
        mpi_call_counts() = MpiCallCounts();
        hooks().block_init = [&](std::vector<TVertex*>&, std::vector<TBlock*>&) {
            barriers = mpi_call_counts().barrier;
        };
    });
    EXPECT_EQ(barriers, 1) << "barriers between the start of the job and blockInit";
    EXPECT_EQ(mpi_call_counts().barrier, 2) << "the load's and the destructor's";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WorkerEnd,
    ::testing::Values(EndCase{"never_run", false, false, false},
                      EndCase{"after_a_job", true, false, true},
                      // A worker that loaded nothing has nothing to free, yet still meets
                      // the others.
                      EndCase{"after_a_job_where_some_workers_loaded_nothing", true, true, false}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return info.param.name; });

}  // namespace
}  // namespace enginetest
