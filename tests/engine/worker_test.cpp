// The worker's own life around a job: what a freshly built worker holds before the
// application configures it, and the barrier its destructor ends in, on which every rank
// relies to know that the other workers' dumps are complete once its worker is gone.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/engine/job_fixture.h"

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

// No worker's destructor returns before every worker has reached its own: once a worker is
// gone, every other worker has finished its job, dump included. The last worker arrives
// late, having left a mark just before; every other worker must see that mark, and every
// part file complete, as soon as its own worker is gone.
struct EndCase {
    const char* name;
    bool run;              // run a job before the worker is destroyed
    bool odd_ranks_empty;  // odd ranks load an empty part file
    bool with_aggregator;
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class WorkerEnd : public WorkerLife, public ::testing::WithParamInterface<EndCase> {};

TEST_P(WorkerEnd, NoWorkerLeavesBeforeEveryWorkerHasArrived) {
    const EndCase& c = GetParam();
    auto loads_nothing = [&c](int rank) { return c.odd_ranks_empty && rank % 2 == 1; };
    if (loads_nothing(_my_rank))
        write_part({});
    else
        write_part_bids({1, 1, 2});
    hooks().line = [](const TVertex& v) { return std::to_string(v.id) + "\n"; };
    SumAggregator aggregator;
    StdoutCapture capture(base + "/stdout_" + std::to_string(_my_rank));
    // Destroyed through the engine's class, as an application's entry may do.
    BWorker<TBlock, SumAggregator>* worker = new TWorker<>;
    worker->compute_mode = COMPUTE_BOTH;
    if (c.with_aggregator) worker->set_aggregator(&aggregator);
    all_parts_written();
    if (c.run) worker->run(job_params());

    const bool last = _my_rank == _num_workers - 1;
    if (last) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::string mark = base + "/arrived_" + std::to_string(_my_rank);
    std::ofstream(mark).close();
    delete worker;
    capture.finish();

    for (int r = 0; r < _num_workers; r++) {
        EXPECT_TRUE(std::filesystem::exists(base + "/arrived_" + std::to_string(r)))
            << "worker " << r << " had not reached its destructor";
        if (!c.run) continue;
        std::string dump;
        if (!loads_nothing(r))
            for (int i = 0; i < 3; i++) dump += std::to_string(r * 100 + i) + "\n";
        EXPECT_EQ(read_file(root + "/job/output/part_" + std::to_string(r)), dump)
            << "part file of worker " << r;
    }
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
