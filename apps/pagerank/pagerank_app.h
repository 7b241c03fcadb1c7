// One whole PageRank job on the calling worker: parameters, worker, combiner, aggregator.
#pragma once

#include <string>

#include "apps/pagerank/pr_combiner.h"
#include "apps/pagerank/pr_sum.h"
#include "apps/pagerank/pr_worker.h"
#include "engine/worker_params.h"

// The job as the program sets it up: initMode 0, vertex mode, the sum combiner and the rank
// aggregator, the output directory replaced. The tests run this same set-up. Members are
// destroyed in reverse order, so the worker goes first, while what it points to still exists.
struct PageRankJob {
    PageRankJob(const std::string& in_path, const std::string& out_path);
    void run() { worker.run(params); }

    WorkerParams params;
    PRCombiner combiner;
    PRSum aggregator;
    PRWorker worker{0};
};

void quorix_app_pagerank2(std::string in_path, std::string out_path);
