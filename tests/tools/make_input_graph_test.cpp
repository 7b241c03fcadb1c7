// make-input on edge lists: the part files must hold exactly the graph of the list, with
// every triple pointing at its neighbour's block and worker, under both partition schemes,
// for worker counts and block sizes that leave short last blocks and empty files.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "tests/tools/part_files.h"
#include "tests/tools/tool_harness.h"

namespace tooltest {
namespace {

std::string edge_text(const Edges& edges) {
    std::string text;
    for (size_t i = 0; i < edges.size(); ++i) {
        // Alternate separators as datasets do: SNAP uses tabs, KONECT spaces.
        text += std::to_string(edges[i].first) + (i % 2 ? "\t" : " ") +
                std::to_string(edges[i].second) + "\n";
    }
    return text;
}

Edges random_edges(size_t m, int32_t lo, int32_t hi, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> id(lo, hi);
    Edges edges;
    for (size_t i = 0; i < m; ++i) edges.emplace_back(id(rng), id(rng));
    // Duplicates and self-loops must survive as they are.
    edges.push_back(edges[0]);
    edges.push_back(edges[0]);
    edges.emplace_back(edges[1].first, edges[1].first);
    return edges;
}

// Duplicates, self-loops, negative ids, vertices 9 and -7 only ever destinations.
const Edges kSmall = {{1, 2},  {2, 1}, {1, 2}, {3, 3}, {-4, 1},  {1, 9},
                      {2, -7}, {5, 1}, {3, 1}, {0, 3}, {-4, -4}, {8, 2}};

struct GraphCase {
    const char* name;
    Edges edges;
    int workers;
    int block_size;
    Scheme scheme;
};

void PrintTo(const GraphCase& c, std::ostream* os) { *os << c.name; }

class MakeInputGraph : public testing::TestWithParam<GraphCase> {};

TEST_P(MakeInputGraph, PartFilesHoldTheEdgeList) {
    const GraphCase& c = GetParam();
    TempDir tmp;
    write_file(tmp / "edges.txt", edge_text(c.edges));
    std::vector<std::string> args = {
        "--edges", tmp / "edges.txt", "-k",           std::to_string(c.workers),
        "-o",      tmp / "in/put",    "--block-size", std::to_string(c.block_size)};
    if (c.scheme == Scheme::kHash) args.insert(args.end(), {"--partition", "hash"});
    const RunResult r = run(MAKE_INPUT_EXE, args, tmp);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(std::to_string(c.edges.size()) + " edges"), std::string::npos) << r.out;

    const PartFiles parts = read_part_files(tmp / "in/put", c.workers);
    EXPECT_TRUE(is_consistent(parts, c.block_size, c.scheme));
    EXPECT_TRUE(holds_graph(parts, c.edges));
    EXPECT_FALSE(exists(tmp / ("in/put/part_" + std::to_string(c.workers))));
    EXPECT_EQ(list_dir(tmp / "in/put").size(), static_cast<size_t>(c.workers));
}

INSTANTIATE_TEST_SUITE_P(
    , MakeInputGraph,
    testing::Values(
        GraphCase{"small_range", kSmall, 3, 2, Scheme::kRange},
        GraphCase{"small_hash", kSmall, 3, 2, Scheme::kHash},
        GraphCase{"small_one_worker", kSmall, 1, 1000, Scheme::kRange},
        GraphCase{"small_one_vertex_blocks", kSmall, 4, 1, Scheme::kHash},
        GraphCase{"more_workers_than_vertices", kSmall, 13, 3, Scheme::kRange},
        GraphCase{"dense_ids_range", random_edges(3000, -50, 400, 1), 4, 7, Scheme::kRange},
        GraphCase{"dense_ids_hash", random_edges(3000, -50, 400, 2), 5, 7, Scheme::kHash},
        // Ids spread over the whole 32-bit range take the renumbering path for sparse ids.
        GraphCase{"sparse_ids_range", random_edges(2000, INT_MIN, INT_MAX, 3), 3, 5,
                  Scheme::kRange},
        GraphCase{"sparse_ids_hash", random_edges(2000, INT_MIN, INT_MAX, 4), 7, 5, Scheme::kHash},
        GraphCase{"extreme_ids",
                  {{INT_MIN, INT_MAX}, {INT_MAX, INT_MIN}, {0, INT_MIN}},
                  2,
                  1,
                  Scheme::kHash}),
    [](const testing::TestParamInfo<GraphCase>& info) { return std::string(info.param.name); });

// The exact bytes: ascending ids in near-equal ranges, running block ids, factors "1 1 1",
// out-edges in list order, and a line without edges for a destination-only vertex.
TEST(MakeInputFormat, WritesTheExactLines) {
    TempDir tmp;
    write_file(tmp / "edges.txt", "3 1\n1 3\n1 2\n1 3\n");
    const RunResult r =
        run(MAKE_INPUT_EXE,
            {"--edges", tmp / "edges.txt", "-k", "2", "-o", tmp / "in", "--block-size", "1"}, tmp);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(tmp / "in/part_0"),
              "1 0 0\t1 1 1 3 2 1 2 1 0 3 2 1\n"
              "2 1 0\t1 1 1\n");
    EXPECT_EQ(read_file(tmp / "in/part_1"), "3 2 1\t1 1 1 1 0 0\n");
}

