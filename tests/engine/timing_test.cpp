// The master's time lines checked by the relations the timer slots must keep, on a job
// whose computes spin for a measured while and whose exchange carries megabytes: the
// communication time holds its serialization and transfer times, every superstep's time
// holds its computes and its exchange, and the total computational time holds every
// superstep. Only relations within one run are asserted, so load cannot break them.
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/timers.h"
#include "tests/engine/job_fixture.h"

namespace enginetest {
namespace {

constexpr int kBusySteps = 3;
constexpr double kSpinSeconds = 0.03;
// 12 bytes each on the wire: 2.4 MB to every other worker, far above MPI's eager limit.
constexpr int kMessagesPerWorker = 200000;
constexpr int kNobody = 999999;  // an id no worker holds: the receiver drops these

double spun = 0;  // this rank's time inside the spins

void spin() {
    const double start = get_current_time();
    double now = start;
    while (now - start < kSpinSeconds) now = get_current_time();
    spun += now - start;
}

// "<label> : <seconds> seconds", or -1 when the line is missing.
double time_line(const std::string& out, const std::string& label) {
    for (const std::string& l : split_lines(out)) {
        double t;
        if (l.rfind(label + " : ", 0) == 0 &&
            std::sscanf(l.c_str() + label.size() + 3, "%lf", &t) == 1)
            return t;
    }
    return -1;
}

std::vector<double> superstep_times(const std::string& out) {
    std::vector<double> times;
    for (const std::string& l : split_lines(out)) {
        int step;
        double t;
        if (std::sscanf(l.c_str(), "Superstep %d done. Time elapsed: %lf seconds", &step, &t) == 2)
            times.push_back(t);
    }
    return times;
}

class TimeLines : public EngineJobTest {};

TEST_F(TimeLines, SlotsNestAsTheyMust) {
    write_part_bids({1});
    spun = 0;
    hooks().vertex = [](TVertex& v, std::vector<double>&) {
        if (global_step_num > kBusySteps) {
            v.halt();
            return;
        }
        spin();
        for (int w = 0; w < _num_workers; w++)
            if (w != _my_rank)
                for (int i = 0; i < kMessagesPerWorker; i++) v.post_message(kNobody, w, i);
    };
    SumAggregator aggregator;
    const JobOutcome o = run_job([&](TWorker<>& w) {
        w.compute_mode = COMPUTE_VERTICES;
        w.set_aggregator(&aggregator);
    });
    if (_my_rank != MASTER_RANK) return;

    const double comm = time_line(o.out, "Communication Time");
    const double ser = time_line(o.out, "- Serialization Time");
    const double transfer = time_line(o.out, "- Transfer Time");
    const double total = time_line(o.out, "Total Computational Time");
    const std::vector<double> steps = superstep_times(o.out);
    ASSERT_EQ(steps.size(), static_cast<size_t>(kBusySteps + 1)) << o.out;
    double step_sum = 0;
    for (double t : steps) step_sum += t;
    ASSERT_GE(comm, 0) << o.out;
    ASSERT_GE(total, 0) << o.out;
    // Each printed figure is rounded to a microsecond or six significant digits; every slot
    // sums a handful of intervals, each measured to a microsecond.
    const double slack = 1e-4;

    if (_num_workers > 1) {
        // Megabytes are encoded, decoded and sent in every busy superstep.
        EXPECT_GT(ser, 0) << o.out;
        EXPECT_GT(transfer, 0) << o.out;
    }
    EXPECT_GE(comm + slack, ser + transfer) << o.out;
    // The spins and the exchanges are disjoint parts of the supersteps.
    EXPECT_GE(step_sum + slack, spun + comm) << "spun " << spun << "\n" << o.out;
    EXPECT_GE(step_sum, kBusySteps * kSpinSeconds) << o.out;
    EXPECT_GE(total + slack, step_sum) << o.out;
}

}  // namespace
}  // namespace enginetest
