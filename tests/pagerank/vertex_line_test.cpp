// The PageRank input line: the accepted forms and how each field is cut and read, and
// every malformed form with the message that ends the job. Runs without MPI.
#include "apps/pagerank/vertex_line.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "apps/pagerank/pr_worker.h"

namespace {

struct Edge {
    int vid, bid, wid;
};

struct GoodLine {
    const char* what;
    std::string line;
    int init_mode;
    int id, bid, wid;
    double pr;
    std::vector<Edge> edges;
};

class ParseVertexLine : public testing::TestWithParam<GoodLine> {};

TEST_P(ParseVertexLine, ReadsEveryField) {
    const GoodLine& c = GetParam();
    std::string text = c.line;
    PRVertex v;
    const char* error = parse_vertex_line(text.data(), c.init_mode, 4, &v);
    ASSERT_EQ(error, nullptr) << error;
    EXPECT_EQ(v.id, c.id);
    EXPECT_EQ(v.bid, c.bid);
    EXPECT_EQ(v.wid, c.wid);
    EXPECT_EQ(v.value.pr, c.pr);
    EXPECT_TRUE(v.active);
    ASSERT_EQ(v.value.edges.size(), c.edges.size());
    for (size_t i = 0; i < c.edges.size(); i++) {
        EXPECT_EQ(v.value.edges[i].vid, c.edges[i].vid) << "edge " << i;
        EXPECT_EQ(v.value.edges[i].bid, c.edges[i].bid) << "edge " << i;
        EXPECT_EQ(v.value.edges[i].wid, c.edges[i].wid) << "edge " << i;
    }
}

const std::vector<Edge> kTwoEdges = {{8, 3, 1}, {9, 4, 0}};

INSTANTIATE_TEST_SUITE_P(
    Lines, ParseVertexLine,
    testing::Values(
        GoodLine{"plain", "7 3 1\t0.5 2 4 8 3 1 9 4 0", 0, 7, 3, 1, 1.0, kTwoEdges},
        GoodLine{"extra spaces before, between and after fields",
                 "   7   3 1\t  0.5    2  4   8  3   1 9 4  0    ", 0, 7, 3, 1, 1.0, kTwoEdges},
        GoodLine{"spaces around the worker id", "7 3    1   \t0.5 2 4 8 3 1 9 4 0", 0, 7, 3, 1, 1.0,
                 kTwoEdges},
        // Fields 4 on are split on spaces only, so the tab after the first is part of field 4.
        GoodLine{"two tabs after the worker id", "7 3 1\t\t0.5 2 4 8 3 1 9 4 0", 0, 7, 3, 1, 1.0,
                 kTwoEdges},
        GoodLine{"tabs before the worker id", "7 3 \t\t1\t0.5 2 4 8 3 1 9 4 0", 0, 7, 3, 1, 1.0,
                 kTwoEdges},
        GoodLine{"carriage return after the last edge", "7 3 1\t0.5 2 4 8 3 1 9 4 0\r", 0, 7, 3, 1,
                 1.0, kTwoEdges},
        GoodLine{"carriage return after the six leading fields",
                 "7 3 1\t0.5 2 4\r",
                 0,
                 7,
                 3,
                 1,
                 1.0,
                 {}},
        GoodLine{"no out-edges", "5 5 0\t1 1 1", 0, 5, 5, 0, 1.0, {}},
        GoodLine{"a neighbour listed twice keeps both edges",
                 "5 5 0\t1 1 1 6 2 3 6 2 3",
                 0,
                 5,
                 5,
                 0,
                 1.0,
                 {{6, 2, 3}, {6, 2, 3}}},
        GoodLine{"negative ids", "-7 -3 0\t1 1 1 -8 -2 0", 0, -7, -3, 0, 1.0, {{-8, -2, 0}}},
        GoodLine{"the 32-bit limits themselves",
                 "2147483647 -2147483648 0\t1 1 1 -2147483648 0 3",
                 0,
                 2147483647,
                 -2147483648,
                 0,
                 1.0,
                 {{-2147483648, 0, 3}}},
        // Only spaces separate the fields after the tab; a tab inside one is read past.
        GoodLine{"a tab inside a later field", "7 3 1\t0.5\t 2 4", 0, 7, 3, 1, 1.0, {}},
        GoodLine{"a field without digits reads as 0",
                 "x 3 1\t0.5 2 4 y 3 1",
                 0,
                 0,
                 3,
                 1,
                 1.0,
                 {{0, 3, 1}}},
        // initMode chooses the initial rank from factorA, factorB and factorN; 3, 0.1 and
        // 0.7 make the order of the two products visible in the last bit.
        GoodLine{"initMode 0: A x B", "1 0 0\t0.1 0.7 3", 0, 1, 0, 0, 0.1 * 0.7, {}},
        GoodLine{"initMode 1: N x A", "1 0 0\t0.1 0.7 3", 1, 1, 0, 0, 3.0 * 0.1, {}},
        GoodLine{"initMode 2: (N x A) x B", "1 0 0\t0.1 0.7 3", 2, 1, 0, 0, (3.0 * 0.1) * 0.7, {}},
        GoodLine{"initMode 3: B", "1 0 0\t0.1 0.7 3", 3, 1, 0, 0, 0.7, {}},
        GoodLine{"initMode -1: B", "1 0 0\t0.1 0.7 3", -1, 1, 0, 0, 0.7, {}},
        GoodLine{"initMode 0: 0.5 x 2", "1 0 0\t0.5 2 3", 0, 1, 0, 0, 1.0, {}},
        GoodLine{"initMode 1: 3 x 0.5", "1 0 0\t0.5 2 3", 1, 1, 0, 0, 1.5, {}}),
    [](const testing::TestParamInfo<GoodLine>& info) {
        std::string name;
        for (const char* p = info.param.what; *p; p++)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

// Integer fields read exactly as strtol reads them in base 10; a value strtol cannot
// give as a 32-bit int is refused.
TEST(ParseVertexLineIntegers, ReadAsStrtolDoes) {
    const char* fields[] = {"0",
                            "+7",
                            "-0",
                            "007",
                            "12abc",
                            "abc",
                            "-",
                            "+",
                            "--5",
                            "+-5",
                            "\v5",
                            "\f-9",
                            "1e5",
                            "0x10",
                            "-x3",
                            "2147483647",
                            "-2147483648",
                            "2147483648",
                            "-2147483649",
                            "99999999999999999999",
                            "-99999999999999999999"};
    for (const char* f : fields) {
        std::string line = std::string(f) + " 0 0\t1 1 1";
        PRVertex v;
        const char* error = parse_vertex_line(line.data(), 0, 4, &v);
        errno = 0;
        const long want = std::strtol(f, nullptr, 10);
        if (errno == ERANGE || want < INT_MIN || want > INT_MAX) {
            EXPECT_NE(error, nullptr) << "field \"" << f << "\"";
        } else {
            ASSERT_EQ(error, nullptr) << "field \"" << f << "\": " << error;
            EXPECT_EQ(v.id, want) << "field \"" << f << "\"";
        }
    }
}

TEST(ParseVertexLineMode2, DiffersFromTheOtherProductOrder) {
    // Guards the initMode table above: it only proves the order if the orders differ.
    EXPECT_NE((3.0 * 0.1) * 0.7, 3.0 * (0.1 * 0.7));
}

struct BadLine {
    const char* what;
    std::string line;
    const char* message;  // part of the text that says what is wrong
};
void PrintTo(const BadLine& c, std::ostream* os) { *os << c.what; }

class MalformedVertexLine : public testing::TestWithParam<BadLine> {};

// Two workers, so worker id 2 is out of range.
constexpr int kWorkers = 2;

TEST_P(MalformedVertexLine, IsRefusedWithItsMessage) {
    const BadLine& c = GetParam();
    std::string text = c.line;
    PRVertex v;
    const char* error = parse_vertex_line(text.data(), 0, kWorkers, &v);
    ASSERT_NE(error, nullptr) << "accepted: \"" << c.line << "\"";
    EXPECT_NE(std::string(error).find(c.message), std::string::npos) << error;
}

TEST_P(MalformedVertexLine, EndsTheProcessThroughToVertex) {
    const BadLine& c = GetParam();
    EXPECT_EXIT(
        {
            _num_workers = kWorkers;
            PRWorker worker;
            std::string text = c.line;
            worker.toVertex(text.data());
            std::exit(0);
        },
        testing::ExitedWithCode(255),
        std::string("Malformed input in .*, line .*: .*") + c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, MalformedVertexLine,
    testing::Values(
        BadLine{"empty", "", "empty line"},
        BadLine{"only spaces", "    ", "fewer than six leading fields"},
        BadLine{"one field", "7", "fewer than six leading fields"},
        BadLine{"five fields", "7 3 1\t0.5 2", "fewer than six leading fields"},
        BadLine{"five fields and a carriage return", "7 3 1\t0.5 2\r",
                "fewer than six leading fields"},
        BadLine{"a lone carriage return", "\r", "empty line"},
        BadLine{"no tab", "7 3 1 0.5 2 4", "no tab after the third field"},
        // Tabs separate nothing but the third field from the fourth.
        BadLine{"tab after the first field", "7\t3 1\t0.5 2 4", "no tab after the third field"},
        BadLine{"tab between out-edge fields", "7 3 1\t0.5 2 4\t8 3 1", "not a multiple of three"},
        BadLine{"one out-edge field", "7 3 1\t0.5 2 4 8", "not a multiple of three"},
        BadLine{"two out-edge fields", "7 3 1\t0.5 2 4 8 3", "not a multiple of three"},
        BadLine{"four out-edge fields", "7 3 1\t0.5 2 4 8 3 1 9", "not a multiple of three"},
        BadLine{"id beyond 32 bits", "4294967296 3 1\t0.5 2 4", "outside the 32-bit range"},
        BadLine{"id just past the limit", "2147483648 3 1\t0.5 2 4", "outside the 32-bit range"},
        BadLine{"worker id beyond 32 bits", "7 3 99999999999\t0.5 2 4", "outside the 32-bit range"},
        BadLine{"factorN beyond 32 bits", "7 3 1\t0.5 2 -2147483649", "outside the 32-bit range"},
        BadLine{"edge block id beyond 32 bits", "7 3 1\t0.5 2 4 8 -2147483649 1",
                "outside the 32-bit range"},
        BadLine{"edge worker id at the worker count", "7 3 1\t0.5 2 4 9 4 0 8 3 2",
                "names worker 2"},
        BadLine{"negative edge worker id", "7 3 1\t0.5 2 4 8 3 -1", "names worker -1"}),
    [](const testing::TestParamInfo<BadLine>& info) {
        std::string name;
        for (const char* p = info.param.what; *p; p++)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

}  // namespace
