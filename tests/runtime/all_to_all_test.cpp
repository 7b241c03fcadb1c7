// The all-to-all exchange of both message list types at every worker count: what each worker
// receives from every other, its own entry, empty lists, successive exchanges, and the
// timer slots it runs.
#include "runtime/all_to_all.h"

#include <gtest/gtest.h>

#include <vector>

#include "slot_probe.h"
#include "stream_test_support.h"

namespace {

using stream_test::same;
using VMsg = msgpair<int, double>;
using BMsg = msgpair<int, char>;

// The list worker `from` addresses to worker `to` in exchange `round`: distinct for every
// triple, with negative keys, and empty for some pairs in both directions of the schedule.
int length_of(int from, int to, int round) {
    const int n = _num_workers;
    if (from != to && to == (from + 1) % n && (from + round) % 2 == 0) return 0;
    return 1 + (from * 7 + to * 3 + round) % 5;
}

template <class M>
M message(int from, int to, int round, int j);
template <>
VMsg message<VMsg>(int from, int to, int round, int j) {
    const int key = from * 100000 + to * 1000 + round * 10 + j;
    return VMsg{j % 2 ? -key : key, from + to / 8.0 + j / 1024.0 - round};
}
template <>
BMsg message<BMsg>(int from, int to, int round, int j) {
    const int key = from * 100000 + to * 1000 + round * 10 + j;
    return BMsg{j % 2 ? -key : key, static_cast<char>(from * 37 + to * 11 + round * 5 + j)};
}

template <class M>
std::vector<M> list_for(int from, int to, int round) {
    std::vector<M> v;
    for (int j = 0; j < length_of(from, to, round); j++)
        v.push_back(message<M>(from, to, round, j));
    return v;
}

template <class M>
std::vector<std::vector<M>> outgoing(int round) {
    std::vector<std::vector<M>> data;
    for (int p = 0; p < _num_workers; p++) data.push_back(list_for<M>(_my_rank, p, round));
    return data;
}

template <class M>
void expect_received(const std::vector<std::vector<M>>& data, int round) {
    ASSERT_EQ(data.size(), static_cast<size_t>(_num_workers));
    for (int p = 0; p < _num_workers; p++) {
        // The own entry keeps what this worker addressed to itself.
        const std::vector<M> expected = p == _my_rank ? list_for<M>(_my_rank, _my_rank, round)
                                                      : list_for<M>(p, _my_rank, round);
        EXPECT_TRUE(same(data[p], expected))
            << "entry " << p << " of worker " << _my_rank << ", exchange " << round << ": "
            << data[p].size() << " messages, expected " << expected.size();
    }
}

template <class M>
class AllToAll : public testing::Test {};
using MessageTypes = testing::Types<VMsg, BMsg>;
TYPED_TEST_SUITE(AllToAll, MessageTypes);

TYPED_TEST(AllToAll, EachEntryEndsWithWhatThatWorkerAddressedHere) {
    for (int round = 0; round < 3; round++) {
        std::vector<std::vector<TypeParam>> data = outgoing<TypeParam>(round);
        all_to_all(data);
        expect_received(data, round);
    }
}

TEST(AllToAllSequence, VertexAndBlockExchangesInterleaveInOrder) {
    for (int round = 0; round < 4; round++) {
        std::vector<std::vector<VMsg>> vdata = outgoing<VMsg>(round);
        std::vector<std::vector<BMsg>> bdata = outgoing<BMsg>(round + 10);
        all_to_all(vdata);
        all_to_all(bdata);
        expect_received(vdata, round);
        expect_received(bdata, round + 10);
    }
}

// Lists far beyond MPI's eager limit block each send until its receive is posted, so only
// a schedule whose pairs agree on who sends first gets through.
TEST(AllToAllLarge, ListsBeyondTheEagerLimitArriveWhole) {
    constexpr int kLength = 100000;
    std::vector<std::vector<VMsg>> data(_num_workers);
    for (int p = 0; p < _num_workers; p++)
        for (int j = 0; j < kLength; j++) data[p].push_back(VMsg{_my_rank * kLength + j, 1.0 * p});
    all_to_all(data);
    for (int p = 0; p < _num_workers; p++) {
        ASSERT_EQ(data[p].size(), static_cast<size_t>(kLength)) << "entry " << p;
        EXPECT_EQ(data[p].front().key, p * kLength);
        EXPECT_EQ(data[p].back().key, p * kLength + kLength - 1);
        EXPECT_EQ(data[p].back().msg, 1.0 * _my_rank);
    }
}

TEST(AllToAllTimers, TheExchangeStartsAndStopsItsSlots) {
    std::vector<std::vector<VMsg>> data = outgoing<VMsg>(0);
    const SlotProbe probe([&] { all_to_all(data); });
    // With one worker nothing is encoded or sent, but the exchange is still timed.
    EXPECT_TRUE(probe.started_and_stopped(COMMUNICATION_TIMER));
    if (_num_workers > 1) {
        EXPECT_TRUE(probe.started_and_stopped(SERIALIZATION_TIMER));
        EXPECT_TRUE(probe.started_and_stopped(TRANSFER_TIMER));
    }
    expect_received(data, 0);
}

}  // namespace
