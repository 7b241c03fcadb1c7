// Writing the K input part files of a job. Each file is written under a temporary name and
// renamed only once all K are complete, so a failure never leaves a mix of old and new
// part files, and a reader never sees a half-written one.
#pragma once

#include <string>

#include "tools/graph.h"
#include "tools/placement.h"
#include "tools/progress.h"

namespace tools {

struct WriteResult {
    bool ok = false;
    std::string error;
    int stale_removed = 0;  // part_<n> files with n >= K left from an earlier input
};

// Writes dir/part_0 .. dir/part_{K-1} (dir is created with its parents), one line per
// vertex: "id bid wid\t1 1 1" and then " vid bid wid" for each out-edge in input order.
// Reports the vertices written so far to progress when it is given.
WriteResult write_part_files(const std::string& dir, const Graph& g, const Csr& csr,
                             const Placement& p, Progress* progress = nullptr);

}  // namespace tools
