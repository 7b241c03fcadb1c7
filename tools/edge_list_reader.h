// Reading "src dst" edge lists as public graph datasets ship them (SNAP, KONECT): '#' and
// '%' comment lines and blank lines are skipped, columns after the first two (weights,
// timestamps) are ignored. The whole file is validated before anything is returned, so a
// malformed line stops the tool before it writes a single part file.
#pragma once

#include <string>

#include "tools/graph.h"

namespace tools {

// Appends the edges of the file at path ("-": standard input) to *edges in file order.
// On failure returns false with *error naming the file and, for a bad line, its number.
bool read_edge_list(const std::string& path, RawEdges* edges, std::string* error);

}  // namespace tools
