// Grouping the edges by source while keeping each source's edges in input order, which is
// the order its out-edges take on the vertex's line.
#pragma once

#include "tools/graph.h"

namespace tools {

// Counting sort of g's edges by source (stable): linear time, no per-edge allocation.
Csr build_csr(const Graph& g);

}  // namespace tools
