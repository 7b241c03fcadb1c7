// Reading "src dst" edge lists as public graph datasets ship them (SNAP, KONECT): '#' and
// '%' comment lines and blank lines are skipped, columns after the first two (weights,
// timestamps) are ignored, and so is a UTF-8 byte-order mark before the first line. The
// whole file is validated before anything is returned, so a malformed line stops the tool
// before it writes a single part file.
#pragma once

#include <cstddef>
#include <string>

#include "tools/graph.h"
#include "tools/progress.h"

namespace tools {

// Appends the edges of the file at path ("-": standard input) to *edges in file order.
// On failure returns false with *error naming the file and, for a bad line, its number.
// chunk_bytes is the read buffer's size; tests lower it to put lines across refills.
bool read_edge_list(const std::string& path, RawEdges* edges, std::string* error,
                    size_t chunk_bytes = size_t{8} << 20);

// The same, reporting the edges read so far to progress (which may be null).
bool read_edge_list(const std::string& path, RawEdges* edges, std::string* error,
                    Progress* progress);

}  // namespace tools
