// The program: one PageRank job over the part files of /pagerank/input, results into
// /pagerank/output, one worker per MPI process. The output directory is neither the
// input directory nor above it, since the master recreates it while others still load.
#include "apps/pagerank/pagerank_app.h"
#include "runtime/workers.h"

int main() {
    init_workers();
    quorix_app_pagerank2("/pagerank/input", "/pagerank/output");
    worker_finalize();
    return 0;
}
