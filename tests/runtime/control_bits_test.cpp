// The control byte (index n is mask 2 << n; mask 1 belongs to no index), hash_combine, and
// the run state a process starts with.
#include "runtime/control_bits.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "runtime/run_state.h"

namespace {

// Goes through unsigned char because plain char may be signed: with the top bit set, 0x80 would
// otherwise widen to 0xFFFFFF80 and match no expected byte.
unsigned bitmap() { return static_cast<unsigned char>(global_bor_bitmap); }

class ControlBits : public testing::Test {
protected:
    // The bitmap is a global shared by the whole process, so bits left by an earlier test would be
    // ORed into this one's results.
    void SetUp() override { clearBits(); }
};

TEST_F(ControlBits, SetBitOrsTheMaskOfItsIndex) {
    struct Case {
        std::vector<int> indices;
        unsigned byte;
    };
    // Indices 0 and 2 give 2 | 8 = 10. Setting index 1 twice still gives 4, which adding the mask
    // would turn into 8.
    const std::vector<Case> cases = {
        {{0, 2}, 10},  // HAS_MSG_BIT and WAKE_ALL_BIT
        {{1, 1}, 4},
        {{6}, 0x80},  // the byte's top bit
        {{0, 1, 2, 3, 4, 5, 6}, 0xFE},
    };
    for (const Case& c : cases) {
        clearBits();
        for (int n : c.indices) setBit(n);
        EXPECT_EQ(bitmap(), c.byte) << "first index " << c.indices[0];
    }
}

TEST_F(ControlBits, SetBitBeyondTheByteChangesNothing) {
    // Index 7 would need mask 256, already above the byte. The start value 0x2A has indices 0, 2
    // and 4 set, so clearing a bit would be noticed as well as setting one.
    for (unsigned start : {0x00u, 0x2Au}) {
        global_bor_bitmap = static_cast<char>(start);
        for (int n = 7; n <= 31; n++) {
            setBit(n);
            EXPECT_EQ(bitmap(), start) << "index " << n;
        }
    }
}

TEST_F(ControlBits, NamedBitsAndTheirSetters) {
    EXPECT_EQ(HAS_MSG_BIT, 0);
    EXPECT_EQ(FORCE_TERMINATE_BIT, 1);
    EXPECT_EQ(WAKE_ALL_BIT, 2);
    // Called twice on purpose: a repeated setter must leave 2, not toggle the bit off. The later
    // setters then accumulate, 4, then 4 | 8 = 12, then 12 | 2 = 14.
    hasMsg();
    hasMsg();
    EXPECT_EQ(bitmap(), 2u);
    clearBits();
    EXPECT_EQ(bitmap(), 0u);
    forceTerminate();
    EXPECT_EQ(bitmap(), 4u);
    wakeAll();
    EXPECT_EQ(bitmap(), 12u);
    hasMsg();
    EXPECT_EQ(bitmap(), 14u);
}

TEST_F(ControlBits, GetBitReadsItsArgumentNotTheBitmap) {
    EXPECT_TRUE(getBit(1, 4));
    EXPECT_FALSE(getBit(0, 4));
    for (int n = 0; n <= 6; n++) {
        EXPECT_FALSE(getBit(n, 1)) << n;  // mask 1 belongs to no index
        EXPECT_TRUE(getBit(n, static_cast<char>(0xFE))) << n;
        EXPECT_EQ(getBit(n, static_cast<char>(2 << n)), true) << n;
    }
    // With these bits set in the global, getBit(0, 0) would return true if it looked there and not
    // at its argument.
    global_bor_bitmap = static_cast<char>(0xFE);
    EXPECT_FALSE(getBit(0, 0));
    EXPECT_TRUE(getBit(HAS_MSG_BIT, 2));
    EXPECT_TRUE(getBit(FORCE_TERMINATE_BIT, 4));
    EXPECT_TRUE(getBit(WAKE_ALL_BIT, 8));
}

TEST_F(ControlBits, GetBitOutsideTheByteIsFalse) {
    // The byte has all its bits set, so only the range of the index can make the result false.
    // Shifting an int by a negative count or by 32 or more is undefined in C++, so such indices
    // cannot be left to the shift.
    for (int n : {-1, 7, 8, 31, 32, 1000, INT_MIN, INT_MAX})
        EXPECT_FALSE(getBit(n, static_cast<char>(0xFF))) << n;
}

TEST(HashCombine, MixesTheValueIntoTheSeed) {
    struct Case {
        uint64_t seed;
        int v;
        uint64_t result;
    };
    // The expected values follow seed ^= v + 0x9e3779b9 + (seed << 6) + (seed >> 2), with v and
    // the constant added in 32 bits. For seed 1 and v 0 the sum is 0x9e3779b9 + 64 + 0 =
    // 0x9e3779f9, and XOR with 1 gives 0x9e3779f8.
    const std::vector<Case> cases = {
        {0, 0, 0x9e3779b9},
        {1, 0, 0x9e3779f8},
        {0, -1, 0x9e3779b8},
        {0, 1640531527, 0},  // v + 0x9e3779b9 wraps to 0 in 32 bits
        // The shifts and the sum wrap modulo 2^64.
        {~0ull, 5, 0xbfffffff61c88682},
    };
    for (const Case& c : cases) {
        uint64_t seed = c.seed;
        hash_combine(seed, c.v);
        EXPECT_EQ(seed, c.result) << "seed " << c.seed << ", v " << c.v;
    }
}

TEST(RunState, ProcessStartsZeroedAndNull) {
    // A fresh process: other tests of this binary write some of these variables.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style runs the binary again for the child process, so the globals are seen as
    // initialized at startup. The child reports through its exit code alone: 0 if the whole
    // condition held, 1 otherwise.
    EXPECT_EXIT(
        {
            const bool ok = global_bor_bitmap == 0 && global_ghost_threshold == 0 &&
                            global_step_num == 0 && global_vnum == 0 && global_bnum == 0 &&
                            global_active_vnum == 0 && global_active_bnum == 0 &&
                            global_message_buffer == nullptr && global_bmessage_buffer == nullptr &&
                            global_combiner == nullptr && global_bcombiner == nullptr &&
                            global_aggregator == nullptr && global_agg == nullptr &&
                            _my_rank == 0 && _num_workers == 0;
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(RunState, GhostThresholdIsStored) {
    set_ghost_threshold(17);
    EXPECT_EQ(global_ghost_threshold, 17);
    // A negative threshold is stored as given, with no clamping to zero.
    set_ghost_threshold(-3);
    EXPECT_EQ(global_ghost_threshold, -3);
}

}  // namespace
