// The parser's two paths agree: decimal_value gives strtod's value for every decimal, and
// the one-pass path builds, from every line it takes, exactly the vertex the general
// parser builds, and leaves it every other line. Random lines are plain ones and plain
// ones with one byte changed, inserted or removed, so both sides of every check are hit.
#include "apps/pagerank/vertex_line_paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "apps/pagerank/decimal_value.h"
#include "apps/pagerank/vertex_line.h"

namespace {

uint64_t bits_of(double d) {
    uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

// decimal_value over text, which must be a decimal whose end is the text's end.
void expect_strtod_value(const std::string& text) {
    double ours = 0.0;
    ASSERT_TRUE(decimal_value(text.data(), text.data() + text.size(), ours)) << text;
    const double theirs = std::strtod(text.c_str(), nullptr);
    EXPECT_EQ(bits_of(ours), bits_of(theirs)) << text << ": " << ours << " vs " << theirs;
}

TEST(DecimalValue, AsStrtodOnATable) {
    for (const char* t : {"0",
                          "-0",
                          "+0",
                          "1",
                          "-1",
                          "+.5",
                          "5.",
                          "0.1",
                          "0.3",
                          "1e3",
                          "1E-3",
                          "2.5e+2",
                          "1e308",
                          "1.7976931348623157e308",
                          "1.7976931348623159e308",
                          "1e309",
                          "-1e400",
                          "1e-400",
                          "4.9406564584124654e-324",
                          "2.4703282292062327e-324",
                          "2.4703282292062328e-324",
                          "2.2250738585072011e-308",
                          "2.2250738585072012e-308",
                          "9007199254740993",
                          "9007199254740992.5",
                          "123456789012345678901234567890",
                          "0.000000000000000000000000000001",
                          "00000000000000000000000001.5e-0",
                          "1.00000000000000011102230246251565404236316680908203125",
                          "1.00000000000000011102230246251565404236316680908203124",
                          "1.00000000000000011102230246251565404236316680908203126"})
        expect_strtod_value(t);
}

TEST(DecimalValue, AsStrtodOnRandomDecimals) {
    std::mt19937_64 rng(5);
    auto digits = [&](int n) {
        std::string s;
        for (int i = 0; i < n; i++) s += static_cast<char>('0' + rng() % 10);
        return s;
    };
    for (int i = 0; i < 200000; i++) {
        std::string t;
        if (rng() % 4 == 0) t += rng() % 2 ? '-' : '+';
        const int whole = static_cast<int>(rng() % 20), frac = static_cast<int>(rng() % 25);
        t += digits(whole);
        if (frac > 0 || whole == 0) t += '.' + digits(std::max(frac, whole == 0 ? 1 : 0));
        if (rng() % 2)
            t += (rng() % 2 ? "e" : "E") + std::to_string(static_cast<int>(rng() % 700) - 350);
        expect_strtod_value(t);
        if (HasFailure()) return;
        // The shortest text of a random double reads back as that double on both.
        char shortest[40];
        double d;
        const uint64_t b = rng();
        std::memcpy(&d, &b, sizeof d);
        if (std::isfinite(d)) {
            std::snprintf(shortest, sizeof shortest, "%.17g", d);
            expect_strtod_value(shortest);
        }
    }
}

// The vertex the parser builds, or the refusal, as one comparable text.
std::string outcome(const char* error, const PRVertex& v) {
    if (error != nullptr) return std::string("refused: ") + error;
    char head[128];
    std::snprintf(head, sizeof head, "%d %d %d pr=%016llx cap=%zu", v.id, v.bid, v.wid,
                  static_cast<unsigned long long>(bits_of(v.value.pr)), v.value.edges.capacity());
    std::string s = head;
    for (const triplet& e : v.value.edges)
        s +=
            " " + std::to_string(e.vid) + "," + std::to_string(e.bid) + "," + std::to_string(e.wid);
    return s;
}

std::string random_plain_line(std::mt19937_64& rng, int rank) {
    auto num = [&] {
        switch (rng() % 6) {
            case 0:
                return std::to_string(static_cast<int>(rng()));  // any 32-bit value
            case 1:
                return std::string("-") + std::to_string(rng() % 100);
            case 2:
                return std::string("2147483647");
            default:
                return std::to_string(rng() % 5000);
        }
    };
    static const char* const factors[] = {
        "1",   "0.5", "2",   "-1.5e-3",         "+3",
        "1e2", "7.",  ".25", "123456789012345", "1234567890123456789",
        "0"};
    std::string line = num() + " " + num() + " " + std::to_string(rng() % 8 ? rank : rng() % 3) +
                       "\t" + factors[rng() % 11] + " " + factors[rng() % 11] + " " + num();
    // Up to 40 out-edges, so the edge fields cross several 64-byte blocks.
    for (int e = static_cast<int>(rng() % 4 ? rng() % 6 : rng() % 41); e > 0; e--)
        line += " " + num() + " " + num() + " " + std::to_string(rng() % 4);
    if (rng() % 8 == 0) line += " ";
    if (rng() % 8 == 0) line += "\r";
    return line;
}

// Both parsers on one line; the one-pass path's vertex must be the general parser's.
void expect_same_outcome(const std::string& line, int mode, int rank) {
    std::string a = line, b = line;
    PRVertex va, vb;
    const std::string entry =
        outcome(parse_vertex_line(a.data(), a.size(), mode, rank, 3, &va), va);
    const std::string general =
        outcome(parse_vertex_line_fully(b.data(), b.size(), mode, rank, 3, &vb), vb);
    ASSERT_EQ(entry, general) << "line \"" << line << "\"";
}

// A long line changed at every byte of its out-edges in turn: the separators are found in
// blocks of 64 bytes, so a fault at a block boundary must be seen like one anywhere else.
TEST(VertexLinePaths, EveryPositionOfALongLine) {
    std::string line = "123 4 1\t1 1 7";
    for (int e = 0; e < 40; e++)
        line += " " + std::to_string(1000003 * (e + 1) % 9999991) + " " + std::to_string(e * 37) +
                " " + std::to_string(e % 3);
    const size_t first = line.find('\t') + 6;
    for (size_t at = first; at <= line.size(); at++) {
        for (const char* change : {" ", "-", "0000000000", "x", "\t", "\r"}) {
            std::string inserted = line;
            inserted.insert(at, change);
            expect_same_outcome(inserted, 0, 1);
            if (at < line.size()) {
                std::string replaced = line;
                replaced[at] = change[0];
                expect_same_outcome(replaced, 0, 1);
            }
            if (HasFatalFailure()) return;
        }
        std::string cut = line.substr(0, at);  // every length, ending anywhere
        expect_same_outcome(cut, 0, 1);
        expect_same_outcome(cut + " ", 0, 1);
        expect_same_outcome(cut + "\r", 0, 1);
    }
}

TEST(VertexLinePaths, OnePassPathAgreesWithTheGeneralParser) {
    std::mt19937_64 rng(6);
    static const char kBytes[] = {' ', '\t', '\r', '\0', '-', '+', '.', 'e', '0', '9', 'x', '\n'};
    int plain_taken = 0, handed_on = 0;
    for (int i = 0; i < 100000; i++) {
        const int rank = static_cast<int>(rng() % 3), mode = static_cast<int>(rng() % 4);
        std::string line = random_plain_line(rng, rank);
        const int change = static_cast<int>(rng() % 4);  // 0: none; 1: replace; 2: insert; 3: drop
        if (change != 0 && !line.empty()) {
            const size_t at = rng() % line.size();
            const char byte = kBytes[rng() % sizeof kBytes];
            if (change == 1) line[at] = byte;
            if (change == 2) line.insert(line.begin() + static_cast<ptrdiff_t>(at), byte);
            if (change == 3) line.erase(at, 1);
        }
        std::string a = line, b = line;
        PRVertex va, vb;
        const bool plain = parse_plain_vertex_line(a.data(), a.size(), mode, rank, 3, &va);
        (plain ? plain_taken : handed_on)++;
        if (!plain) {
            EXPECT_TRUE(va.value.edges.empty());
            EXPECT_EQ(va.value.edges.capacity(), 0u);
        }
        PRVertex vc;
        std::string c = line;
        const std::string entry =
            outcome(parse_vertex_line(c.data(), c.size(), mode, rank, 3, &vc), vc);
        const std::string general =
            outcome(parse_vertex_line_fully(b.data(), b.size(), mode, rank, 3, &vb), vb);
        ASSERT_EQ(entry, general) << "line \"" << line << "\"";
        if (plain) {
            ASSERT_EQ(outcome(nullptr, va), general) << "line \"" << line << "\"";
        }
    }
    // Both paths must have been exercised for the agreement to mean anything.
    EXPECT_GT(plain_taken, 10000);
    EXPECT_GT(handed_on, 10000);
}

}  // namespace
