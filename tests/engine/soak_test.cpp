// Soak: a job that keeps posting vertex and block messages, uncombined and combined, for several
// hundred supersteps, with an aggregator. Message volume follows a cycle of ten supersteps,
// so every buffer has seen its largest load by superstep 20; from then on each worker's
// resident memory may not grow by more than a small bound, or something leaks or keeps
// growing per superstep.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/engine/job_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's quarantine holds freed memory back on purpose, up to 256 MB, which would
// read as growth; without it freed memory is reused as in the optimised build.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=0"; }
#endif

namespace enginetest {
namespace {

constexpr int kSteps = 500;
constexpr int kSettled = 20;  // superstep after which memory must stay flat
constexpr int kVertices = 60;
constexpr int kPerBlock = 6;
// MPI's shared-memory cells are first touched gradually over the first few hundred
// exchanges (about 1 MB at 4 workers here); a leak of one list per superstep is tens of MB.
constexpr long kGrowthBound = 4 << 20;  // bytes

long resident_bytes() {
    long pages = 0, resident = 0;
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) return -1;
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = -1;
    std::fclose(f);
    return resident * sysconf(_SC_PAGESIZE);
}

// Targets on every worker, more of them in later steps of each ten-step cycle.
int fan_out(int step) { return 1 + (step % 10) * 3; }

class Soak : public EngineJobTest {};

TEST_F(Soak, ResidentMemoryStaysFlatOverHundredsOfSupersteps) {
    std::vector<int> bids;
    for (int i = 0; i < kVertices; i++) bids.push_back(i / kPerBlock);
    write_part_bids(bids, 1000);
    std::vector<long> rss(kSteps + 2, -1);

    hooks().agg_init = [&] {
        // The app's own records would grow by design; only the engine is measured.
        records().clear();
        agg_events().clear();
        rss[global_step_num] = resident_bytes();
    };
    hooks().vertex = [](TVertex& v, std::vector<double>& messages) {
        if (global_step_num >= kSteps) {
            v.halt();
            return;
        }
        double sum = 0;
        for (double m : messages) sum += m;
        v.value = sum;
        const int n = fan_out(global_step_num);
        for (int w = 0; w < _num_workers; w++)
            for (int k = 0; k < n; k++)
                v.post_message(w * 1000 + (v.id + k * 7) % kVertices, w, 1.0 + k);
    };
    hooks().block = [](TBlock& b, std::vector<int>&, std::vector<TVertex*>&) {
        if (global_step_num >= kSteps) {
            b.active = false;
            return;
        }
        for (int w = 0; w < _num_workers; w++)
            for (int k = 0; k < fan_out(global_step_num); k++)
                b.post_bmessage((b.bid + k) % (kVertices / kPerBlock), w, k);
    };
    // Vertex messages travel uncombined, so the lists are tens of KB; block messages combined.
    IntSumCombiner bcombiner;
    SumAggregator aggregator;
    const JobOutcome o = run_job([&](TWorker<>& w) {
        w.compute_mode = COMPUTE_BOTH;
        w.set_bcombiner(&bcombiner);
        w.set_aggregator(&aggregator);
    });
    EXPECT_EQ(count_superstep_lines(o.out), _my_rank == MASTER_RANK ? kSteps : 0);

    ASSERT_GT(rss[kSettled], 0);
    long most = rss[kSettled];
    int at = kSettled;
    for (int s = kSettled; s <= kSteps; s++)
        if (rss[s] > most) most = rss[s], at = s;
    EXPECT_LE(most - rss[kSettled], kGrowthBound)
        << "resident memory grew from " << rss[kSettled] << " bytes at superstep " << kSettled
        << " to " << most << " at superstep " << at;
    if (_my_rank == MASTER_RANK)
        std::printf("resident memory: %ld bytes at superstep %d, at most %ld later\n",
                    rss[kSettled], kSettled, most);
}

}  // namespace
}  // namespace enginetest
