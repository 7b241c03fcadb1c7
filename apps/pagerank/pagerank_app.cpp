/*
 * Ties the worker to its sibling combiner and aggregator before running it.
 */
#include "apps/pagerank/pagerank_app.h"

// With initMode 0, factors 0.5 and 0.25 give an initial rank of 0.125.
PageRankJob::PageRankJob(const std::string& in_path, const std::string& out_path) {
    params.input_path = in_path;
    params.output_path = out_path;
    params.overwrite_output = true;
    worker.compute_mode = COMPUTE_VERTICES;
    worker.set_combiner(&combiner);
    worker.set_aggregator(&aggregator);
}

void quorix_app_pagerank2(std::string in_path, std::string out_path) {
    PageRankJob job(in_path, out_path);
    job.run();
}
