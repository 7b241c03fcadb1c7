// The test application as a program, for the paths that end the whole job: run under
// mpiexec by the fault tests with one scenario name, against whatever namespace they
// prepared in HDFS_LOCAL_ROOT (input /job/input, output /job/output).
//
// Scenarios: run (a plain job), no_overwrite, vertex_to_worker_n, vertex_to_worker_-1,
// block_to_worker_n, block_message_in_mode_1, block_message_in_mode_5,
// vertex_message_in_mode_0 (the last worker misbehaves, in superstep 1), and
// out_of_memory_loading, out_of_memory_superstep, out_of_memory_dump (the last worker's
// memory runs out in that phase).
#include <cstdio>
#include <new>
#include <string>

#include "runtime/workers.h"
#include "tests/engine/test_app.h"

using namespace enginetest;

namespace {

bool misbehaves() { return _my_rank == _num_workers - 1 && global_step_num == 1; }

// Returns false for an unknown scenario name.
bool configure(const std::string& scenario, TWorker<>& w, WorkerParams& params) {
    w.compute_mode = COMPUTE_VERTICES;
    if (scenario == "run") return true;
    if (scenario == "no_overwrite") {
        params.overwrite_output = false;
        return true;
    }
    if (scenario == "vertex_to_worker_n" || scenario == "vertex_to_worker_-1") {
        const int target = scenario == "vertex_to_worker_n" ? _num_workers : -1;
        hooks().vertex = [target](TVertex& v, std::vector<double>&) {
            if (misbehaves()) v.post_message(v.id, target, 1.0);
            v.halt();
        };
        return true;
    }
    if (scenario == "block_to_worker_n") {
        w.compute_mode = COMPUTE_BLOCKS;
        hooks().block = [](TBlock& b, std::vector<int>&, std::vector<TVertex*>&) {
            if (misbehaves()) b.post_bmessage(b.bid, _num_workers, 1);
            b.active = false;
        };
        return true;
    }
    if (scenario == "block_message_in_mode_1" || scenario == "block_message_in_mode_5") {
        w.compute_mode = scenario == "block_message_in_mode_1" ? COMPUTE_VERTICES : 5;
        hooks().vertex = [](TVertex& v, std::vector<double>&) {
            if (misbehaves()) post_bmessage<TBlock>(v.bid, _my_rank, 1);
            v.halt();
        };
        return true;
    }
    if (scenario == "vertex_message_in_mode_0") {
        w.compute_mode = COMPUTE_BLOCKS;
        hooks().block = [](TBlock& b, std::vector<int>&, std::vector<TVertex*>& vs) {
            if (misbehaves()) vs[b.begin]->post_message(vs[b.begin]->id, _my_rank, 1.0);
            b.active = false;
        };
        return true;
    }
    // Memory running out on the last worker, in each phase.
    const auto exhausted = [] { return _my_rank == _num_workers - 1; };
    if (scenario == "out_of_memory_loading") {
        hooks().block_init = [exhausted](std::vector<TVertex*>&, std::vector<TBlock*>&) {
            if (exhausted()) throw std::bad_alloc();
        };
        return true;
    }
    if (scenario == "out_of_memory_superstep") {
        hooks().vertex = [exhausted](TVertex& v, std::vector<double>&) {
            if (exhausted() && global_step_num == 2) throw std::bad_alloc();
            if (global_step_num == 2) v.halt();
        };
        return true;
    }
    if (scenario == "out_of_memory_dump") {
        hooks().line = [exhausted](const TVertex&) -> std::string {
            if (exhausted()) throw std::bad_alloc();
            return "\n";
        };
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    init_workers();
    const std::string scenario = argc > 1 ? argv[1] : "";
    int status = 0;
    {
        WorkerParams params;
        params.input_path = "/job/input";
        params.output_path = "/job/output";
        TWorker<> worker;
        if (configure(scenario, worker, params)) {
            worker.run(params);
        } else {
            std::fprintf(stderr, "unknown scenario \"%s\"\n", scenario.c_str());
            status = 2;
        }
    }
    worker_finalize(status);
    return status;
}
