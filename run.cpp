// The program: one PageRank job over the part files of /pagerank/input, results into
// /pagerank/output, one worker per MPI process. The output directory is neither the
// input directory nor above it, since the master recreates it while others still load.
// It takes no arguments, so any argument is a mistake (a --help, a path) and gets the
// usage text before anything starts: a job would replace the output.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "apps/pagerank/pagerank_app.h"
#include "runtime/workers.h"

namespace {

int usage(const char* program) {
    // Under mpiexec every process has the arguments; the launcher's rank 0 alone prints.
    const char* rank = std::getenv("PMI_RANK");
    if (rank == nullptr || std::strcmp(rank, "0") == 0)
        std::fprintf(stderr,
                     "usage: mpiexec -n K %s\n"
                     "\n"
                     "Runs one PageRank job on K workers, one per MPI process, and takes no\n"
                     "arguments. It reads the part files /pagerank/input/part_0 .. part_<K-1>,\n"
                     "made for K workers (tools/make-input makes them), and replaces\n"
                     "/pagerank/output with part_0 .. part_<K-1>: one line \"<id> \\t <rank>\"\n"
                     "per vertex. On this machine the HDFS namespace is the directory\n"
                     "$HDFS_LOCAL_ROOT, or ./hdfs-local when that is unset.\n",
                     program);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) return usage(argv[0]);
    init_workers();
    quorix_app_pagerank2("/pagerank/input", "/pagerank/output");
    worker_finalize(0);
    return 0;
}
