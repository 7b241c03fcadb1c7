// Scatters the vertex ids of a graph by a seeded random permutation. Generators put their
// heavy vertices on particular ids (R-MAT on low ids and on ids with many zero bits), so
// without it every placement by id, range or modulo, hands one worker most of the edges.
#pragma once

#include <cstdint>

#include "tools/graph.h"

namespace tools {

// Relabels g's vertices: the vertex at dense index i takes the id of index perm[i], for a
// uniform permutation perm drawn from seed. The set of ids and every edge's order stay.
void permute_vertices(Graph* g, uint64_t seed);

}  // namespace tools
