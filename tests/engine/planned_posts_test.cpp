// Folding while posting into planned slots must leave exactly the out lists that posting
// into plain lists and combining them afterwards leaves: the same targets in ascending
// order, each folded in posting order, the same values bit for bit, the same counts. Each
// case runs both ways side by side, over vertex and block buffers, with an order-sensitive
// combiner, the plain sum (its own loop, whose slots start at -0.0) and no combiner, and
// with posts that bypass the plan (to planned and to unplanned targets).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "engine/bvertex.h"
#include "engine/message_buffer.h"
#include "runtime/run_state.h"
#include "runtime/workers.h"
#include "tests/engine/random_keys.h"

namespace {

struct OrderSensitive final : Combiner<double> {
    void combine(double& old, const double& new_msg) override { old = old * 3 + new_msg; }
};
struct OrderSensitiveInt final : Combiner<int> {
    // In unsigned arithmetic, so that long folds wrap instead of overflowing.
    void combine(int& old, const int& new_msg) override {
        old = static_cast<int>(static_cast<unsigned>(old) * 3u + static_cast<unsigned>(new_msg));
    }
};

enum class Fold { kNone, kOrderSensitive, kSum };

struct Target {
    int id;
    int wid;
};

struct FoldCase {
    const char* name;
    int workers;
    int64_t lo, hi;      // target ids are drawn from [lo, hi]
    size_t targets;      // planned out-edges
    double stray_share;  // fraction of extra posts through post_message (to unplanned ids too)
};

void PrintTo(const FoldCase& c, std::ostream* os) { *os << c.name; }

// The same bits, so -0.0 against +0.0 and NaN payloads show.
template <class M>
bool same_bits(const M& a, const M& b) {
    return std::memcmp(&a, &b, sizeof(M)) == 0;
}

template <class M>
M message(uint64_t r) {
    if constexpr (std::is_floating_point<M>::value) {
        switch (r % 8) {
            case 0:
                return -0.0;  // sums of only -0.0 must stay -0.0
            case 1:
                return 0.0;
            default:
                return static_cast<double>(r % 1000) / 7.0 - 40.0;
        }
    } else {
        return static_cast<M>(r % 1000) - 400;
    }
}

template <MessageKind kind, class M>
void run_case(const FoldCase& c, Fold fold) {
    _num_workers = c.workers;
    _my_rank = 0;
    OrderSensitive os;
    OrderSensitiveInt os_int;
    SumCombiner<M> sum;
    Combiner<M>* combiner = nullptr;
    if (fold == Fold::kSum) combiner = &sum;
    if (fold == Fold::kOrderSensitive) {
        if constexpr (std::is_same<M, double>::value)
            combiner = &os;
        else
            combiner = &os_int;
    }
    void*& slot = kind == MessageKind::Vertex ? global_combiner : global_bcombiner;
    slot = combiner;

    // The plan's targets, repeats included; a tenth of the ids lie beyond the others so
    // that ids outside the plan's range are posted to as well.
    const std::vector<int> ids = pseudo_random(c.targets, 11, c.lo, c.hi);
    const std::vector<int> wids = pseudo_random(c.targets, 12, 0, c.workers - 1);
    std::vector<Target> planned(c.targets);
    for (size_t i = 0; i < c.targets; i++) planned[i] = {ids[i], wids[i]};

    MessageBuffer<int, M, kind> plain, folded;
    std::vector<int> handles;
    folded.plan_targets(
        [&](auto&& visit) {
            for (const Target& t : planned) visit(t.id, t.wid);
        },
        handles);
    ASSERT_EQ(handles.size(), planned.size());

    uint64_t r = 99;
    auto next = [&r] { return r = r * 6364136223846793005ull + 1442695040888963407ull; };
    for (int round = 0; round < 3; round++) {
        // "Vertices" of 1 to 8 edges; some sit a round out, so not every slot is posted to.
        for (size_t at = 0; at < planned.size();) {
            const size_t n = std::min<size_t>(1 + next() % 8, planned.size() - at);
            const bool posts = next() % 5 != 0;
            const M m = message<M>(next() >> 20);
            if (posts) {
                folded.post_planned(handles.data() + at, n, m);
                for (size_t i = at; i < at + n; i++)
                    plain.post_message(planned[i].id, planned[i].wid, m);
            }
            if (static_cast<double>(next() % 1000) < 1000 * c.stray_share) {
                const Target t = next() % 2 ? planned[next() % planned.size()]
                                            : Target{static_cast<int>(c.hi + 1 + next() % 50),
                                                     static_cast<int>(next() % c.workers)};
                const M s = message<M>(next() >> 20);
                folded.post_message(t.id, t.wid, s);
                plain.post_message(t.id, t.wid, s);
            }
            at += n;
        }
        ASSERT_EQ(folded.count_outgoing(), plain.count_outgoing()) << "before combine";
        plain.combine();
        folded.combine();
        ASSERT_EQ(folded.count_outgoing(), plain.count_outgoing()) << "after combine";
        for (int w = 0; w < c.workers; w++) {
            const auto& a = plain.outboxes[w];
            const auto& b = folded.outboxes[w];
            ASSERT_EQ(b.size(), a.size()) << "round " << round << " worker " << w;
            for (size_t i = 0; i < a.size(); i++) {
                ASSERT_EQ(b[i].key, a[i].key) << "round " << round << " worker " << w;
                ASSERT_TRUE(same_bits(b[i].msg, a[i].msg))
                    << "round " << round << " worker " << w << " target " << a[i].key << ": "
                    << b[i].msg << " against " << a[i].msg;
            }
        }
        for (int w = 0; w < c.workers; w++) {
            plain.outboxes[w].clear();
            folded.outboxes[w].clear();
        }
    }
    slot = nullptr;
    _num_workers = 1;
}

class FoldCases : public testing::TestWithParam<FoldCase> {};

TEST_P(FoldCases, VertexMessagesOrderSensitive) {
    run_case<MessageKind::Vertex, double>(GetParam(), Fold::kOrderSensitive);
}
TEST_P(FoldCases, VertexMessagesPlainSum) {
    run_case<MessageKind::Vertex, double>(GetParam(), Fold::kSum);
}
TEST_P(FoldCases, VertexMessagesNoCombiner) {
    run_case<MessageKind::Vertex, double>(GetParam(), Fold::kNone);
}
TEST_P(FoldCases, BlockMessagesOrderSensitive) {
    run_case<MessageKind::Block, int>(GetParam(), Fold::kOrderSensitive);
}
TEST_P(FoldCases, BlockMessagesPlainSum) {
    run_case<MessageKind::Block, int>(GetParam(), Fold::kSum);
}

// The ranges pick the plan's two ways of numbering a destination's targets: a ranked
// bitmap over their id range (a narrow range and a wide one), a sort for sparse ids.
INSTANTIATE_TEST_SUITE_P(
    , FoldCases,
    testing::Values(FoldCase{"one_worker_narrow", 1, 0, 3000, 20000, 0.0},
                    FoldCase{"three_workers_narrow_with_strays", 3, -500, 2500, 20000, 0.2},
                    FoldCase{"wide_range", 2, 0, 1100000, 3000, 0.1},
                    FoldCase{"sparse_ids", 3, -2147483600, 2147483000, 5000, 0.1},
                    FoldCase{"few_targets_many_repeats", 4, 10, 20, 3000, 0.3},
                    FoldCase{"one_target", 1, 5, 5, 1, 1.0}),
    [](const testing::TestParamInfo<FoldCase>& info) { return std::string(info.param.name); });

// Every planned target's handle names its slot: the slot holds the target's id and worker,
// a destination's slots ascend, no id has two slots, and a worker out of range gets none.
TEST(TargetPlan, HandlesNameDistinctAscendingSlotsPerWorker) {
    const std::vector<int> ids = pseudo_random(4000, 5, -3000, 3000);
    const std::vector<int> wids = pseudo_random(4000, 6, -1, 3);  // -1 and 3 are out of range
    TargetPlan plan;
    std::vector<int> handles;
    build_target_plan(
        3,
        [&](auto&& visit) {
            for (size_t i = 0; i < ids.size(); i++) visit(ids[i], wids[i]);
        },
        plan, handles);
    ASSERT_EQ(handles.size(), ids.size());
    for (size_t i = 0; i < ids.size(); i++) {
        if (wids[i] < 0 || wids[i] > 2) {
            EXPECT_EQ(handles[i], -1);
            continue;
        }
        ASSERT_GE(handles[i], 0);
        EXPECT_EQ(plan.ids[handles[i]], ids[i]);
        EXPECT_EQ(plan.worker[handles[i]], wids[i]);
        EXPECT_GE(static_cast<size_t>(handles[i]), plan.dest_begin[wids[i]]);
        EXPECT_LT(static_cast<size_t>(handles[i]), plan.dest_begin[wids[i] + 1]);
    }
    for (int w = 0; w < 3; w++)
        for (size_t g = plan.dest_begin[w] + 1; g < plan.dest_begin[w + 1]; g++)
            EXPECT_LT(plan.ids[g - 1], plan.ids[g]) << "worker " << w;
}

// Vertices posting through their planned slots leave the out lists that posting target by
// target leaves, whatever the number of targets per vertex (none included); a vertex with
// a target on a worker out of range is left unplanned, so that its post reports it.
struct FixedTargetVertex final : BVertex<int, std::vector<Target>, double> {
    void compute(std::vector<double>&) override {}
    auto targets() const {
        return [this](auto&& visit) {
            for (const Target& t : value) visit(t.id, t.wid);
        };
    }
};

TEST(PlannedVertices, PostToTargetsAsTargetByTarget) {
    _num_workers = 3;
    OrderSensitive combiner;
    global_combiner = &combiner;
    std::vector<FixedTargetVertex> storage(40);
    std::vector<FixedTargetVertex*> vertices;
    const std::vector<int> ids = pseudo_random(400, 21, 0, 300);
    const std::vector<int> wids = pseudo_random(400, 22, 0, 2);
    size_t at = 0;
    for (size_t i = 0; i < storage.size(); i++) {
        const size_t n = i % 4 == 0 ? 0 : i % 17;  // some vertices send nothing
        for (size_t k = 0; k < n; k++, at++) storage[i].value.push_back({ids[at], wids[at]});
        vertices.push_back(&storage[i]);
    }
    storage[13].value[2].wid = 3;  // no such worker

    MessageBuffer<int, double, MessageKind::Vertex> plain, folded;
    std::vector<int> slots;
    plan_vertex_targets(
        folded, vertices, [](const FixedTargetVertex* v) { return v->targets(); }, slots);
    global_message_buffer = &folded;
    for (size_t i = 0; i < vertices.size(); i++) {
        FixedTargetVertex& v = *vertices[i];
        EXPECT_EQ(v.planned_slots == nullptr, i == 13) << "vertex " << i;
        if (i == 13) continue;
        const double msg = static_cast<double>(i) / 3.0 - 4.0;
        v.post_to_targets(v.value.size(), msg, v.targets());
        for (const Target& t : v.value) plain.post_message(t.id, t.wid, msg);
    }
    plain.combine();
    folded.combine();
    for (int w = 0; w < 3; w++) {
        const auto& a = plain.outboxes[w];
        const auto& b = folded.outboxes[w];
        ASSERT_EQ(b.size(), a.size()) << "worker " << w;
        for (size_t i = 0; i < a.size(); i++) {
            EXPECT_EQ(b[i].key, a[i].key) << "worker " << w;
            EXPECT_TRUE(same_bits(b[i].msg, a[i].msg)) << "worker " << w << " target " << a[i].key;
        }
    }
    EXPECT_DEATH(
        vertices[13]->post_to_targets(vertices[13]->value.size(), 1.0, vertices[13]->targets()),
        "^Vertex message addressed to worker 3: worker numbers run from 0 to 2\n$");
    global_message_buffer = nullptr;
    global_combiner = nullptr;
    _num_workers = 1;
}

}  // namespace
