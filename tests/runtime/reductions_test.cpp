// Rank, worker count and the four reductions, at every worker count. The three-worker
// examples run exactly as stated; other counts use the general form of the same values.
#include <gtest/gtest.h>
#include <mpi.h>

#include <vector>

#include "runtime/workers.h"

namespace {

TEST(Workers, RankAndCountComeFromTheWorld) {
    int size = 0, rank = -1;
    MPI_Comm_size(MPI_COMM_WORLD, &size);
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    EXPECT_EQ(_num_workers, size);
    EXPECT_EQ(_my_rank, rank);
    EXPECT_EQ(MASTER_RANK, 0);
}

TEST(Reductions, AllBorGivesEveryWorkerTheOrOfAllBytes) {
    const int n = _num_workers;
    // Every worker shares mask 2, so a sum would differ from the OR; worker 0 holds the
    // byte's top bit, which must survive as a byte.
    auto overlapping = [](int r) {
        return static_cast<unsigned char>((r == 0 ? 0x80 : 0) | 2 | (2u << (r % 6)));
    };
    unsigned char expected = 0;
    for (int r = 0; r < n; r++) expected |= overlapping(r);
    EXPECT_EQ(static_cast<unsigned char>(all_bor(static_cast<char>(overlapping(_my_rank)))),
              expected);

    if (n == 3) {
        const unsigned char example[] = {2, 0, 8};
        EXPECT_EQ(all_bor(static_cast<char>(example[_my_rank])), 10);
    }
}

TEST(Reductions, AllSumsGiveEveryWorkerTheTotal) {
    const int n = _num_workers;
    auto int_of = [](int r) { return (r % 2 ? -1 : 1) * (1000 * r + 7); };
    // Above 32 bits, so a reduction done on ints would be caught.
    auto ll_of = [](int r) { return (1LL << 40) * (r + 1) - r; };
    int int_total = 0;
    long long ll_total = 0;
    for (int r = 0; r < n; r++) {
        int_total += int_of(r);
        ll_total += ll_of(r);
    }
    EXPECT_EQ(all_sum(int_of(_my_rank)), int_total);
    EXPECT_EQ(all_sum_LL(ll_of(_my_rank)), ll_total);
}

TEST(Reductions, MasterSumReachesTheMasterAloneOthersGetZero) {
    const int n = _num_workers;
    // Three workers: 5, 7 and -2 give the master 10.
    auto value_of = [n](int r) -> long long {
        if (n == 3) return std::vector<long long>{5, 7, -2}[r];
        return (5 - 3LL * r) * (1LL << 33);
    };
    long long total = 0;
    for (int r = 0; r < n; r++) total += value_of(r);
    if (n == 3) {
        ASSERT_EQ(total, 10);
    }
    const long long got = master_sum_LL(value_of(_my_rank));
    if (_my_rank == MASTER_RANK) {
        EXPECT_EQ(got, total);
    } else {
        EXPECT_EQ(got, 0);
    }
}

TEST(Reductions, OneWorkerGetsItsOwnArgumentBack) {
    if (_num_workers != 1) GTEST_SKIP() << "one-worker job only";
    EXPECT_EQ(static_cast<unsigned char>(all_bor(static_cast<char>(0x81))), 0x81);
    EXPECT_EQ(all_sum(-42), -42);
    EXPECT_EQ(all_sum_LL(-(1LL << 50)), -(1LL << 50));
    EXPECT_EQ(master_sum_LL(1LL << 45), 1LL << 45);
    worker_barrier();
}

}  // namespace
