// What make-input shows a user on a first run: where the files go without -o (the job's
// input directory inside the local namespace, never /pagerank/input of this machine), a
// summary whose counts read right, edge lists as editors save them (a byte-order mark), a
// NUL byte named instead of silently ending the message, and progress lines (reading,
// generating, writing) only on a terminal and only for work that is not over at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/part_files.h"
#include "tests/tools/tool_harness.h"

namespace tooltest {
namespace {

// Sets or unsets one environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (had_) {
            setenv(name_, old_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

// Runs in dir for the life of the object.
class ScopedCwd {
public:
    explicit ScopedCwd(const std::string& dir) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~ScopedCwd() { std::filesystem::current_path(old_); }

private:
    std::filesystem::path old_;
};

struct DefaultDirCase {
    const char* label;
    const char* root;      // HDFS_LOCAL_ROOT, "<tmp>" standing for the test directory;
                           // nullptr: unset
    const char* expected;  // where the part files must land, under the test directory
};

void PrintTo(const DefaultDirCase& c, std::ostream* os) { *os << c.label; }

class MakeInputDefaultDir : public testing::TestWithParam<DefaultDirCase> {};

TEST_P(MakeInputDefaultDir, IsTheJobsInputInTheNamespace) {
    const DefaultDirCase& c = GetParam();
    TempDir tmp;
    std::string root;
    if (c.root != nullptr) {
        root = c.root;
        if (root.rfind("<tmp>", 0) == 0) root = tmp.path() + root.substr(5);
    }
    ScopedEnv env("HDFS_LOCAL_ROOT", c.root != nullptr ? root.c_str() : nullptr);
    std::filesystem::create_directories(tmp / "work");
    ScopedCwd cwd(tmp / "work");
    const RunResult r = run(MAKE_INPUT_EXE, {"--rmat", "20", "60", "-k", "2"}, tmp);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string dir = std::filesystem::canonical(tmp.path()).string() + "/" + c.expected;
    EXPECT_EQ(list_dir(dir), (std::vector<std::string>{"part_0", "part_1"}));
    // The summary names the directory in full, so the user sees where the files went.
    EXPECT_NE(r.out.find("-> " + dir + "/part_*"), std::string::npos) << r.out;
    EXPECT_TRUE(is_consistent(read_part_files(dir, 2), 1000, Scheme::kRange));
}

INSTANTIATE_TEST_SUITE_P(
    , MakeInputDefaultDir,
    testing::Values(DefaultDirCase{"absolute_root", "<tmp>/ns", "ns/pagerank/input"},
                    DefaultDirCase{"relative_root", "rel/ns", "work/rel/ns/pagerank/input"},
                    DefaultDirCase{"unset_root", nullptr, "work/hdfs-local/pagerank/input"},
                    DefaultDirCase{"empty_root", "", "work/hdfs-local/pagerank/input"}),
    [](const testing::TestParamInfo<DefaultDirCase>& info) { return info.param.label; });

TEST(MakeInputFirstRun, SummaryCountsReadRight) {
    struct Case {
        const char* edges;
        const char* workers;
        const char* counts;
    };
    const Case cases[] = {
        {"5 5\n", "1", "make-input: 1 vertex, 1 edge, 1 worker, 1 block -> "},
        {"0 1\n1 2\n", "2", "make-input: 3 vertices, 2 edges, 2 workers, 2 blocks -> "},
        {"# a repeated self loop\n7 7\n7 7\n", "3",
         "make-input: 1 vertex, 2 edges, 3 workers, 1 block -> "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edges);
        TempDir tmp;
        write_file(tmp / "edges.txt", c.edges);
        const RunResult r = run(
            MAKE_INPUT_EXE, {"--edges", tmp / "edges.txt", "-k", c.workers, "-o", tmp / "in"}, tmp);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.rfind(c.counts, 0), 0u) << r.out;
    }
}

TEST(MakeInputFirstRun, StalePartFilesAreCountedRight) {
    struct Case {
        const char* before;
        const char* after;
        const char* removed;
    };
    const Case cases[] = {{"3", "2", ", removed 1 stale part file\n"},
                          {"3", "1", ", removed 2 stale part files\n"}};
    for (const Case& c : cases) {
        TempDir tmp;
        const std::vector<std::string> common = {"--rmat", "10", "20", "-o", tmp / "in", "-k"};
        std::vector<std::string> first = common, second = common;
        first.push_back(c.before);
        second.push_back(c.after);
        ASSERT_EQ(run(MAKE_INPUT_EXE, first, tmp).status, 0);
        const RunResult r = run(MAKE_INPUT_EXE, second, tmp);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string& out = r.out;
        ASSERT_GE(out.size(), std::string(c.removed).size());
        EXPECT_EQ(out.substr(out.size() - std::string(c.removed).size()), c.removed) << out;
    }
}

TEST(MakeInputFirstRun, ByteOrderMarkAtTheStartIsSkipped) {
    const std::string bom = "\xEF\xBB\xBF";
    const Edges edges = {{0, 1}, {1, 2}, {2, 0}};
    for (const std::string& text :
         {bom + "0 1\n1 2\n2 0\n", bom + "# header\n0 1\n1 2\n2 0\n", bom + "\n0 1\n1 2\n2 0\n"}) {
        SCOPED_TRACE(text);
        TempDir tmp;
        write_file(tmp / "edges.txt", text);
        const RunResult r =
            run(MAKE_INPUT_EXE, {"--edges", tmp / "edges.txt", "-k", "2", "-o", tmp / "in"}, tmp);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(holds_graph(read_part_files(tmp / "in", 2), edges));
    }
}

// Only the start of the file may carry the mark; anywhere else it is a bad id.
TEST(MakeInputFirstRun, ByteOrderMarkElsewhereIsABadLine) {
    TempDir tmp;
    write_file(tmp / "edges.txt",
               "0 1\n\xEF\xBB\xBF"
               "1 2\n");
    const RunResult r =
        run(MAKE_INPUT_EXE, {"--edges", tmp / "edges.txt", "-k", "1", "-o", tmp / "in"}, tmp);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(tmp / "edges.txt:2: expected a source vertex id"), std::string::npos)
        << r.err;
    EXPECT_FALSE(exists(tmp / "in"));
}

TEST(MakeInputFirstRun, NulByteIsNamed) {
    struct Case {
        std::string line;
        const char* message;
    };
    using namespace std::string_literals;
    const Case cases[] = {
        {"1\0 2"s,
         "expected a source vertex id, found '1\\0' (a NUL byte at column 2: the file is not "
         "plain text; UTF-16 must be converted to UTF-8)\n"},
        {"1 2\0"s, "expected a destination vertex id, found '2\\0' (a NUL byte at column 4"},
        // UTF-16 little-endian "1 2".
        {"1\0 \0002\0"s, "found '1\\0' (a NUL byte at column 2"},
        {"\0"s, "found '\\0' (a NUL byte at column 1"},
        // Other control bytes are shown as escapes, and the line has no NUL to name.
        {"1 \x01"s, "expected a destination vertex id, found '\\x01'\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TempDir tmp;
        write_file(tmp / "edges.txt", "0 1\n" + c.line + "\n");
        const RunResult r =
            run(MAKE_INPUT_EXE, {"--edges", tmp / "edges.txt", "-k", "1", "-o", tmp / "in"}, tmp);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(tmp / "edges.txt:2: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(exists(tmp / "in"));
    }
}

// Enough lines that the reader reports progress several times (it looks every 65536).
std::string long_edge_list(int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) text += std::to_string(i) + " " + std::to_string(i + 1) + "\n";
    return text;
}

constexpr const char* kNoDelay = "MAKE_INPUT_PROGRESS_AFTER=0";

// A machine without pseudo-terminals cannot show what a terminal would see.
#define SKIP_WITHOUT_TERMINAL(r)                                         \
    if ((r).status == kNoTerminal) {                                     \
        GTEST_SKIP() << "SKIPPED: no pseudo-terminal here: " << (r).err; \
    }

// The last drawing of the progress line that starts with prefix, up to its line end.
std::string last_drawing(const std::string& out, const std::string& prefix) {
    const size_t at = out.rfind("\r" + prefix);
    if (at == std::string::npos) return "";
    return out.substr(at + 1, out.find('\n', at) - at - 1);
}

struct ProgressCase {
    const char* label;
    std::vector<std::string> graph;  // "EDGES" stands for the edge-list file
    // Per phase: the start of its line and the figures its last drawing must hold.
    std::vector<std::pair<std::string, std::string>> finals;
    const char* summary;
};

void PrintTo(const ProgressCase& c, std::ostream* os) { *os << c.label; }

class MakeInputProgressShown : public testing::TestWithParam<ProgressCase> {};

// Each phase's line ends with its final figures and its own line end, before the summary.
TEST_P(MakeInputProgressShown, OnATerminal) {
    const ProgressCase& c = GetParam();
    TempDir tmp;
    write_file(tmp / "edges.txt", long_edge_list(300000));
    std::vector<std::string> args;
    for (const std::string& a : c.graph) args.push_back(a == "EDGES" ? tmp / "edges.txt" : a);
    for (const std::string& a :
         {std::string("-k"), std::string("2"), std::string("-o"), tmp / "in"})
        args.push_back(a);
    const RunResult r = run_on_terminal(MAKE_INPUT_EXE, args, {kNoDelay});
    SKIP_WITHOUT_TERMINAL(r);
    ASSERT_EQ(r.status, 0) << r.out;
    for (const auto& [prefix, figures] : c.finals) {
        const std::string last = last_drawing(r.out, "make-input: " + prefix + ": ");
        ASSERT_FALSE(last.empty()) << prefix << " not shown in:\n" << r.out;
        EXPECT_NE(last.find(figures), std::string::npos) << last;
        EXPECT_NE(last.find("/s, 100%"), std::string::npos) << last;
    }
    EXPECT_NE(r.out.find("\nmake-input: " + std::string(c.summary)), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    , MakeInputProgressShown,
    testing::Values(ProgressCase{"edge_list",
                                 {"--edges", "EDGES"},
                                 {{"reading edges.txt", ": 300,000 edges, "},
                                  {"writing part files", ": 300,001 vertices, "}},
                                 "300001 vertices, 300000 edges, 2 workers"},
                    ProgressCase{"uniform",
                                 {"--uniform", "200000", "300000"},
                                 {{"generating", ": 300,000 edges, "},
                                  {"writing part files", ": 200,000 vertices, "}},
                                 "200000 vertices, 300000 edges, 2 workers"},
                    ProgressCase{"rmat",
                                 {"--rmat", "70000", "100000"},
                                 {{"generating", ": 100,000 edges, "},
                                  {"writing part files", ": 70,000 vertices, "}},
                                 "70000 vertices, 100000 edges, 2 workers"}),
    [](const testing::TestParamInfo<ProgressCase>& info) { return info.param.label; });

TEST(MakeInputProgress, EdgeListOnATerminalStillHoldsTheGraph) {
    TempDir tmp;
    write_file(tmp / "edges.txt", long_edge_list(300000));
    const RunResult r = run_on_terminal(
        MAKE_INPUT_EXE, {"--edges", tmp / "edges.txt", "-k", "2", "-o", tmp / "in"}, {kNoDelay});
    SKIP_WITHOUT_TERMINAL(r);
    ASSERT_EQ(r.status, 0) << r.out;
    Edges e;
    for (int i = 0; i < 300000; ++i) e.emplace_back(i, i + 1);
    EXPECT_TRUE(holds_graph(read_part_files(tmp / "in", 2), e));
}

// A failure while reading ends the progress line first, so the error is a line of its own.
TEST(MakeInputProgress, ErrorStartsOnItsOwnLine) {
    TempDir tmp;
    write_file(tmp / "edges.txt", long_edge_list(200000) + "1 x\n");
    const RunResult r = run_on_terminal(
        MAKE_INPUT_EXE, {"--edges", tmp / "edges.txt", "-k", "2", "-o", tmp / "in"}, {kNoDelay});
    SKIP_WITHOUT_TERMINAL(r);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("\nmake-input: " + (tmp / "edges.txt") + ":200001: "), std::string::npos)
        << r.out;
    EXPECT_FALSE(exists(tmp / "in"));
}

TEST(MakeInputProgress, IsNeverWrittenWhenStderrIsNoTerminal) {
    TempDir tmp;
    write_file(tmp / "edges.txt", long_edge_list(300000));
    const std::vector<std::vector<std::string>> graphs = {{"--edges", tmp / "edges.txt"},
                                                          {"--uniform", "200000", "300000"}};
    for (const std::vector<std::string>& graph : graphs) {
        SCOPED_TRACE(graph[0]);
        std::vector<std::string> args = {kNoDelay, MAKE_INPUT_EXE};
        args.insert(args.end(), graph.begin(), graph.end());
        for (const std::string& a :
             {std::string("-k"), std::string("2"), std::string("-o"), tmp / "in"})
            args.push_back(a);
        const RunResult r = run("/usr/bin/env", args, tmp);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.rfind("make-input: ", 0), 0u) << r.out;
        EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one summary line only: " << r.out;
        EXPECT_EQ(r.out.find('\r'), std::string::npos) << r.out;
    }
}

// Work that is over at once leaves only the summary on the terminal.
TEST(MakeInputProgress, IsNotShownForQuickWork) {
    TempDir tmp;
    write_file(tmp / "edges.txt", "0 1\n1 2\n");
    const RunResult r = run_on_terminal(
        MAKE_INPUT_EXE, {"--edges", tmp / "edges.txt", "-k", "1", "-o", tmp / "in"});
    SKIP_WITHOUT_TERMINAL(r);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("reading"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.rfind("make-input: 3 vertices, 2 edges", 0), 0u) << r.out;
}

}  // namespace
}  // namespace tooltest
