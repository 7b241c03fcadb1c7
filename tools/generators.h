// Seeded random graphs for tests and benchmarks: uniform endpoints, or R-MAT's recursive
// quadrant choice, which gives the heavily skewed degrees of real web and social graphs.
// Both keep duplicate edges and self-loops as drawn, and every id below n is a vertex.
#pragma once

#include <cstdint>

#include "tools/graph.h"
#include "tools/progress.h"

namespace tools {

// n vertices 0 .. n-1 (n >= 1) and m edges with both endpoints uniform. Both generators
// report the edges drawn so far to progress when it is given.
Graph generate_uniform(int32_t n, uint64_t m, uint64_t seed, Progress* progress = nullptr);

// n vertices 0 .. n-1 (n >= 1) and m edges by R-MAT with a = 0.57, b = 0.19, c = 0.19,
// d = 0.05 over the smallest power of two >= n; edges reaching an id >= n are drawn again.
Graph generate_rmat(int32_t n, uint64_t m, uint64_t seed, Progress* progress = nullptr);

}  // namespace tools
