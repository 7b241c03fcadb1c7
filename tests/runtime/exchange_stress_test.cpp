// The all-to-all exchange under stress, at 8 and 16 workers: many rounds of lists whose
// sizes differ wildly between pairs and rounds (empty to several MB, drawn from a seed),
// most of them far beyond MPI's eager limit, so every blocking send waits for its receive.
// Every list must arrive whole and in order; a schedule that could deadlock hangs until
// mpiexec's time limit ends the run.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runtime/all_to_all.h"

namespace {

using VMsg = msgpair<int, double>;
using BMsg = msgpair<int, char>;

constexpr uint64_t kSeed = 0x5eed2026;
constexpr int kRounds = 24;

uint64_t mix(uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

uint64_t draw(int round, int from, int to, uint64_t salt) {
    return mix(kSeed ^
               mix((static_cast<uint64_t>(round) << 40) ^ (static_cast<uint64_t>(from) << 20) ^
                   static_cast<uint64_t>(to) ^ (salt << 56)));
}

// Message count of the list `from` addresses to `to` in a round: a third empty, the rest
// spread from a few bytes to several MB, so neighbouring pairs differ by orders of magnitude.
int length_of(int round, int from, int to) {
    const uint64_t r = draw(round, from, to, 1);
    switch (r % 6) {
        case 0:
        case 1:
            return 0;
        case 2:
            return static_cast<int>((r >> 8) % 64);  // under the eager limit
        case 3:
            return 20000 + static_cast<int>((r >> 8) % 60000);  // a few hundred KB
        case 4:
            return 100000 + static_cast<int>((r >> 8) % 100000);
        default:
            return 300000 + static_cast<int>((r >> 8) % 200000);  // up to 6 MB
    }
}

template <class M>
M message(int round, int from, int to, int j);
template <>
VMsg message<VMsg>(int round, int from, int to, int j) {
    return VMsg{j ^ static_cast<int>(draw(round, from, to, 2)), from * 1e6 + to + j * 0.5};
}
template <>
BMsg message<BMsg>(int round, int from, int to, int j) {
    return BMsg{j - from * to, static_cast<char>(j * 31 + round * 7 + from)};
}

template <class M>
std::vector<M> list_for(int round, int from, int to) {
    std::vector<M> v(length_of(round, from, to));
    for (int j = 0; j < static_cast<int>(v.size()); j++) v[j] = message<M>(round, from, to, j);
    return v;
}

template <class M>
bool same(const M& a, const M& b) {
    return a.key == b.key && a.msg == b.msg;
}

// First position where entry p differs from what worker p addressed here, -1 when none.
template <class M>
long first_difference(const std::vector<M>& got, int round, int p) {
    const int n = length_of(round, p, _my_rank);
    if (static_cast<int>(got.size()) != n) return 0;
    for (int j = 0; j < n; j++)
        if (!same(got[j], message<M>(round, p, _my_rank, j))) return j;
    return -1;
}

template <class M>
void run_round(int round) {
    std::vector<std::vector<M>> data(_num_workers);
    for (int p = 0; p < _num_workers; p++) data[p] = list_for<M>(round, _my_rank, p);
    all_to_all(data);
    for (int p = 0; p < _num_workers; p++) {
        if (p == _my_rank) {
            EXPECT_EQ(data[p].size(), static_cast<size_t>(length_of(round, p, p)));
            continue;
        }
        EXPECT_EQ(first_difference(data[p], round, p), -1)
            << "round " << round << ": the list from worker " << p << " to worker " << _my_rank
            << " (" << data[p].size() << " messages, expected " << length_of(round, p, _my_rank)
            << ")";
    }
}

// Vertex and block lists alternate, as the engine's two buffers do in one superstep.
TEST(ExchangeStress, WildlyUnevenListsArriveWholeRoundAfterRound) {
    ASSERT_GE(_num_workers, 2);
    for (int round = 0; round < kRounds; round++) {
        if (round % 2 == 0)
            run_round<VMsg>(round);
        else
            run_round<BMsg>(round);
    }
}

}  // namespace
