/*
 * Builds one job from stack objects, attaching the combiner and aggregator by address before run
 * starts the supersteps.
 */
#include "apps/pagerank/pagerank_app.h"

#include "apps/pagerank/pr_combiner.h"
#include "apps/pagerank/pr_sum.h"
#include "apps/pagerank/pr_worker.h"
#include "engine/worker_params.h"

void quorix_app_pagerank2(std::string in_path, std::string out_path) {
    WorkerParams param;
    param.input_path = in_path;
    param.output_path = out_path;
    param.overwrite_output = true;
    // The combiner and aggregator are declared first so they outlive the worker.
    PRCombiner combiner;
    PRSum aggregator;
    {
        // Init mode 0 makes each initial rank factorA * factorB, so 0.5 and 4 give 2, before
        // superstep 2 normalises it.
        PRWorker worker(0);
        worker.compute_mode = COMPUTE_VERTICES;
        worker.set_combiner(&combiner);
        worker.set_aggregator(&aggregator);
        worker.run(param);
    }
}
