// Message delivery for vertex and block messages: without a combiner every message arrives,
// by sending worker in rank order and within one sender in posting order; with one, one
// message per target per sender. Messages to ids nobody holds are dropped after being
// counted in the master's report.
#include <string>
#include <vector>

#include "tests/engine/job_fixture.h"

namespace enginetest {
namespace {

// Every worker holds vertices r*100 + j (j < 4) in blocks r*10 + j/2. On each worker w the
// targets are: a hub (vertex w*100, block w*10), a second target (w*100 + 1, w*10 + 1) and
// an id nobody holds (w*100 + 99, w*10 + 9).
constexpr int kVertices = 4;
constexpr int kBlocks = 2;

struct Targets {
    int hub, second, unknown;
};
Targets vertex_targets(int w) { return {w * 100, w * 100 + 1, w * 100 + 99}; }
Targets block_targets(int w) { return {w * 10, w * 10 + 1, w * 10 + 9}; }

// Distinct for every target worker, sender, item and posting; exact as a double and an int.
int message(int w, int sender, int item, int k) {
    return w * 100000 + sender * 1000 + item * 10 + k;
}

// Item `item` of this worker posts to every worker, interleaving its targets, so posting
// order differs from target order.
template <class Post>
void post_pattern(int item, Targets (*targets)(int), Post post) {
    for (int w = 0; w < _num_workers; w++) {
        const Targets t = targets(w);
        post(t.hub, w, message(w, _my_rank, item, 0));
        post(t.second, w, message(w, _my_rank, item, 5));
        post(t.hub, w, message(w, _my_rank, item, 1));
        post(t.unknown, w, message(w, _my_rank, item, 9));
        post(t.hub, w, message(w, _my_rank, item, 2));
    }
}

// What a target of this worker receives from `items` items per worker, which post it the
// messages numbered `ks`: all of them in order, or combined one sum per sender.
std::vector<double> expected_inbox(int items, std::vector<int> ks, bool combined) {
    std::vector<double> inbox;
    for (int s = 0; s < _num_workers; s++) {
        std::vector<double> from_s;
        for (int j = 0; j < items; j++)
            for (int k : ks) from_s.push_back(message(_my_rank, s, j, k));
        if (combined) {
            double sum = 0;
            for (double m : from_s) sum += m;
            inbox.push_back(sum);
        } else {
            inbox.insert(inbox.end(), from_s.begin(), from_s.end());
        }
    }
    return inbox;
}
std::vector<double> expected_hub(int items, bool combined) {
    return expected_inbox(items, {0, 1, 2}, combined);
}
std::vector<double> expected_second(int items, bool combined) {
    return expected_inbox(items, {5}, combined);
}

// Messages counted by the master in superstep 1: five per item and target worker, or,
// combined, one per distinct target (three) per target worker; from every worker.
long long expected_total(int items, bool combined) {
    const long long n = _num_workers;
    return (combined ? 3 : 5LL * items) * n * n;
}

struct DeliveryCase {
    const char* name;
    int mode;
    bool combine;
};
void PrintTo(const DeliveryCase& c, std::ostream* os) { *os << c.name; }

class Delivery : public EngineJobTest, public ::testing::WithParamInterface<DeliveryCase> {};

TEST_P(Delivery, OrderCombiningAndCounts) {
    const DeliveryCase& c = GetParam();
    const bool vertex_msgs = c.mode != COMPUTE_BLOCKS;
    const bool block_msgs = c.mode != COMPUTE_VERTICES;
    std::vector<int> bids;
    for (int j = 0; j < kVertices; j++) bids.push_back(_my_rank * 10 + j / 2);
    write_part_bids(bids);

    hooks().vertex = [](TVertex& v, std::vector<double>&) {
        if (global_step_num == 1)
            post_pattern(v.line, vertex_targets,
                         [&](int id, int w, int m) { v.post_message(id, w, m); });
        v.halt();
    };
    hooks().block = [](TBlock& b, std::vector<int>&, std::vector<TVertex*>&) {
        if (global_step_num == 1)
            post_pattern(b.begin / 2, block_targets,
                         [&](int id, int w, int m) { b.post_bmessage(id, w, m); });
        b.active = false;
    };
    SumCombiner combiner;
    IntSumCombiner bcombiner;
    JobOutcome o = run_job([&](auto& w) {
        w.compute_mode = c.mode;
        if (c.combine) {
            w.set_combiner(&combiner);
            w.set_bcombiner(&bcombiner);
        }
    });

    // In superstep 2 the hub and the second target of each kind compute with their in-boxes;
    // a kind the mode leaves out never computes.
    const struct {
        char kind;
        bool computes;
        int items;       // per worker, each posting the pattern once
        int second_pos;  // the second target's position: vertex line, or block begin
    } kinds[] = {{'V', vertex_msgs, kVertices, 1}, {'B', block_msgs, kBlocks, 2}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(std::string("kind ") + k.kind);
        if (!k.computes) {
            EXPECT_TRUE(computes(k.kind).empty()) << "computed in mode " << c.mode;
            continue;
        }
        const std::vector<ComputeRecord> step2 = computes(k.kind, 2);
        ASSERT_EQ(step2.size(), 2u);
        EXPECT_EQ(step2[0].pos, 0);
        EXPECT_EQ(step2[0].inbox, expected_hub(k.items, c.combine));
        EXPECT_EQ(step2[1].pos, k.second_pos);
        EXPECT_EQ(step2[1].inbox, expected_second(k.items, c.combine));
    }
    EXPECT_EQ(o.final_step, 3);

    if (_my_rank == MASTER_RANK) {
        const std::string v = std::to_string(expected_total(kVertices, c.combine));
        const std::string b = std::to_string(expected_total(kBlocks, c.combine));
        std::string first, second;
        if (c.mode == COMPUTE_VERTICES) {
            first = "#vmsgs: " + v;
            second = "#vmsgs: 0";
        } else if (c.mode == COMPUTE_BLOCKS) {
            first = "#bmsgs: " + b;
            second = "#bmsgs: 0";
        } else {
            first = "#vmsgs: " + v + ", #bmsgs: " + b;
            second = "#vmsgs: 0, #bmsgs: 0";
        }
        EXPECT_EQ(message_line(o.out, 1), first) << o.out;
        EXPECT_EQ(message_line(o.out, 2), second) << o.out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Delivery,
    ::testing::Values(DeliveryCase{"vertex_mode", COMPUTE_VERTICES, false},
                      DeliveryCase{"vertex_mode_combined", COMPUTE_VERTICES, true},
                      DeliveryCase{"block_mode", COMPUTE_BLOCKS, false},
                      DeliveryCase{"block_mode_combined", COMPUTE_BLOCKS, true},
                      DeliveryCase{"both_mode", COMPUTE_BOTH, false},
                      DeliveryCase{"both_mode_combined", COMPUTE_BOTH, true}),
    [](const ::testing::TestParamInfo<DeliveryCase>& info) { return info.param.name; });

// ---- Combining long out lists ----

// Out lists of hundreds of messages per destination, with ids laid out over the int range
// (negative ones too) in several ways: still exactly one message per target per
// sender, holding the sum of that sender's messages to it.
struct LongListCase {
    const char* name;
    int (*id)(int worker, int j);
};
void PrintTo(const LongListCase& c, std::ostream* os) { *os << c.name; }

constexpr int kMany = 300;  // vertices per worker
constexpr int kFanOut = 3;  // targets per vertex and destination worker

// Ids that differ in all 11-bit digits of the key, only in the middle one or only in the
// top one (and in sign), and ids packed closely.
int spread_id(int w, int j) { return (j - kMany / 2) * 14000000 + w; }
int middle_digit_id(int w, int j) { return (j - kMany / 2) * 2048 + w; }
int top_digit_id(int w, int j) { return (j - kMany / 2) * 4194304 + w; }
int close_id(int w, int j) { return w * 1000 + j; }

// Vertex j's t-th target on each worker; the targets of one vertex are far apart, so the
// out list is far from sorted.
int target_index(int j, int t) { return (j + t * 97) % kMany; }
double long_list_message(int sender, int j, int t) { return sender * 1e6 + j * 10 + t; }

class LongOutLists : public EngineJobTest, public ::testing::WithParamInterface<LongListCase> {};

TEST_P(LongOutLists, CombineToOneMessagePerTargetAndSender) {
    int (*id)(int, int) = GetParam().id;
    std::vector<std::string> lines;
    for (int j = 0; j < kMany; j++)
        lines.push_back(std::to_string(id(_my_rank, j)) + " " + std::to_string(j / 10));
    write_part(lines);
    hooks().vertex = [id](TVertex& v, std::vector<double>&) {
        if (global_step_num == 1)
            for (int w = 0; w < _num_workers; w++)
                for (int t = 0; t < kFanOut; t++)
                    v.post_message(id(w, target_index(v.line, t)), w,
                                   long_list_message(_my_rank, v.line, t));
        v.halt();
    };
    SumCombiner combiner;
    JobOutcome o = run_job([&](auto& w) {
        w.compute_mode = COMPUTE_VERTICES;
        w.set_combiner(&combiner);
    });

    // expected[q][s]: what vertex q of this worker receives from worker s.
    std::vector<std::vector<double>> expected(kMany, std::vector<double>(_num_workers, 0.0));
    for (int s = 0; s < _num_workers; s++)
        for (int j = 0; j < kMany; j++)
            for (int t = 0; t < kFanOut; t++)
                expected[target_index(j, t)][s] += long_list_message(s, j, t);
    std::vector<ComputeRecord> v2 = computes('V', 2);
    ASSERT_EQ(v2.size(), static_cast<size_t>(kMany));
    for (const ComputeRecord& r : v2) EXPECT_EQ(r.inbox, expected[r.pos]) << "vertex " << r.id;
    if (_my_rank == MASTER_RANK) {
        const long long n = _num_workers;
        EXPECT_EQ(message_line(o.out, 1), "#vmsgs: " + std::to_string(kMany * n * n));
    }
}

INSTANTIATE_TEST_SUITE_P(Ids, LongOutLists,
                         ::testing::Values(LongListCase{"spread", spread_id},
                                           LongListCase{"middle_digit", middle_digit_id},
                                           LongListCase{"top_digit", top_digit_id},
                                           LongListCase{"close", close_id}),
                         [](const ::testing::TestParamInfo<LongListCase>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace enginetest
