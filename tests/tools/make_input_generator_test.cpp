// make-input's generators: every id below N is a vertex, exactly M edges are written
// (duplicates and self-loops included), a seed fixes the files byte for byte, and R-MAT
// is skewed where the uniform graph is not.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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

class MakeInputGenerator : public testing::TestWithParam<GenCase> {};

TEST_P(MakeInputGenerator, WritesAllVerticesAndEdges) {
    const GenCase& c = GetParam();
    TempDir tmp;
    const Generated g =
        generate(tmp, c.kind, c.n, c.m, c.workers,
                 {"--block-size", std::to_string(c.block_size), "--partition", c.partition});
    const Scheme scheme = std::string(c.partition) == "hash" ? Scheme::kHash : Scheme::kRange;
    EXPECT_TRUE(is_consistent(g.parts, c.block_size, scheme));
    EXPECT_EQ(edge_count(g.parts), static_cast<size_t>(c.m));
    // Every id below N is a vertex and no other id occurs (triples only name vertices).
    EXPECT_EQ(vertex_ids(g.parts), ids_below(c.n));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MakeInputGenerator,
    testing::Values(GenCase{"rmat", 1000, 5000, 3, 64, "range"},  // N not a power of two
                    GenCase{"rmat", 1025, 3000, 4, 100, "hash"},  // just above one
                    GenCase{"rmat", 1, 10, 2, 1000, "range"},     // only self-loops
                    GenCase{"uniform", 777, 4000, 5, 50, "hash"},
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

// Mean out-degree 10 in both: R-MAT's busiest vertex has far more, uniform's does not.
TEST(MakeInputGenerator, RmatIsSkewedUniformIsNot) {
    TempDir tmp;
    EXPECT_GT(max_out_degree(generate(tmp, "rmat", 4096, 40960, 2).parts), 200u);
    EXPECT_LT(max_out_degree(generate(tmp, "uniform", 4096, 40960, 2).parts), 40u);
}

}  // namespace
}  // namespace tooltest
