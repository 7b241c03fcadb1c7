// The graph the tools hand from stage to stage: distinct vertex ids and the edges between
// them. Endpoints are dense indices into the sorted id array, so every later stage works on
// plain arrays indexed by vertex and never looks an id up again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tools {

// Edges as read from a file, by vertex id, in file order.
struct RawEdges {
    std::vector<int32_t> src;
    std::vector<int32_t> dst;
};

// A graph with n = ids.size() vertices; ids ascend strictly, src[e] -> dst[e] is edge e,
// both dense indices below n, edges in input order (duplicates and self-loops kept).
struct Graph {
    std::vector<int32_t> ids;
    std::vector<uint32_t> src;
    std::vector<uint32_t> dst;
};

// Out-edges grouped by source: the targets of vertex v are targets[offsets[v] .. offsets[v+1]).
struct Csr {
    std::vector<uint64_t> offsets;
    std::vector<uint32_t> targets;
};

}  // namespace tools
