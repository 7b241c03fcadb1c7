// The superstep loop: which vertices and blocks compute in each compute mode, halting and
// reactivation by messages, either kind's activity keeping mode 2 going, the in-boxes of a
// wake-all superstep, the control bits (wake-all, force-terminate, set before the loop or
// in the aggregator's init too), the superstep that ends the loop and the master's
// per-superstep report.
#include <set>
#include <string>
#include <vector>

#include "tests/engine/job_fixture.h"

namespace enginetest {
namespace {

// Every worker holds three vertices r*100 + j, each in its own block r*10 + j; item j of
// worker r is item r*3 + j of the whole job, for vertices and blocks alike.
constexpr int kItems = 3;

std::vector<std::string> item_lines(bool inactive) {
    std::vector<std::string> lines;
    for (int j = 0; j < kItems; j++)
        lines.push_back(std::to_string(_my_rank * 100 + j) + " " +
                        std::to_string(_my_rank * 10 + j) + (inactive ? " 0" : ""));
    return lines;
}

std::set<int> steps_of(const std::vector<ComputeRecord>& rs, int pos) {
    std::set<int> steps;
    for (const ComputeRecord& r : rs)
        if (r.pos == pos) steps.insert(r.step);
    return steps;
}

// ---- A token passed once along all items of the job, one hop per superstep ----

class TokenRing : public EngineJobTest, public ::testing::WithParamInterface<int> {};

TEST_P(TokenRing, HaltedItemsComputeOnlyWhenMessaged) {
    const int mode = GetParam();
    const bool ring_of_blocks = mode == COMPUTE_BLOCKS;
    write_part(item_lines(false));
    const int total = kItems * _num_workers;

    // Superstep 1: every item computes and halts, item 0 sends the token on; from then on
    // only the item holding the token computes, and passes it to the next item. Nothing is
    // sent after the last hop's superstep, so a stale in-box shows as wrong records rather
    // than as a job that never ends.
    auto pass_on = [total](int g, bool has_token, auto post) {
        if (global_step_num > total) return;
        if ((global_step_num == 1 && g == 0) || has_token) {
            const int next = g + 1;
            if (next < total) post(next / kItems, next % kItems, g);
        }
    };
    hooks().vertex = [=](TVertex& v, std::vector<double>& in) {
        if (!ring_of_blocks)
            pass_on(_my_rank * kItems + v.line, !in.empty(),
                    [&](int w, int j, int g) { v.post_message(w * 100 + j, w, g); });
        v.halt();
    };
    hooks().block = [=](TBlock& b, std::vector<int>& in, std::vector<TVertex*>&) {
        if (ring_of_blocks)
            pass_on(_my_rank * kItems + b.begin, !in.empty(),
                    [&](int w, int j, int g) { b.post_bmessage(w * 10 + j, w, g); });
        b.active = false;
    };
    JobOutcome o = run_job([=](auto& w) { w.compute_mode = mode; });

    const char ring_kind = ring_of_blocks ? 'B' : 'V';
    std::vector<ComputeRecord> ring = computes(ring_kind);
    for (int j = 0; j < kItems; j++) {
        const int g = _my_rank * kItems + j;
        std::set<int> expected = {1};
        if (g > 0) expected.insert(g + 1);
        EXPECT_EQ(steps_of(ring, j), expected) << "item " << g;
    }
    for (const ComputeRecord& r : ring) {
        const int g = _my_rank * kItems + r.pos;
        EXPECT_TRUE(r.active_on_entry) << "item " << g << " step " << r.step;
        if (r.step == 1) {
            EXPECT_TRUE(r.inbox.empty());
            EXPECT_EQ(r.global_active, total);
        } else {
            EXPECT_EQ(r.inbox, std::vector<double>{static_cast<double>(g - 1)});
            EXPECT_EQ(r.global_active, 0) << "everything halted in the superstep before";
        }
    }

    std::vector<ComputeRecord> blocks = computes('B');
    if (mode == COMPUTE_BOTH) {
        // A block computes whenever its vertex did, after all vertices of the superstep.
        for (int j = 0; j < kItems; j++) {
            const int g = _my_rank * kItems + j;
            std::set<int> expected = {1};
            if (g > 0) expected.insert(g + 1);
            EXPECT_EQ(steps_of(blocks, j), expected) << "block of item " << g;
        }
        for (size_t i = 1; i < records().size(); i++) {
            if (records()[i].step == records()[i - 1].step) {
                EXPECT_FALSE(records()[i - 1].kind == 'B' && records()[i].kind == 'V')
                    << "vertex after a block in superstep " << records()[i].step;
            }
        }
    } else if (!ring_of_blocks) {
        EXPECT_TRUE(blocks.empty()) << "blocks computed in mode " << mode;
    }
    if (ring_of_blocks) {
        EXPECT_TRUE(computes('V').empty()) << "vertices computed in mode 0";
    }

    // The last hop is superstep `total`; the next finds nothing to do and ends the loop.
    EXPECT_EQ(o.final_step, total + 1);
    if (_my_rank == MASTER_RANK) {
        EXPECT_EQ(count_superstep_lines(o.out), total) << o.out;
        auto expected_line = [mode](int n) {
            const std::string t = std::to_string(n);
            if (mode == COMPUTE_BLOCKS) return "#bmsgs: " + t;
            if (mode == COMPUTE_BOTH) return "#vmsgs: " + t + ", #bmsgs: 0";
            return "#vmsgs: " + t;
        };
        for (int step = 1; step <= total; step++)
            EXPECT_EQ(message_line(o.out, step), expected_line(step < total ? 1 : 0))
                << "superstep " << step;
    }
}

// Modes other than 0 and 2 run as mode 1.
INSTANTIATE_TEST_SUITE_P(Modes, TokenRing,
                         ::testing::Values(COMPUTE_BLOCKS, COMPUTE_VERTICES, COMPUTE_BOTH, 5, -1),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param < 0 ? "mode_minus" + std::to_string(-info.param)
                                                   : "mode_" + std::to_string(info.param);
                         });

// ---- Mode 2: the loop runs while either kind has active items ----

struct BothCase {
    const char* name;
    int vertex_halt;  // from this superstep on, every vertex halts in its compute
    int block_halt;   // ... and every block deactivates itself
    std::set<int> vertex_steps;
    std::set<int> block_steps;
    int final_step;
};
void PrintTo(const BothCase& c, std::ostream* os) { *os << c.name; }

class BothModeActivity : public EngineJobTest, public ::testing::WithParamInterface<BothCase> {};

TEST_P(BothModeActivity, EitherActiveTotalKeepsTheLoopGoing) {
    const BothCase& c = GetParam();
    write_part(item_lines(false));
    const int total = kItems * _num_workers;
    // No messages at all, so only the two active totals can keep the loop running.
    hooks().vertex = [c](TVertex& v, std::vector<double>&) {
        if (global_step_num >= c.vertex_halt) v.halt();
    };
    hooks().block = [c](TBlock& b, std::vector<int>&, std::vector<TVertex*>&) {
        if (global_step_num >= c.block_halt) b.active = false;
    };
    JobOutcome o = run_job([](auto& w) { w.compute_mode = COMPUTE_BOTH; });

    const std::vector<ComputeRecord> vs = computes('V'), bs = computes('B');
    for (int j = 0; j < kItems; j++) {
        EXPECT_EQ(steps_of(vs, j), c.vertex_steps) << "vertex of item " << j;
        EXPECT_EQ(steps_of(bs, j), c.block_steps) << "block of item " << j;
    }
    for (const ComputeRecord& r : vs)
        EXPECT_EQ(r.global_active, r.step <= c.vertex_halt ? total : 0) << "step " << r.step;
    for (const ComputeRecord& r : bs) {
        // A block that deactivated itself computes again only once its vertex marked it.
        EXPECT_TRUE(r.active_on_entry) << "block " << r.id << " step " << r.step;
        EXPECT_EQ(r.global_active, r.step <= c.block_halt ? total : 0) << "step " << r.step;
    }
    EXPECT_EQ(o.final_step, c.final_step);
    if (_my_rank == MASTER_RANK) {
        EXPECT_EQ(count_superstep_lines(o.out), c.final_step - 1) << o.out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BothModeActivity,
    ::testing::Values(
        // The vertices halt at once; the active blocks alone run supersteps 2 and 3.
        BothCase{"blocks_outlast_vertices", 1, 3, {1}, {1, 2, 3}, 4},
        // The blocks deactivate in every compute, but each active vertex marks its block,
        // which then computes in the same superstep; the vertex total alone keeps the loop.
        BothCase{"vertices_outlast_blocks", 3, 1, {1, 2, 3}, {1, 2, 3}, 4}),
    [](const ::testing::TestParamInfo<BothCase>& info) { return info.param.name; });

// ---- A wake-all superstep that delivers messages ----

class WakeAllWithMessages : public EngineJobTest, public ::testing::WithParamInterface<int> {};

TEST_P(WakeAllWithMessages, EachMessageIsSeenOnce) {
    const int mode = GetParam();
    std::vector<char> kinds;
    if (mode != COMPUTE_BLOCKS) kinds.push_back('V');
    if (mode != COMPUTE_VERTICES) kinds.push_back('B');
    write_part(item_lines(false));
    const int total = kItems * _num_workers;
    const bool last_worker = _my_rank == _num_workers - 1;

    // Superstep 1: every item of the mode posts its number to the next item of a ring over
    // the whole job, and the last item asks for a wake-all, so superstep 2 delivers in a
    // wake-all superstep. The items stay active through superstep 3, where an in-box that
    // the wake-all left full would be handed over a second time. Returns whether to stop.
    auto superstep = [=](int j, auto post) {
        if (global_step_num == 1) {
            const int next = (_my_rank * kItems + j + 1) % total;
            post(next / kItems, next % kItems, _my_rank * kItems + j);
            if (last_worker && j == kItems - 1) wakeAll();
        }
        return global_step_num >= 3;
    };
    hooks().vertex = [=](TVertex& v, std::vector<double>&) {
        if (superstep(v.line, [&](int w, int j, int g) { v.post_message(w * 100 + j, w, g); }))
            v.halt();
    };
    hooks().block = [=](TBlock& b, std::vector<int>&, std::vector<TVertex*>&) {
        if (superstep(b.begin, [&](int w, int j, int g) { b.post_bmessage(w * 10 + j, w, g); }))
            b.active = false;
    };
    JobOutcome o = run_job([=](auto& w) { w.compute_mode = mode; });

    for (char kind : kinds) {
        const std::vector<ComputeRecord> rs = computes(kind);
        for (int j = 0; j < kItems; j++)
            EXPECT_EQ(steps_of(rs, j), (std::set<int>{1, 2, 3})) << kind << " item " << j;
        for (const ComputeRecord& r : rs) {
            const int g = _my_rank * kItems + r.pos;
            std::vector<double> expected;
            if (r.step == 2) expected.push_back((g + total - 1) % total);
            EXPECT_EQ(r.inbox, expected) << kind << " item " << g << " step " << r.step;
        }
    }
    EXPECT_EQ(o.final_step, 4);
}

INSTANTIATE_TEST_SUITE_P(Modes, WakeAllWithMessages,
                         ::testing::Values(COMPUTE_BLOCKS, COMPUTE_VERTICES, COMPUTE_BOTH),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "mode_" + std::to_string(info.param);
                         });

// ---- Control bits ----

constexpr int kInBlockInit = 0;
constexpr int kNever = -1;

struct BitsCase {
    const char* name;
    int mode;
    bool load_inactive = false;
    bool halt = false;              // items halt in every compute (else they stay active)
    int trigger_step = kNever;      // when the last item of the last worker sets the bits
    bool in_agg_init = false;       // set in the last worker's aggregator init, not a compute
    bool force = false;             // forceTerminate
    bool wake = false;              // wakeAll
    std::set<int> steps = {};       // the supersteps in which every item of the mode computes
    std::set<int> wake_steps = {};  // those in which wake-all made every item compute
    int final_step;                 // global_step_num after the loop
};
void PrintTo(const BitsCase& c, std::ostream* os) { *os << c.name; }

class ControlBits : public EngineJobTest, public ::testing::WithParamInterface<BitsCase> {};

TEST_P(ControlBits, DecideWhoComputesAndWhenTheLoopEnds) {
    const BitsCase& c = GetParam();
    write_part(item_lines(c.load_inactive));
    const bool last_worker = _my_rank == _num_workers - 1;
    auto set_bits = [&c] {
        if (c.force) forceTerminate();
        if (c.wake) wakeAll();
    };
    auto maybe_trigger = [=](int j) {
        if (!c.in_agg_init && last_worker && j == kItems - 1 && global_step_num == c.trigger_step)
            set_bits();
    };
    // A safety halt, so a bit that fails to act shows as wrong counts rather than a hang.
    auto should_halt = [&c] { return c.halt || global_step_num >= 10; };
    hooks().vertex = [=](TVertex& v, std::vector<double>&) {
        if (c.mode != COMPUTE_BLOCKS) maybe_trigger(v.line);
        if (should_halt()) v.halt();
    };
    hooks().block = [=](TBlock& b, std::vector<int>&, std::vector<TVertex*>&) {
        if (c.mode == COMPUTE_BLOCKS) maybe_trigger(b.begin);
        if (should_halt()) b.active = false;
    };
    hooks().block_init = [=](std::vector<TVertex*>&, std::vector<TBlock*>&) {
        if (last_worker && c.trigger_step == kInBlockInit) set_bits();
    };
    hooks().agg_init = [=] {
        if (c.in_agg_init && last_worker && global_step_num == c.trigger_step) set_bits();
    };
    SumAggregator aggregator;
    JobOutcome o = run_job([&](auto& w) {
        w.compute_mode = c.mode;
        if (c.in_agg_init) w.set_aggregator(&aggregator);
    });

    std::vector<char> kinds;
    if (c.mode != COMPUTE_BLOCKS) kinds.push_back('V');
    if (c.mode != COMPUTE_VERTICES) kinds.push_back('B');
    const int total = kItems * _num_workers;
    for (char kind : kinds) {
        std::vector<ComputeRecord> rs = computes(kind);
        for (int j = 0; j < kItems; j++)
            EXPECT_EQ(steps_of(rs, j), c.steps) << kind << " item " << j;
        for (const ComputeRecord& r : rs) {
            EXPECT_TRUE(r.active_on_entry) << kind << " item " << r.pos << " step " << r.step;
            if (c.wake_steps.count(r.step)) {
                EXPECT_EQ(r.global_active, total) << "wake-all takes the global count";
            }
        }
    }
    EXPECT_EQ(o.final_step, c.final_step);
    if (_my_rank == MASTER_RANK) {
        EXPECT_EQ(count_superstep_lines(o.out), static_cast<int>(c.steps.size())) << o.out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ControlBits,
    ::testing::Values(
        // Everything halts in superstep 1, yet wake-all runs superstep 2 for every item.
        BitsCase{.name = "wake_all_blocks",
                 .mode = COMPUTE_BLOCKS,
                 .halt = true,
                 .trigger_step = 1,
                 .wake = true,
                 .steps = {1, 2},
                 .wake_steps = {2},
                 .final_step = 3},
        BitsCase{.name = "wake_all_vertices",
                 .mode = COMPUTE_VERTICES,
                 .halt = true,
                 .trigger_step = 1,
                 .wake = true,
                 .steps = {1, 2},
                 .wake_steps = {2},
                 .final_step = 3},
        BitsCase{.name = "wake_all_both",
                 .mode = COMPUTE_BOTH,
                 .halt = true,
                 .trigger_step = 1,
                 .wake = true,
                 .steps = {1, 2},
                 .wake_steps = {2},
                 .final_step = 3},
        // Items never halt; force-terminate set in superstep 2 ends the loop at superstep 3.
        BitsCase{.name = "force_blocks",
                 .mode = COMPUTE_BLOCKS,
                 .trigger_step = 2,
                 .force = true,
                 .steps = {1, 2},
                 .final_step = 3},
        BitsCase{.name = "force_vertices",
                 .mode = COMPUTE_VERTICES,
                 .trigger_step = 2,
                 .force = true,
                 .steps = {1, 2},
                 .final_step = 3},
        BitsCase{.name = "force_both",
                 .mode = COMPUTE_BOTH,
                 .trigger_step = 2,
                 .force = true,
                 .steps = {1, 2},
                 .final_step = 3},
        // Force-terminate wins over wake-all.
        BitsCase{.name = "force_with_wake_all",
                 .mode = COMPUTE_VERTICES,
                 .halt = true,
                 .trigger_step = 1,
                 .force = true,
                 .wake = true,
                 .steps = {1},
                 .final_step = 2},
        // Bits set in blockInit act in superstep 1.
        BitsCase{.name = "force_in_block_init_vertices",
                 .mode = COMPUTE_VERTICES,
                 .trigger_step = kInBlockInit,
                 .force = true,
                 .steps = {},
                 .final_step = 1},
        BitsCase{.name = "force_in_block_init_blocks",
                 .mode = COMPUTE_BLOCKS,
                 .trigger_step = kInBlockInit,
                 .force = true,
                 .steps = {},
                 .final_step = 1},
        BitsCase{.name = "wake_all_in_block_init",
                 .mode = COMPUTE_VERTICES,
                 .load_inactive = true,
                 .halt = true,
                 .trigger_step = kInBlockInit,
                 .wake = true,
                 .steps = {1},
                 .wake_steps = {1},
                 .final_step = 2},
        // Without it, vertices loaded inactive never compute.
        BitsCase{.name = "all_loaded_inactive",
                 .mode = COMPUTE_VERTICES,
                 .load_inactive = true,
                 .halt = true,
                 .steps = {},
                 .final_step = 1},
        // The aggregator's init runs after the OR was taken and before the control byte is
        // cleared, so a bit set there never acts: everything halted, superstep 2 ends.
        BitsCase{.name = "wake_all_in_aggregator_init_vertices",
                 .mode = COMPUTE_VERTICES,
                 .halt = true,
                 .trigger_step = 1,
                 .in_agg_init = true,
                 .wake = true,
                 .steps = {1},
                 .final_step = 2},
        // Likewise force-terminate: the items run on until the safety halt.
        BitsCase{.name = "force_in_aggregator_init_blocks",
                 .mode = COMPUTE_BLOCKS,
                 .trigger_step = 1,
                 .in_agg_init = true,
                 .force = true,
                 .steps = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
                 .final_step = 11}),
    [](const ::testing::TestParamInfo<BitsCase>& info) { return info.param.name; });

}  // namespace
}  // namespace enginetest