// Comment, blank and CRLF lines as datasets ship them; columns after the second ignored.
TEST(MakeInputFormat, SkipsCommentsAndBlankLines) {
    TempDir tmp;
    write_file(tmp / "edges.txt",
               "# Directed graph (each unordered pair of nodes is saved once)\n"
               "% sym unweighted\n"
               "\n"
               "   \t \n"
               "1\t2\r\n"
               "  2 3 1.5 1234567890\n"
               "#3 4\n"
               "3 1");  // no newline at the end
    const RunResult r =
        run(MAKE_INPUT_EXE, {"--edges", tmp / "edges.txt", "-k", "2", "-o", tmp / "in"}, tmp);
    ASSERT_EQ(r.status, 0) << r.err;
    const PartFiles parts = read_part_files(tmp / "in", 2);
    EXPECT_TRUE(is_consistent(parts, 1000, Scheme::kRange));
    EXPECT_TRUE(holds_graph(parts, {{1, 2}, {2, 3}, {3, 1}}));
}

TEST(MakeInputFormat, ReadsStandardInput) {
    TempDir tmp;
    write_file(tmp / "edges.txt", "5 6\n6 5\n");
    const RunResult r =
        run(MAKE_INPUT_EXE, {"--edges", "-", "-k", "1", "-o", tmp / "in"}, tmp, tmp / "edges.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(holds_graph(read_part_files(tmp / "in", 1), {{5, 6}, {6, 5}}));
}

// An edge list with no edges still gives every worker its (empty) part file.
// A list without edges gives no graph to rank: no empty part files, and an earlier input
// in the directory stays as it was.
TEST(MakeInputFormat, EmptyGraphLeavesAnEarlierInput) {
    TempDir tmp;
    write_file(tmp / "edges.txt", "1 2\n");
    ASSERT_EQ(run(MAKE_INPUT_EXE, {"--edges", tmp / "edges.txt", "-k", "2", "-o", tmp / "in"}, tmp)
                  .status,
              0);
    const std::string before = read_file(tmp / "in/part_0") + read_file(tmp / "in/part_1");
    write_file(tmp / "edges.txt", "# nothing here\n\n");
    const RunResult r =
        run(MAKE_INPUT_EXE, {"--edges", tmp / "edges.txt", "-k", "3", "-o", tmp / "in"}, tmp);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("holds no edges"), std::string::npos) << r.err;
    EXPECT_EQ(list_dir(tmp / "in"), (std::vector<std::string>{"part_0", "part_1"}));
    EXPECT_EQ(read_file(tmp / "in/part_0") + read_file(tmp / "in/part_1"), before);
}

// A new input replaces an older one in the same directory: its files are overwritten and
// part files beyond the new worker count are removed, other files are left alone.
TEST(MakeInputFormat, ReplacesAnEarlierInput) {
    TempDir tmp;
    write_file(tmp / "edges.txt", "1 2\n");
    ASSERT_EQ(run(MAKE_INPUT_EXE, {"--edges", tmp / "edges.txt", "-k", "4", "-o", tmp / "in"}, tmp)
                  .status,
              0);
    write_file(tmp / "in/notes", "keep\n");
    const RunResult r =
        run(MAKE_INPUT_EXE, {"--edges", tmp / "edges.txt", "-k", "2", "-o", tmp / "in"}, tmp);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(list_dir(tmp / "in"), (std::vector<std::string>{"notes", "part_0", "part_1"}));
    EXPECT_TRUE(holds_graph(read_part_files(tmp / "in", 2), {{1, 2}}));
}

}  // namespace
}  // namespace tooltest
