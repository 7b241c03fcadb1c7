// Gather to the master and broadcast from it, at every worker count: placement of every
// worker's value (equal and unequal encoded sizes), the master's own entry, replacement on
// the receiving side, and the timer slots each form runs (the one-worker case included).
#include "runtime/gather_bcast.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "slot_probe.h"
#include "stream_test_support.h"

namespace {

using stream_test::same;

doublepair partial_of(int rank) { return doublepair{rank % 2 == 1, rank + 0.25}; }

bool is_master() { return _my_rank == MASTER_RANK; }

TEST(Gather, MasterGetsANewObjectPerOtherWorkerAndKeepsItsOwnEntry) {
    const int n = _num_workers;
    if (is_master()) {
        doublepair own{true, -99.0};
        std::vector<doublepair*> parts(n, nullptr);
        parts[MASTER_RANK] = &own;
        masterGather(parts);
        ASSERT_EQ(parts.size(), static_cast<size_t>(n));
        EXPECT_EQ(parts[MASTER_RANK], &own);
        EXPECT_TRUE(same(own, doublepair{true, -99.0}));
        for (int i = 1; i < n; i++) {
            ASSERT_NE(parts[i], nullptr) << "entry " << i;
            EXPECT_NE(parts[i], &own);
            for (int j = 1; j < i; j++) EXPECT_NE(parts[i], parts[j]);
            EXPECT_TRUE(same(*parts[i], partial_of(i))) << "entry " << i;
        }
        for (int i = 1; i < n; i++) delete parts[i];
    } else {
        doublepair mine = partial_of(_my_rank);
        slaveGather(mine);
        EXPECT_TRUE(same(mine, partial_of(_my_rank)));
    }
}

// Encodings of different lengths (one of them just the 8-byte count) must land at the
// displacements of their workers, not at multiples of one size.
std::string text_of(int rank) { return std::string(3 * (rank - 1), static_cast<char>('a' + rank)); }

TEST(Gather, UnequalSizesArriveInRankOrder) {
    const int n = _num_workers;
    if (is_master()) {
        std::vector<std::string> parts(n, "stale");
        parts[MASTER_RANK] = "the master's own";
        masterGather(parts);
        EXPECT_EQ(parts[MASTER_RANK], "the master's own");
        for (int i = 1; i < n; i++) EXPECT_EQ(parts[i], text_of(i)) << "entry " << i;
    } else {
        std::string mine = text_of(_my_rank);
        slaveGather(mine);
    }
}

TEST(Broadcast, ReplacesBothFieldsOnEveryOtherWorker) {
    struct Case {
        doublepair final_value, held;
    };
    for (const Case& c : {Case{{true, 0.75}, {false, -3.5}}, Case{{false, 0.0}, {true, 123.0}}}) {
        doublepair v = is_master() ? c.final_value : c.held;
        if (is_master())
            masterBcast(v);
        else
            slaveBcast(v);
        EXPECT_TRUE(same(v, c.final_value)) << "worker " << _my_rank;
    }
}

TEST(Broadcast, CarriesValuesOfAnyLength) {
    for (const std::string& final_value :
         {std::string("short"), std::string(), std::string(300, 'z')}) {
        std::string v = is_master() ? final_value : "a longer value held before the broadcast";
        if (is_master())
            masterBcast(v);
        else
            slaveBcast(v);
        EXPECT_EQ(v, final_value) << "worker " << _my_rank;
    }
}

TEST(GatherBroadcastTimers, EveryFormStartsAndStopsAllThreeSlots) {
    std::vector<doublepair*> parts(_num_workers, nullptr);
    doublepair value = partial_of(_my_rank);
    const SlotProbe gather([&] {
        if (is_master())
            masterGather(parts);
        else
            slaveGather(value);
    });
    const SlotProbe broadcast([&] {
        if (is_master())
            masterBcast(value);
        else
            slaveBcast(value);
    });
    for (int slot : {COMMUNICATION_TIMER, SERIALIZATION_TIMER, TRANSFER_TIMER}) {
        EXPECT_TRUE(gather.started_and_stopped(slot)) << "gather";
        EXPECT_TRUE(broadcast.started_and_stopped(slot)) << "broadcast";
    }
    // One worker: nothing to gather, so the vector is as it was.
    if (_num_workers == 1) {
        EXPECT_EQ(parts[0], nullptr);
    }
    for (int i = 1; i < _num_workers; i++) delete parts[i];
}

}  // namespace
