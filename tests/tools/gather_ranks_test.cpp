// gather-ranks: ranks from all output part files in one list, highest first with ties by
// ascending id and NaN last, cut by --top, and a malformed line reported with file and line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/tool_harness.h"

namespace tooltest {
namespace {

// Two part files and one in a subdirectory, as "%d \t %e\n" writes them.
void write_output(const TempDir& tmp) {
    // One call makes both out and out/sub, so the writes below find their directories in place.
    std::filesystem::create_directories(tmp / "out/sub");
    // The rank 2.5e-01 stands in part_0 and part_1, and 1e-03 in part_0 and sub/part_2, so these
    // ties come out right only if lines are compared across files, not just within one.
    write_file(tmp / "out/part_0", "7 \t 2.500000e-01\n-2 \t 1.000000e-03\n");
    write_file(tmp / "out/part_1", "3 \t 2.500000e-01\n1 \t 5.000000e-01\n5 \t nan\n");
    write_file(tmp / "out/sub/part_2", "4 \t -nan\n9 \t 1.000000e-03\n0 \t 6.000000e-07\n");
}

// Ids compare as signed numbers, so -2 comes before 9 at rank 1e-03. The two NaNs keep their signs
// in print, but the sign does not order them: 4 precedes 5 by id alone.
const char kAll[] =
    "1 5.000000e-01\n"
    "3 2.500000e-01\n"
    "7 2.500000e-01\n"
    "-2 1.000000e-03\n"
    "9 1.000000e-03\n"
    "0 6.000000e-07\n"
    "4 -nan\n"
    "5 nan\n";

TEST(GatherRanks, SortsEveryFileUnderTheDirectory) {
    TempDir tmp;
    write_output(tmp);
    const RunResult r = run(GATHER_RANKS_EXE, {tmp / "out"}, tmp);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kAll);
}

TEST(GatherRanks, TopKeepsTheFirstLines) {
    TempDir tmp;
    write_output(tmp);
    struct Case {
        const char* top;
        size_t lines;
    };
    // Zero is a valid count and gives empty output; 100 exceeds the eight lines there are and
    // gives them all, without an error.
    for (const Case& c : {Case{"0", 0}, Case{"3", 3}, Case{"8", 8}, Case{"100", 8}}) {
        const RunResult r = run(GATHER_RANKS_EXE, {"--top", c.top, tmp / "out"}, tmp);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string all = kAll;
        size_t at = 0;
        // Each pass moves at just past the next line end: after one pass it is 15, the length of
        // "1 5.000000e-01\n". With lines at 0 the prefix is empty. A count above 8 would make find
        // return npos, which wraps to 0 when 1 is added, so the "100" case has to say 8.
        for (size_t i = 0; i < c.lines; ++i) at = all.find('\n', at) + 1;
        EXPECT_EQ(r.out, all.substr(0, at)) << "--top " << c.top;
    }
}

TEST(GatherRanks, ReadsTheNamedFilesAndWritesTheOutputFile) {
    TempDir tmp;
    write_output(tmp);
    // part_1 lies in the same directory but is not named, so its ids 3, 1 and 5 must be absent
    // from the result.
    const RunResult r =
        run(GATHER_RANKS_EXE, {"-o", tmp / "ranks.txt", tmp / "out/part_0", tmp / "out/sub/part_2"},
            tmp);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read_file(tmp / "ranks.txt"),
              "7 2.500000e-01\n-2 1.000000e-03\n9 1.000000e-03\n0 6.000000e-07\n4 -nan\n");
}

class GatherRanksBadLine : public testing::TestWithParam<BadLine> {};

TEST_P(GatherRanksBadLine, IsReportedWithFileAndLine) {
    TempDir tmp;
    std::filesystem::create_directories(tmp / "out");
    write_file(tmp / "out/part_0", "1 \t 5.000000e-01\n");
    write_file(tmp / "out/part_1", std::string("2 \t 1.000000e-01\n") + GetParam().line + "\n");
    const RunResult r = run(GATHER_RANKS_EXE, {"-o", tmp / "ranks.txt", tmp / "out"}, tmp);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find((tmp / "out/part_1") + ":2: " + GetParam().message), std::string::npos)
        << r.err;
    // Reading has to succeed in full before the -o file appears; a failed run leaves none behind.
    EXPECT_FALSE(exists(tmp / "ranks.txt"));
}

// The id 99999999999 exceeds 2147483647, and 1e999 exceeds the largest double, about 1.8e308. In
// the last two cases the 0 after the id is read as a rank, so the 1 behind it is the first text
// that does not fit.
INSTANTIATE_TEST_SUITE_P(
    , GatherRanksBadLine,
    testing::Values(
        BadLine{"", "empty line"}, BadLine{"7", "missing rank after the vertex id"},
        BadLine{"7 \t ", "missing rank after the vertex id"},
        BadLine{"x \t 1.0e-01", "expected a vertex id, found 'x'"},
        BadLine{"7 \t 1.0e-01x", "expected a rank, found '1.0e-01x'"},
        BadLine{"7 \t 1.0e-01 3", "unexpected text after the rank: '3'"},
        BadLine{"99999999999 \t 1e-01", "vertex id '99999999999' is outside the 32-bit range"},
        BadLine{"7 \t 1e999", "rank '1e999' is outside the range of a double"},
        BadLine{"7 0 1\t1 1 1 3 0 0",
                "unexpected text after the rank: '1' (this is an input part file's "
                "line; gather-ranks reads the job's output part files"},
        BadLine{"-7 0 1\t1 1 1", "unexpected text after the rank: '1' (this is an input"}));

// The message may be a fragment, since the test searches for it within stderr.
struct BadArgs {
    std::vector<std::string> args;
    std::string message;
};

TEST(GatherRanks, BadArgumentsAreNamed) {
    TempDir tmp;
    std::filesystem::create_directories(tmp / "out");
    const std::string out = tmp / "out";
    for (const BadArgs& c : {
             BadArgs{{}, "no output part files or directory given"},
             BadArgs{{"--top", "x", out},
                     "--top must be an integer from 0 to 9223372036854775807, got 'x'"},
             BadArgs{{"--top", "-1", out}, "got '-1'"},
             BadArgs{{out, "--top"}, "option --top needs a value"},
             BadArgs{{"--top", "1", "--top", "2", out}, "option --top given twice"},
             BadArgs{{"--sort", out}, "unknown option '--sort'"},
             BadArgs{{tmp / "missing"},
                     "'" + (tmp / "missing") + "' is neither a file nor a directory"},
         }) {
        const RunResult r = run(GATHER_RANKS_EXE, c.args, tmp);
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    const RunResult help = run(GATHER_RANKS_EXE, {"--help"}, tmp);
    EXPECT_EQ(help.status, 0);
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test.
    EXPECT_EQ(help.out.rfind("usage: gather-ranks", 0), 0u);
}

}  // namespace
}  // namespace tooltest
