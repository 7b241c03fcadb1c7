#include "apps/pagerank/pr_worker.h"

#include <algorithm>
#include <cstdio>

#include "apps/pagerank/vertex_line.h"

PRVertex* PRWorker::toVertex(char* line) {
    PRVertex* v = new PRVertex;
    if (const char* error = parse_vertex_line(line, initMode, _num_workers, v)) {
        delete v;
        input_error(error);
    }
    return v;
}

void PRWorker::toline(PRBlock*, PRVertex* v, BufferedWriter& writer) {
    int n = std::snprintf(outBuf, sizeof outBuf, "%d \t %e\n", v->id, v->value.pr);
    writer.append(outBuf, n);
}

void PRWorker::blockInit(std::vector<PRVertex*>& vs, std::vector<PRBlock*>&) {
    message_buffer->plan_targets(
        [&vs](auto&& visit) {
            for (const PRVertex* v : vs)
                for (const triplet& e : v->value.edges) visit(e.vid, e.wid);
        },
        edge_slots);
    size_t at = 0;
    for (PRVertex* v : vs) {
        const size_t n = v->value.edges.size();
        const int* slots = edge_slots.data() + at;
        // An edge the plan refused (its worker out of range) keeps the vertex on the
        // plain path, which reports it when it is posted.
        v->planned_edges = std::find(slots, slots + n, -1) == slots + n ? slots : nullptr;
        at += n;
    }
}
