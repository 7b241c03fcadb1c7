// The superstep loop: which vertices and blocks compute in each compute mode, halting and
// reactivation by messages, the control bits (wake-all, force-terminate, set before the
// loop too), the superstep that ends the loop and the master's per-superstep report.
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

// ---- Control bits ----

constexpr int kInBlockInit = 0;
constexpr int kNever = -1;

struct BitsCase {
    const char* name;
    int mode;
    bool load_inactive;
    bool halt;            // items halt in every compute (else they stay active)
    int trigger_step;     // when the last item of the last worker sets the bits
    bool force;           // forceTerminate
    bool wake;            // wakeAll
    std::set<int> steps;  // the supersteps in which every item of the mode computes
    std::set<int> wake_steps;
    int final_step;  // global_step_num after the loop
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
        if (last_worker && j == kItems - 1 && global_step_num == c.trigger_step) set_bits();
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
    JobOutcome o = run_job([&c](auto& w) { w.compute_mode = c.mode; });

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
        BitsCase{"wake_all_blocks", COMPUTE_BLOCKS, false, true, 1, false, true, {1, 2}, {2}, 3},
        BitsCase{
            "wake_all_vertices", COMPUTE_VERTICES, false, true, 1, false, true, {1, 2}, {2}, 3},
        BitsCase{"wake_all_both", COMPUTE_BOTH, false, true, 1, false, true, {1, 2}, {2}, 3},
        // Items never halt; force-terminate set in superstep 2 ends the loop at superstep 3.
        BitsCase{"force_blocks", COMPUTE_BLOCKS, false, false, 2, true, false, {1, 2}, {}, 3},
        BitsCase{"force_vertices", COMPUTE_VERTICES, false, false, 2, true, false, {1, 2}, {}, 3},
        BitsCase{"force_both", COMPUTE_BOTH, false, false, 2, true, false, {1, 2}, {}, 3},
        // Force-terminate wins over wake-all.
        BitsCase{"force_with_wake_all", COMPUTE_VERTICES, false, true, 1, true, true, {1}, {}, 2},
        // Bits set in blockInit act in superstep 1.
        BitsCase{"force_in_block_init_vertices",
                 COMPUTE_VERTICES,
                 false,
                 false,
                 kInBlockInit,
                 true,
                 false,
                 {},
                 {},
                 1},
        BitsCase{"force_in_block_init_blocks",
                 COMPUTE_BLOCKS,
                 false,
                 false,
                 kInBlockInit,
                 true,
                 false,
                 {},
                 {},
                 1},
        BitsCase{"wake_all_in_block_init",
                 COMPUTE_VERTICES,
                 true,
                 true,
                 kInBlockInit,
                 false,
                 true,
                 {1},
                 {1},
                 2},
        // Without it, vertices loaded inactive never compute.
        BitsCase{
            "all_loaded_inactive", COMPUTE_VERTICES, true, true, kNever, false, false, {}, {}, 1}),
    [](const ::testing::TestParamInfo<BitsCase>& info) { return info.param.name; });

}  // namespace
}  // namespace enginetest
