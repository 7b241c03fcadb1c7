// make-input's generators: every id below N is a vertex, exactly M edges are written
// (duplicates and self-loops included), a seed fixes the files byte for byte, and R-MAT
// is skewed where the uniform graph is not.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "tests/tools/part_files.h"
#include "tests/tools/tool_harness.h"

namespace tooltest {
namespace {

struct Generated {
    PartFiles parts;
    std::vector<std::string> bytes;  // by worker
};

Generated generate(const TempDir& tmp, const std::string& kind, int n, int m, int workers,
                   const std::vector<std::string>& extra = {}) {
    const std::string dir = tmp / (kind + std::to_string(n) + "_" + std::to_string(m));
    std::vector<std::string> args = {"--" + kind, std::to_string(n),       std::to_string(m),
                                     "-k",        std::to_string(workers), "-o",
                                     dir};
    args.insert(args.end(), extra.begin(), extra.end());
    const RunResult r = run(MAKE_INPUT_EXE, args, tmp);
    EXPECT_EQ(r.status, 0) << r.err;
    Generated g;
    g.parts = read_part_files(dir, workers);
    for (int w = 0; w < workers; ++w)
        g.bytes.push_back(read_file(dir + "/part_" + std::to_string(w)));
    std::filesystem::remove_all(dir);
    return g;
}

size_t edge_count(const PartFiles& parts) {
    size_t m = 0;
    for (const auto& file : parts.files) {
        for (const VertexLine& v : file) m += v.out.size();
    }
    return m;
}

std::vector<int32_t> vertex_ids(const PartFiles& parts) {
    std::vector<int32_t> ids;
    for (const auto& file : parts.files) {
        for (const VertexLine& v : file) ids.push_back(v.id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::vector<int32_t> ids_below(int n) {
    std::vector<int32_t> ids(static_cast<size_t>(n));
    std::iota(ids.begin(), ids.end(), 0);
    return ids;
}

size_t max_out_degree(const PartFiles& parts) {
    size_t most = 0;
    for (const auto& file : parts.files) {
        for (const VertexLine& v : file) most = std::max(most, v.out.size());
    }
    return most;
}

struct GenCase {
    const char* kind;
    int n, m, workers, block_size;
    const char* partition;
};

void PrintTo(const GenCase& c, std::ostream* os) {
    *os << c.kind << ' ' << c.n << ' ' << c.m << " -k " << c.workers << " --block-size "
        << c.block_size << " --partition " << c.partition;
}

class MakeInputGenerated : public testing::TestWithParam<GenCase> {};

TEST_P(MakeInputGenerated, WritesAllVerticesAndEdges) {
    const GenCase& c = GetParam();
    TempDir tmp;
    const Generated g =
        generate(tmp, c.kind, c.n, c.m, c.workers,
                 {"--block-size", std::to_string(c.block_size), "--partition", c.partition});
    const std::string p = c.partition;
    const Scheme scheme = p == "hash"  ? Scheme::kHash
                          : p == "mod" ? Scheme::kModulo
                                       : Scheme::kRange;
    EXPECT_TRUE(is_consistent(g.parts, c.block_size, scheme));
    EXPECT_EQ(edge_count(g.parts), static_cast<size_t>(c.m));
    // Every id below N is a vertex and no other id occurs (triples only name vertices).
    EXPECT_EQ(vertex_ids(g.parts), ids_below(c.n));
}

INSTANTIATE_TEST_SUITE_P(
    , MakeInputGenerated,
    testing::Values(GenCase{"rmat", 1000, 5000, 3, 64, "range"},  // N not a power of two
                    GenCase{"rmat", 1025, 3000, 4, 100, "hash"},  // just above one
                    GenCase{"rmat", 1, 10, 2, 1000, "range"},     // only self-loops
                    GenCase{"uniform", 777, 4000, 5, 50, "hash"},
                    GenCase{"rmat", 999, 4000, 4, 30, "mod"},
                    GenCase{"uniform", 10, 40, 3, 4, "mod"},
                    GenCase{"uniform", 3, 0, 4, 2, "range"}),
    [](const testing::TestParamInfo<GenCase>& info) {
        return std::string(info.param.kind) + "_" + std::to_string(info.param.n) + "_" +
               std::to_string(info.param.m) + "_" + info.param.partition;
    });

TEST(MakeInputGenerator, SeedFixesTheFiles) {
    TempDir tmp;
    for (const char* kind : {"rmat", "uniform"}) {
        const Generated a = generate(tmp, kind, 500, 3000, 3, {"--seed", "42"});
        const Generated b = generate(tmp, kind, 500, 3000, 3, {"--seed", "42"});
        const Generated c = generate(tmp, kind, 500, 3000, 3, {"--seed", "43"});
        EXPECT_EQ(a.bytes, b.bytes) << kind;
        EXPECT_NE(a.bytes, c.bytes) << kind;
    }
}

// (out-degree, in-degree) of every vertex, sorted: what a relabelling of the ids keeps.
std::vector<std::pair<size_t, size_t>> degree_pairs(const PartFiles& parts) {
    std::map<int32_t, std::pair<size_t, size_t>> by_id;
    for (const auto& file : parts.files) {
        for (const VertexLine& v : file) {
            by_id[v.id].first = v.out.size();
            for (const Triple& t : v.out) by_id[t.vid].second++;
        }
    }
    std::vector<std::pair<size_t, size_t>> pairs;
    for (const auto& [id, d] : by_id) pairs.push_back(d);
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

// Edges held by each worker's file.
std::vector<size_t> edges_per_file(const PartFiles& parts) {
    std::vector<size_t> per;
    for (const auto& file : parts.files) {
        size_t m = 0;
        for (const VertexLine& v : file) m += v.out.size();
        per.push_back(m);
    }
    return per;
}

// --permute relabels the same graph: the same ids, the same degrees, other files; a seed
// fixes it; and it spreads R-MAT's edges evenly over the modulo and range placements, which
// without it give worker 0 far more than its share.
TEST(MakeInputGenerator, PermuteScattersTheSameGraph) {
    TempDir tmp;
    const Generated plain = generate(tmp, "rmat", 16384, 262144, 4, {"--partition", "mod"});
    const Generated a =
        generate(tmp, "rmat", 16384, 262144, 4, {"--partition", "mod", "--permute"});
    const Generated b =
        generate(tmp, "rmat", 16384, 262144, 4, {"--partition", "mod", "--permute"});
    EXPECT_TRUE(is_consistent(a.parts, 1000, Scheme::kModulo));
    EXPECT_EQ(vertex_ids(a.parts), ids_below(16384));
    EXPECT_EQ(degree_pairs(a.parts), degree_pairs(plain.parts));
    EXPECT_NE(a.bytes, plain.bytes);
    EXPECT_EQ(a.bytes, b.bytes);
    for (const Generated* g : {&plain, &a}) {
        const std::vector<size_t> per = edges_per_file(g->parts);
        const auto [lo, hi] = std::minmax_element(per.begin(), per.end());
        if (g == &a) {
            EXPECT_LT(*hi, *lo * 6 / 5) << "permuted, edges of the busiest and idlest worker";
        } else {
            EXPECT_GT(*hi, *lo * 2) << "not permuted";
        }
    }
    const Generated range = generate(tmp, "rmat", 16384, 262144, 4, {"--permute"});
    const std::vector<size_t> per = edges_per_file(range.parts);
    const auto [lo, hi] = std::minmax_element(per.begin(), per.end());
    EXPECT_LT(*hi, *lo * 6 / 5) << "permuted, range placement";
}

// Mean out-degree 10 in both: R-MAT's busiest vertex has far more, uniform's does not.
TEST(MakeInputGenerator, RmatIsSkewedUniformIsNot) {
    TempDir tmp;
    EXPECT_GT(max_out_degree(generate(tmp, "rmat", 4096, 40960, 2).parts), 200u);
    EXPECT_LT(max_out_degree(generate(tmp, "uniform", 4096, 40960, 2).parts), 40u);
}

}  // namespace
}  // namespace tooltest
