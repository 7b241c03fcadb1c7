// What the PageRank worker checks across the lines of one part file: each vertex id once.
// Runs without MPI; a refusal ends the process, so those cases are death tests.
#include "apps/pagerank/pr_worker.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A worker that has loaded the given ids, one line each, from /in/part_0, in a job of
// job_vertices vertices on all workers.
struct LoadedWorker : PRWorker {
    explicit LoadedWorker(const std::vector<int>& ids, int job_vertices = 1000) {
        load_dir = "/in";
        load_path = "/in/part_0";
        global_vnum = job_vertices;
        for (int id : ids) {
            PRVertex* v = new PRVertex;
            v->id = id;
            vertices.push_back(v);
        }
    }
    void check() { blockInit(vertices, blocks); }
};

struct IdsCase {
    const char* what;
    std::vector<int> ids;
    const char* refusal;  // null: accepted
};

TEST(PRWorkerPartFile, EachVertexIdOnce) {
    const IdsCase cases[] = {
        {"none", {}, nullptr},
        {"ascending", {-3, 0, 1, 7, 100}, nullptr},
        {"scattered", {9, -2, 40, 3, 8}, nullptr},
        {"repeated right after itself",
         {1, 2, 3, 3, 4},
         "Malformed input in /in/part_0, line 4: vertex 3 is listed twice, first on line 3"},
        {"repeated among scattered ids",
         {5, 1, 9, 1, 5},
         "Malformed input in /in/part_0, line 4: vertex 1 is listed twice, first on line 2"},
        {"repeated after an ascending run",
         {10, 11, 12, 13, 10},
         "Malformed input in /in/part_0, line 5: vertex 10 is listed twice, first on line 1"},
    };
    for (const IdsCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The worker's destructor meets the other workers in a barrier, and there is no MPI
        // here: every case ends its process before that.
        const auto load_and_check = [&] {
            _num_workers = 1;
            LoadedWorker* w = new LoadedWorker(c.ids);
            w->check();
            std::exit(0);
        };
        if (c.refusal == nullptr)
            EXPECT_EXIT(load_and_check(), testing::ExitedWithCode(0), "^$");
        else
            EXPECT_EXIT(load_and_check(), testing::ExitedWithCode(255),
                        std::string("^") + c.refusal + "\n$");
    }
}

// The master of a job without a single vertex refuses it: there is nothing to rank.
TEST(PRWorkerPartFile, JobWithoutVerticesIsRefused) {
    EXPECT_EXIT(
        {
            _num_workers = 1;
            _my_rank = 0;
            LoadedWorker* w = new LoadedWorker({}, 0);
            w->check();
            std::exit(0);
        },
        testing::ExitedWithCode(255), "^The input /in holds no vertices\n$");
}

}  // namespace
