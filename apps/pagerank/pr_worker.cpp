#include "apps/pagerank/pr_worker.h"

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

void PRWorker::blockInit(std::vector<PRVertex*>&, std::vector<PRBlock*>&) {}
