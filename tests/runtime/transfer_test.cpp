// Point-to-point framing (an 8-byte count, then the payload) observed as raw MPI messages,
// and payloads split into pieces when the piece limit is lowered: on the wire, and through
// the all-to-all exchange with many messages per list.
#include "runtime/transfer.h"

#include <gtest/gtest.h>
#include <mpi.h>

#include <cstring>
#include <vector>

#include "runtime/all_to_all.h"
#include "runtime/transfer_testing.h"
#include "runtime/workers.h"
#include "stream_test_support.h"

namespace {

using stream_test::bytes_of;
using stream_test::same;
using VMsg = msgpair<int, double>;
using BMsg = msgpair<int, char>;

// Receives the next message from `src` whatever its size, as the raw bytes it carried.
std::vector<unsigned char> next_message(int src) {
    MPI_Status status;
    MPI_Probe(src, 0, MPI_COMM_WORLD, &status);
    int count = 0;
    MPI_Get_count(&status, MPI_CHAR, &count);
    std::vector<unsigned char> bytes(count);
    vornak_recv(reinterpret_cast<char*>(bytes.data()), count, src);
    return bytes;
}

uint64_t count_in(const std::vector<unsigned char>& message) {
    uint64_t n = ~0ull;
    if (message.size() == sizeof n) std::memcpy(&n, message.data(), sizeof n);
    return n;
}

class Transfer : public testing::Test {
protected:
    void SetUp() override {
        if (_num_workers < 2) GTEST_SKIP() << "needs two workers";
    }
    void TearDown() override { set_transfer_piece_limit(0); }
};

TEST_F(Transfer, PayloadIsACountMessageThenOnePayloadMessage) {
    ibinstream block_list, empty_list;
    block_list << std::vector<BMsg>{{300, 1}};
    empty_list << std::vector<VMsg>{};
    if (_my_rank == 0) {
        send_ibinstream(block_list, 1);
        send_ibinstream(empty_list, 1);
        EXPECT_EQ(block_list.size(), 13u);  // the sender's stream is left as it was
    } else if (_my_rank == 1) {
        std::vector<unsigned char> count = next_message(0);
        EXPECT_EQ(count_in(count), 13u);
        EXPECT_EQ(next_message(0), bytes_of(block_list));
        count = next_message(0);
        EXPECT_EQ(count_in(count), 8u);
        EXPECT_EQ(next_message(0), std::vector<unsigned char>(8, 0));
    }
}

TEST_F(Transfer, ReceivedStreamOwnsExactlyThePayload) {
    ibinstream m;
    m << doublepair{true, 0.5} << std::string("tail");
    if (_my_rank == 1) {
        uint64_t n = m.size();
        vornak_send(reinterpret_cast<char*>(&n), sizeof n, 0);
        vornak_send(m.data(), static_cast<int>(n), 0);
    } else if (_my_rank == 0) {
        obinstream in = recv_obinstream(1);
        EXPECT_EQ(in.size, m.size());
        EXPECT_EQ(in.index, 0u);
        doublepair p{};
        std::string s;
        in >> p >> s;
        EXPECT_TRUE(same(p, doublepair{true, 0.5}));
        EXPECT_EQ(s, "tail");
        EXPECT_EQ(in.index, in.size);
    }
}

TEST_F(Transfer, LoweredPieceLimitSplitsThePayload) {
    ibinstream m;  // 20 bytes
    m << std::vector<VMsg>{{7, 0.5}};
    struct Case {
        uint64_t limit;
        std::vector<size_t> pieces;
    };
    for (const Case& c : {Case{7, {7, 7, 6}}, Case{10, {10, 10}}, Case{20, {20}}, Case{1000, {20}},
                          Case{1, std::vector<size_t>(20, 1)}}) {
        SCOPED_TRACE(testing::Message() << "limit " << c.limit);
        set_transfer_piece_limit(c.limit);
        if (_my_rank == 0) {
            send_ibinstream(m, 1);
        } else if (_my_rank == 1) {
            EXPECT_EQ(count_in(next_message(0)), 20u);  // the count always goes whole
            std::vector<unsigned char> joined;
            for (size_t piece : c.pieces) {
                std::vector<unsigned char> got = next_message(0);
                EXPECT_EQ(got.size(), piece);
                joined.insert(joined.end(), got.begin(), got.end());
            }
            EXPECT_EQ(joined, bytes_of(m));
        }
        // Between cases the limits must agree on both sides: a piece left unreceived
        // would be taken for the next case's count.
        worker_barrier();
    }
}

// Lists of hundreds of messages in pieces of a few bytes, so no piece holds a whole
// message and list boundaries fall inside pieces; one list per worker stays empty.
template <class M>
std::vector<M> big_list(int from, int to) {
    std::vector<M> v;
    if (from != to && to == (from + 1) % _num_workers) return v;
    const int n = 500 + 13 * from + to;
    for (int j = 0; j < n; j++) {
        const int key = (from * 10 + to) * 10000 + j;
        v.push_back(M{j % 3 ? key : -key, static_cast<decltype(M::msg)>(j * 3 + from - to)});
    }
    return v;
}

template <class M>
void exchange_big_lists() {
    std::vector<std::vector<M>> data;
    for (int p = 0; p < _num_workers; p++) data.push_back(big_list<M>(_my_rank, p));
    all_to_all(data);
    for (int p = 0; p < _num_workers; p++)
        EXPECT_TRUE(same(data[p], big_list<M>(p, _my_rank)))
            << "entry " << p << " of worker " << _my_rank;
}

TEST_F(Transfer, AllToAllDeliversListsSplitIntoPieces) {
    for (uint64_t limit : {7, 8, 4096}) {
        SCOPED_TRACE(testing::Message() << "limit " << limit);
        set_transfer_piece_limit(limit);
        exchange_big_lists<VMsg>();
        exchange_big_lists<BMsg>();
    }
}

}  // namespace
