#include "apps/pagerank/pr_worker.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "apps/pagerank/rank_line.h"
#include "apps/pagerank/vertex_line.h"
#include "engine/id_map.h"
#include "runtime/fatal.h"
#include "runtime/run_state.h"
#include "runtime/workers.h"

PRVertex* PRWorker::toVertex(char* line) {
    PRVertex* v = new PRVertex;
    // Outside the loader (a direct call) the text is all there is of the line.
    const size_t len =
        load_line_length >= 0 ? static_cast<size_t>(load_line_length) : std::strlen(line);
    if (const char* error = parse_vertex_line(line, len, initMode, _my_rank, _num_workers, v)) {
        delete v;
        input_error(error);
    }
    return v;
}

void PRWorker::toline(PRBlock*, PRVertex* v, BufferedWriter& writer) {
    const char* end = format_rank_line(outBuf, v->id, v->value.pr);
    writer.append(outBuf, static_cast<int>(end - outBuf));
}

namespace {

// The positions of the first vertex id met a second time, or {-1, -1}. Part files list
// their vertices by ascending id as a rule, and then nothing is looked up at all.
std::pair<int, int> first_repeated_id(const std::vector<PRVertex*>& vertices) {
    const int n = static_cast<int>(vertices.size());
    int i = 1;
    while (i < n && vertices[i - 1]->id < vertices[i]->id) i++;
    if (i >= n) return {-1, -1};
    IdMap seen;
    seen.reserve(vertices.size());
    for (int p = 0; p < n; p++)
        if (int earlier = seen.put(vertices[p]->id, p); earlier >= 0) return {earlier, p};
    return {-1, -1};
}

}  // namespace

// Delivery finds a vertex by its id, so an id listed twice would leave one copy that no
// message reaches. Every line of the part file is one vertex: position p is line p + 1.
// Then every out-edge's target is planned once, so that posting folds straight into its slot.
void PRWorker::blockInit(std::vector<PRVertex*>& vertices, std::vector<PRBlock*>&) {
    // Without a vertex there is nothing to rank, and no initial rank above 0 to normalise:
    // an empty output with exit status 0 would pass for a result. The count is global, so
    // every worker knows; the master says it, the others wait for the end it brings.
    if (global_vnum == 0) {
        if (_my_rank == MASTER_RANK)
            fatal("The input %s holds no vertices\n", load_dir != nullptr ? load_dir : "(none)");
        worker_barrier();
        fatal_exit();
    }
    const auto [earlier, later] = first_repeated_id(vertices);
    if (later >= 0) {
        char what[96];
        std::snprintf(what, sizeof what, "vertex %d is listed twice, first on line %d",
                      vertices[later]->id, earlier + 1);
        input_error_at(later + 1, what);
    }
    plan_vertex_targets([](const PRVertex* v) { return v->out_targets(); });
}
