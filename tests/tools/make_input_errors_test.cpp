// make-input's refusals: a malformed edge-list line is reported with file and line and
// leaves the output directory as it was, and every bad argument is named on stderr with
// exit status 1 before anything is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/tool_harness.h"

namespace tooltest {
namespace {

// One byte beyond the longest line an edge list may hold.
const std::string kLineTooLong = "1 2 " + std::string((size_t{1} << 20) - 3, 'x');

class MakeInputBadLine : public testing::TestWithParam<BadLine> {};

// The location and the message are looked up separately in stderr, so a case may give just the
// part of the message that matters to it.
TEST_P(MakeInputBadLine, IsReportedAndNothingIsWritten) {
    TempDir tmp;
    const std::string edges = tmp / "edges.txt";
    write_file(edges, std::string("# header\n0 1\n") + GetParam().line + "\n5 6\n");
    // An earlier input in the directory must survive the failed run untouched.
    std::filesystem::create_directories(tmp / "in");
    write_file(tmp / "in/part_0", "old\n");
    const RunResult r = run(MAKE_INPUT_EXE, {"--edges", edges, "-k", "3", "-o", tmp / "in"}, tmp);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(edges + ":3: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
    // With -k 3 a successful run would write part_0 to part_2. The listing shows that no file was
    // added or removed, and the content check below that part_0 was not rewritten.
    EXPECT_EQ(list_dir(tmp / "in"), std::vector<std::string>{"part_0"});
    EXPECT_EQ(read_file(tmp / "in/part_0"), "old\n");
}

// The range cases sit one step outside 32 bits: 2147483648 is 2^31 and -2147483649 is one below
// the minimum. Columns count from 1, so the CR in "1 2\r3 4" is at column 4. In "1 2\r\r" the
// second CR belongs to a CRLF line end and the first is the one inside the line. kLineTooLong has
// 4 + 1048576 - 3 = 1048577 bytes, one more than allowed.
INSTANTIATE_TEST_SUITE_P(
    , MakeInputBadLine,
    testing::Values(BadLine{"7", "missing destination vertex id"},
                    BadLine{"7 \t ", "missing destination vertex id"},
                    BadLine{"a 2", "expected a source vertex id, found 'a'"},
                    BadLine{"1 x", "expected a destination vertex id, found 'x'"},
                    BadLine{"1 2x", "found '2x'"}, BadLine{"1.5 2", "found '1.5'"},
                    BadLine{"1,2", "found '1,2'"}, BadLine{"+1 2", "found '+1'"},
                    BadLine{"2147483648 1", "'2147483648' is outside the 32-bit range"},
                    BadLine{"1 -2147483649", "'-2147483649' is outside the 32-bit range"},
                    // Lone CRs end the lines of old Mac files: they would read as one line.
                    BadLine{"1 2\r3 4\r5 6", "a carriage return inside the line (column 4)"},
                    BadLine{"# comment\r1 2", "a carriage return inside the line (column 10)"},
                    BadLine{"1 2\r\r", "a carriage return inside the line (column 4)"},
                    BadLine{kLineTooLong.c_str(),
                            "the line is longer than 1048576 bytes, the most an edge-list line "
                            "may hold"}));

// A line of exactly the limit (its line end not counted), and CRLF line ends, are read.
TEST(MakeInputLines, LongestLineAndCrlfEndsAreRead) {
    TempDir tmp;
    const std::string edges = tmp / "edges.txt";
    // Dropping 5 of the 1048577 bytes and putting the 4 of "7 8 " in front gives exactly 1048576.
    // The long run of x after the second id is accepted, as text behind the two ids is ignored.
    write_file(edges, "0 1\r\n7 8 " + kLineTooLong.substr(5) + "\n5 6\r\n");
    const RunResult r = run(MAKE_INPUT_EXE, {"--edges", edges, "-k", "1", "-o", tmp / "in"}, tmp);
    EXPECT_EQ(r.status, 0) << r.err;
    // The ids 0, 1, 7, 8, 5 and 6 make the six vertices, one edge from each line.
    EXPECT_NE(r.out.find("6 vertices, 3 edges"), std::string::npos) << r.out;
}

// A list without a single edge has nothing to rank: refused like any unusable input.
TEST(MakeInputErrors, ListWithoutEdgesIsRefused) {
    const struct {
        const char* what;
        const char* text;  // null: /dev/null
        const char* name;  // as the message names the list; null: the file's path
    } cases[] = {
        {"empty file", "", nullptr},
        {"comments and blank lines", "# a\n% b\n\n  \t\n", nullptr},
        {"/dev/null", nullptr, "/dev/null"},
        {"empty standard input", nullptr, "<stdin>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        std::string path = tmp / "edges.txt";
        if (c.text != nullptr) write_file(path, c.text);
        // Standard input is asked for as "-" but named "<stdin>" in the message, so argument and
        // expected name differ in that case. It relies on run giving the tool an empty standard
        // input.
        if (c.name != nullptr) path = std::string(c.name) == "<stdin>" ? "-" : c.name;
        const RunResult r =
            run(MAKE_INPUT_EXE, {"--edges", path, "-k", "2", "-o", tmp / "in"}, tmp);
        EXPECT_EQ(r.status, 1);
        // Equality, not a search: stderr must hold this one message and nothing else.
        EXPECT_EQ(r.err, std::string("make-input: ") + (c.name != nullptr ? c.name : path) +
                             ": holds no edges (an edge list needs at least one \"src dst\" "
                             "line)\n");
        // The list is found to be empty before the output directory is created.
        EXPECT_FALSE(exists(tmp / "in"));
    }
}

TEST(MakeInputErrors, MissingEdgeFileIsNamed) {
    TempDir tmp;
    const RunResult r =
        run(MAKE_INPUT_EXE, {"--edges", tmp / "nope.txt", "-k", "1", "-o", tmp / "in"}, tmp);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot open '" + (tmp / "nope.txt") + "'"), std::string::npos) << r.err;
    EXPECT_FALSE(exists(tmp / "in"));
}

TEST(MakeInputErrors, OutputPathThatIsAFileIsRefused) {
    TempDir tmp;
    write_file(tmp / "file", "x");
    // A generated graph needs no edge file, so the output path is the one thing that can fail
    // here.
    const RunResult r =
        run(MAKE_INPUT_EXE, {"--rmat", "8", "8", "-k", "1", "-o", tmp / "file"}, tmp);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot create directory '" + (tmp / "file") + "'"), std::string::npos)
        << r.err;
}

// An argument "DIR" stands for the output directory, whose real path is unknown when the
// parameters are built, as each test makes its own TempDir.
struct BadArgs {
    std::vector<std::string> args;
    const char* message;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of BadArgs.
// A failing case then shows its command line instead of raw bytes.
void PrintTo(const BadArgs& c, std::ostream* os) {
    for (const std::string& a : c.args) *os << a << ' ';
}

class MakeInputBadArgs : public testing::TestWithParam<BadArgs> {};

TEST_P(MakeInputBadArgs, AreNamedOnStderr) {
    TempDir tmp;
    std::vector<std::string> args = GetParam().args;
    // Works on a copy, since GetParam() returns a const reference. The whole argument must equal
    // "DIR": an attached form such as "-oDIR" would not be replaced.
    for (std::string& a : args) {
        if (a == "DIR") a = tmp / "in";
    }
    const RunResult r = run(MAKE_INPUT_EXE, args, tmp);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
    // Arguments are checked before the output directory is made, so even a command line with one
    // bad option leaves nothing behind.
    EXPECT_FALSE(exists(tmp / "in"));
}

// Numeric limits are tried just outside their ends: 0 and 65537 for -k, 2147483648 for a vertex
// count. 99999999999999999999 does not fit in 64 bits and must be refused, not wrapped, and so
// must a seed of -3, which strtoull would turn into a huge positive number. For "-k0" and
// "--workers=" the message must name the option without its attached value.
INSTANTIATE_TEST_SUITE_P(
    , MakeInputBadArgs,
    testing::Values(
        BadArgs{{}, "no graph given"}, BadArgs{{"-k", "2", "-o", "DIR"}, "no graph given"},
        BadArgs{{"--rmat", "10", "20", "-o", "DIR"}, "missing -k/--workers"},
        BadArgs{{"--rmat", "10", "20", "-k", "0", "-o", "DIR"},
                "-k must be an integer from 1 to 65536, got '0'"},
        BadArgs{{"--rmat", "10", "20", "--workers", "3x", "-o", "DIR"}, "got '3x'"},
        BadArgs{{"--rmat", "10", "20", "-k", "", "-o", "DIR"}, "got ''"},
        BadArgs{{"--rmat", "10", "20", "-k", "65537", "-o", "DIR"}, "got '65537'"},
        BadArgs{{"--rmat", "10", "20", "-k", "99999999999999999999", "-o", "DIR"},
                "got '99999999999999999999'"},
        BadArgs{{"--rmat", "0", "20", "-k", "1", "-o", "DIR"},
                "--rmat: N must be an integer from 1 to 2147483647, got '0'"},
        BadArgs{{"--uniform", "10", "-1", "-k", "1", "-o", "DIR"},
                "--uniform: M must be an integer from 0 to 2147483647, got '-1'"},
        BadArgs{{"--uniform", "2147483648", "1", "-k", "1", "-o", "DIR"}, "got '2147483648'"},
        BadArgs{{"-k", "1", "-o", "DIR", "--rmat", "10"}, "option --rmat needs 2 values"},
        BadArgs{{"-k", "1", "-o", "DIR", "--edges"}, "option --edges needs 1 value"},
        BadArgs{{"--rmat", "8", "8", "--uniform", "8", "8", "-k", "1", "-o", "DIR"},
                "give only one of --edges, --rmat, --uniform"},
        BadArgs{{"--rmat", "8", "8", "-k", "1", "-k", "2", "-o", "DIR"}, "-k given twice"},
        BadArgs{{"--rmat", "8", "8", "-k", "1", "-o", "DIR", "--block-size", "0"},
                "--block-size must be an integer from 1 to 2147483647, got '0'"},
        BadArgs{{"--rmat", "8", "8", "-k", "1", "-o", "DIR", "--partition", "metis"},
                "--partition must be 'range', 'hash' or 'mod', got 'metis'"},
        BadArgs{{"--rmat", "8", "8", "-k", "1", "-o", "DIR", "--seed", "-3"},
                "--seed must be an integer from 0 to 18446744073709551615, got '-3'"},
        BadArgs{{"--edges", "x.txt", "--seed", "3", "-k", "1", "-o", "DIR"},
                "--seed applies only to --rmat, --uniform and --permute"},
        BadArgs{{"--rmat", "8", "8", "-k", "1", "-o", "DIR", "--verbose"},
                "unknown option '--verbose'"},
        BadArgs{{"--rmat", "8", "8", "-k", "1", "-o", "DIR", "extra"},
                "unexpected argument 'extra'"},
        BadArgs{{"--rmat", "8", "8", "-k0", "-o", "DIR"},
                "-k must be an integer from 1 to 65536, got '0'"},
        BadArgs{{"--rmat", "8", "8", "--workers=", "-o", "DIR"},
                "--workers must be an integer from 1 to 65536, got ''"},
        // An option's value is taken whole, even where it starts as an option would.
        BadArgs{{"--rmat", "8", "8", "-k", "1", "-o", "DIR", "--partition", "-kx"},
                "--partition must be 'range', 'hash' or 'mod', got '-kx'"},
        BadArgs{{"--rmat", "8", "-k1", "-k", "1", "-o", "DIR"},
                "--rmat: M must be an integer from 0 to 2147483647, got '-k1'"},
        BadArgs{{"--rmat", "8", "8", "-k", "1", "-o", "DIR", "--permute=yes"},
                "unknown option '--permute=yes'"}));

// getopt's spellings of a value: attached to a short option, or after '=' of a long one.
TEST(MakeInputArgs, AttachedValuesMeanWhatSeparateOnesDo) {
    TempDir tmp;
    // The fixed seed makes each run generate the same graph, so a difference between part files
    // can come only from how the options were spelled.
    const std::vector<std::string> graph = {"--rmat", "64", "256", "--seed", "5"};
    auto make = [&](std::vector<std::string> spelled) {
        std::vector<std::string> args = graph;
        args.insert(args.end(), spelled.begin(), spelled.end());
        return run(MAKE_INPUT_EXE, args, tmp);
    };
    const RunResult plain = make({"-k", "3", "-o", tmp / "plain", "--block-size", "7"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    // The / binds tighter than +, so "-o" is put in front of the finished path.
    const std::vector<std::vector<std::string>> spellings = {
        {"-k3", "-o" + tmp / "short", "--block-size", "7"},
        {"--workers=3", "--out=" + tmp / "long", "--block-size=7"},
    };
    for (const auto& spelled : spellings) {
        const RunResult r = make(spelled);
        ASSERT_EQ(r.status, 0) << spelled[0] << ": " << r.err;
        std::string dir;  // the token naming the output directory, less any option before it
        // The path is cut out from where the temporary directory's name begins: after 2 characters
        // for "-o", after 6 for "--out=". Tokens without that name leave dir as it is.
        for (const std::string& token : spelled)
            if (token.find(tmp.path()) != std::string::npos)
                dir = token.substr(token.find(tmp.path()));
        // Three workers mean part_0 to part_2, and each must equal its counterpart from the plain
        // run byte for byte.
        for (int w = 0; w < 3; ++w) {
            const std::string part = "/part_" + std::to_string(w);
            EXPECT_EQ(read_file(dir + part), read_file(tmp / "plain" + part)) << spelled[0] << part;
        }
    }
}

TEST(MakeInputErrors, HelpDescribesEveryOption) {
    TempDir tmp;
    // No graph is given, which is an error in other runs; --help must win over that check and exit
    // with 0.
    const RunResult r = run(MAKE_INPUT_EXE, {"--help"}, tmp);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("usage: make-input", 0), 0u) << r.out;
    // Long names are looked for, so a new option has to be added to this list to be covered.
    for (const char* flag : {"--edges", "--rmat", "--uniform", "--seed", "--workers", "--out",
                             "--block-size", "--partition", "--permute", "--help"}) {
        EXPECT_NE(r.out.find(flag), std::string::npos) << flag;
    }
}

}  // namespace
}  // namespace tooltest
