// Turning edges by id into edges by dense vertex index. The vertices are the distinct ids
// that occur as either endpoint, so a vertex that is only ever a destination still exists.
#pragma once

#include "tools/graph.h"

namespace tools {

// Builds the graph of the edges; raw is consumed. Vertex indices follow ascending id.
Graph index_vertices(RawEdges raw);

}  // namespace tools
