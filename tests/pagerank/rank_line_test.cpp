// The output line formatter against the C library's own "%d \t %e\n": the same bytes for
// edge values (zeros, subnormals, the extremes, inf and nan of either sign), for decimal
// rounding ties on either side, and for many random doubles of every magnitude.
#include "apps/pagerank/rank_line.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

std::string printf_line(int id, double pr) {
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, "%d \t %e\n", id, pr);
    return std::string(buf, n);
}

std::string our_line(int id, double pr) {
    char buf[RANK_LINE_MAX + 8];
    std::memset(buf, 'x', sizeof buf);
    const char* end = format_rank_line(buf, id, pr);
    EXPECT_LE(end - buf, RANK_LINE_MAX);
    EXPECT_EQ(buf[end - buf], 'x') << "wrote past the line";
    return std::string(static_cast<const char*>(buf), end);
}

double from_bits(uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

TEST(RankLine, EdgeValuesAsPrintf) {
    using limits = std::numeric_limits<double>;
    // clang-format off
    const double values[] = {
        0.0, -0.0, 0.5, 1.0, -1.0, 1.0 / 3, 2.0 / 3,
        limits::denorm_min(), -limits::denorm_min(), limits::min(),
        std::nextafter(limits::min(), 0.0),  // the largest subnormal
        2.5e-310, 1.5e-323, 1.23456789e-310, limits::max(), -limits::max(), limits::lowest(),
        limits::infinity(), -limits::infinity(), limits::quiet_NaN(), -limits::quiet_NaN(),
        from_bits(0x7ff0000000000001ull),  // a signalling NaN
        from_bits(0xfff8000000000123ull),  // negative, with payload
        9.9999995,  // rounds up across a power of ten
        9.999999499999999, 0.99999995, 9.99999949999, 999999.99999999, 999999.5, 999999.0,
        1e6, 1e-5, 1e-16, 9.9999999e-17, 0.00999999951, 1e22, 1e23, 1e100, 1e-100, 1e300,
        1e-300, 123456789012345678.0, 1.0000005, 1.0000015, 2.0000025, 1.25, 0.125,
        9.5367431640625e-07, 4.76837158203125e-07, 3.0517578125e-05, 1.52587890625e-05,
        123456.25, 123457.25, 12345.625, 12345.875,  // exact ties: to the even digit
        12345675.0, 12345685.0, 10000005.0, 99999995.0,
        0.15 / 1048576, 0.15 / 8388608, 1.0 / 1048576, 0.85 * 0.25};
    // clang-format on
    for (double d : values) EXPECT_EQ(our_line(7, d), printf_line(7, d)) << d;
}

TEST(RankLine, IdsAsPrintf) {
    for (int id : {0, 1, -1, 9, 10, 99, 100, 123456789, INT_MAX, INT_MIN, INT_MIN + 1})
        EXPECT_EQ(our_line(id, 0.5), printf_line(id, 0.5)) << id;
    EXPECT_EQ(our_line(7, 0.5), "7 \t 5.000000e-01\n");
}

// Doubles next to a seventh-digit tie (eight digits ending in 5 read back nearest), and
// next to 9.999999|5, where rounding up carries into the exponent.
TEST(RankLine, EightDigitShortestFormsAsPrintf) {
    std::mt19937_64 rng(3);
    for (int i = 0; i < 100000; i++) {
        char text[40];
        const int head = 1000000 + static_cast<int>(rng() % 9000000);
        const int exp10 = static_cast<int>(rng() % 600) - 300;
        std::snprintf(text, sizeof text, "%d.%07de%d", head / 1000000, (head % 1000000) * 10 + 5,
                      exp10);
        const double d = std::strtod(text, nullptr);
        ASSERT_EQ(our_line(i, d), printf_line(i, d)) << text;
        std::snprintf(text, sizeof text, "9.9999996%de%d", static_cast<int>(rng() % 10), exp10);
        const double carry = std::strtod(text, nullptr);
        ASSERT_EQ(our_line(i, carry), printf_line(i, carry)) << text;
    }
}

// Decimal ties d.dddddd5 x 10^e: the nearest double lies just above or just below the tie,
// and only exact arithmetic rounds each of them the way printf does.
TEST(RankLine, RoundingTiesAsPrintf) {
    std::mt19937_64 rng(1);
    for (int i = 0; i < 100000; i++) {
        char text[40];
        std::snprintf(text, sizeof text, "%d.%06d5e%d", 1 + static_cast<int>(rng() % 9),
                      static_cast<int>(rng() % 1000000), static_cast<int>(rng() % 620) - 320);
        const double d = std::strtod(text, nullptr);
        ASSERT_EQ(our_line(i, d), printf_line(i, d)) << text;
        ASSERT_EQ(our_line(i, -d), printf_line(i, -d)) << text;
    }
}

// Every decade the integer path takes, and a little beyond it on either side.
TEST(RankLine, RanksOfEveryDecadeAsPrintf) {
    std::mt19937_64 rng(4);
    std::uniform_real_distribution<double> decade(-18.0, 8.0);
    for (int i = 0; i < 300000; i++) {
        const double d = std::pow(10.0, decade(rng));
        ASSERT_EQ(our_line(i, d), printf_line(i, d)) << d;
        const double next = std::nextafter(d, 0.0);
        ASSERT_EQ(our_line(i, next), printf_line(i, next)) << next;
    }
}

TEST(RankLine, RandomDoublesAsPrintf) {
    std::mt19937_64 rng(2);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < 300000; i++) {
        const double any = from_bits(rng());   // every magnitude, NaNs too
        const double rank = unit(rng) * 1e-5;  // what ranks look like
        const int id = static_cast<int>(static_cast<uint32_t>(rng()));
        ASSERT_EQ(our_line(id, any), printf_line(id, any)) << any;
        ASSERT_EQ(our_line(id, rank), printf_line(id, rank)) << rank;
    }
}

}  // namespace
