// An independent reader of input part files and the properties every set of them must
// have, so the tests judge the tool's output without trusting any of its code.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tooltest {

struct Triple {
    int32_t vid, bid, wid;
};

struct VertexLine {
    int32_t id, bid, wid;
    std::vector<Triple> out;
};

using Edges = std::vector<std::pair<int32_t, int32_t>>;

struct PartFiles {
    std::vector<std::vector<VertexLine>> files;  // by worker, lines in file order
    std::string error;                           // first format fault, empty when none
};

// Reads dir/part_0 .. dir/part_{workers-1} in the exact line format:
// "id bid wid\t1 1 1" then " vid bid wid" per out-edge, ints in plain "%d" form.
PartFiles read_part_files(const std::string& dir, int workers);

enum class Scheme { kRange, kHash, kModulo };

// Worker ids match the file, ids are unique, every triple names an existing vertex with
// that vertex's block and worker, blocks are runs of block_size lines (the last of a file
// may be shorter) with ids used in one run only, and workers follow the scheme.
testing::AssertionResult is_consistent(const PartFiles& parts, int32_t block_size, Scheme scheme);

// The vertices are exactly the endpoints of edges plus extra_vertices, and each vertex's
// out-edges list its destinations in edge order, once per occurrence.
testing::AssertionResult holds_graph(const PartFiles& parts, const Edges& edges,
                                     const std::vector<int32_t>& extra_vertices = {});

}  // namespace tooltest
