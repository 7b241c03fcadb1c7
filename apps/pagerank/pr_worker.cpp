#include "apps/pagerank/pr_worker.h"

#include <cstdio>

#include "apps/pagerank/rank_line.h"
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
    const char* end = format_rank_line(outBuf, v->id, v->value.pr);
    writer.append(outBuf, static_cast<int>(end - outBuf));
}

void PRWorker::blockInit(std::vector<PRVertex*>&, std::vector<PRBlock*>&) {}
