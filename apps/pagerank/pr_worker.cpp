#include "apps/pagerank/pr_worker.h"

#include <cstdio>
#include <cstring>

#include "apps/pagerank/vertex_line.h"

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
    int n = std::snprintf(outBuf, sizeof outBuf, "%d \t %e\n", v->id, v->value.pr);
    writer.append(outBuf, n);
}

void PRWorker::blockInit(std::vector<PRVertex*>&, std::vector<PRBlock*>&) {}
