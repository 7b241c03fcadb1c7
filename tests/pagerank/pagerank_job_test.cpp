// Whole PageRank jobs inside the test process, one worker per MPI rank, so that the ranks
// can be checked at full precision before the worker is destroyed: the worked examples,
// and generated graphs against the sequential reference. Also the worker's line hooks.
#include <gtest/gtest.h>
#include <mpi.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "apps/pagerank/pagerank_app.h"
#include "apps/pagerank/pr_worker.h"
#include "hdfs/connections.h"
#include "runtime/run_state.h"
#include "tests/pagerank/reference_pagerank.h"
#include "tests/pagerank/test_graph.h"
#include "tests/support/read_file.h"
#include "tests/support/shared_temp_dir.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// One store for the whole binary, shared by all ranks.
std::string g_root;

class StoreEnvironment : public testing::Environment {
public:
    void SetUp() override {
        store_ = std::make_unique<testsupport::SharedTempDir>("pagerank_job");
        g_root = store_->path();
        setenv("HDFS_LOCAL_ROOT", g_root.c_str(), 1);
    }
    void TearDown() override { store_.reset(); }

private:
    std::unique_ptr<testsupport::SharedTempDir> store_;
};

testing::Environment* const kStore = testing::AddGlobalTestEnvironment(new StoreEnvironment);

using testsupport::read_file;

// Runs one job over g as the program sets it up, and hands the worker to `inspect` before
// it is destroyed.
// `inspect` runs on every rank; it must make the same collective calls on all of them.
template <class Inspect>
void run_job(const prtest::PartitionedGraph& g, const std::string& name, Inspect inspect) {
    ASSERT_EQ(g.workers(), _num_workers);
    const std::string input = "/" + name + "/input";
    std::error_code ignored;  // ranks race to create the same directory
    fs::create_directories(g_root + input, ignored);
    {
        std::ofstream part(g_root + input + "/part_" + std::to_string(_my_rank), std::ios::binary);
        part << prtest::part_text(g, _my_rank, true);
    }
    MPI_Barrier(MPI_COMM_WORLD);

    PageRankJob job(input, "/" + name + "/output");
    job.run();
    inspect(job.worker);
}

double global_sum(double local) {
    double total = 0.0;
    MPI_Allreduce(&local, &total, 1, MPI_DOUBLE, MPI_SUM, MPI_COMM_WORLD);
    return total;
}

prtest::PartVertex vertex(int id, int bid, int wid, double a, double b,
                          std::vector<prtest::OutEdge> edges) {
    return {id, bid, wid, a, b, 1, std::move(edges)};
}

// Two vertices pointing at each other, initial rank 1 each, on workers 0 and 1 (or both
// on worker 0): superstep 2 gives 0.5 each, superstep 3 computes 0.5 again (no change),
// superstep 4 reads the converged flag and halts both, superstep 5 ends the loop.
TEST(WorkedExample, TwoVerticesPointingAtEachOther) {
    const int k = _num_workers;
    const int other = 1 % k;
    prtest::PartitionedGraph g;
    g.parts.resize(k);
    g.parts[0].push_back(vertex(10, 0, 0, 1.0, 1.0, {{11, 1, other}}));
    g.parts[other].push_back(vertex(11, 1, other, 1.0, 1.0, {{10, 0, 0}}));
    run_job(g, "two_cycle", [&](PRWorker& w) {
        EXPECT_EQ(global_step_num, 5);
        EXPECT_EQ(w.vertices.size(), g.parts[_my_rank].size());
        for (PRVertex* v : w.vertices) {
            EXPECT_EQ(v->value.pr, 0.5) << "vertex " << v->id;
            EXPECT_EQ(v->value.delta, 0.0) << "vertex " << v->id;
            EXPECT_FALSE(v->active) << "vertex " << v->id;
        }
    });
    std::string expected;
    for (const prtest::PartVertex& v : g.parts[_my_rank])
        expected += std::to_string(v.id) + " \t 5.000000e-01\n";
    EXPECT_EQ(read_file(g_root + "/two_cycle/output/part_" + std::to_string(_my_rank)), expected);
}

// One vertex without edges: superstep 2 makes its rank 1 and the dangling mass 1, so
// superstep 3 computes 0.15 + 0.85 * (1 + 0), exactly 1.0; superstep 4 halts it.
TEST(WorkedExample, OneVertexWithoutEdges) {
    prtest::PartitionedGraph g;
    g.parts.resize(_num_workers);
    g.parts[0].push_back(vertex(3, 0, 0, 2.0, 1.5, {}));
    run_job(g, "single", [&](PRWorker& w) {
        EXPECT_EQ(global_step_num, 5);
        ASSERT_EQ(w.vertices.size(), g.parts[_my_rank].size());
        if (_my_rank == 0) {
            EXPECT_EQ(w.vertices[0]->value.pr, 1.0);
            EXPECT_EQ(w.vertices[0]->value.delta, 0.0);
            EXPECT_FALSE(w.vertices[0]->active);
        }
    });
}

struct GraphCase {
    const char* what;
    prtest::GraphShape shape;
};

const GraphCase kGraphs[] = {
    {"uniform", prtest::shape(1500, false, 0.0, 11)},
    {"skewed", prtest::shape(3000, true, 0.0, 12)},
    {"edges to ids nobody holds", prtest::shape(800, false, 0.03, 13)},
};

// Compares this worker's vertices, in load order, with the reference, and the ranks'
// total over all workers.
void expect_matches(PRWorker& w, const prtest::PartitionedGraph& g, const prtest::ReferenceRun& ref,
                    double tolerance) {
    EXPECT_EQ(global_step_num, ref.halting_step + 1);
    const std::vector<prtest::PartVertex>& mine = g.parts[_my_rank];
    EXPECT_EQ(w.vertices.size(), mine.size());
    double local_sum = 0.0;
    int active = 0, wrong = 0;
    for (size_t i = 0; i < w.vertices.size() && i < mine.size(); i++) {
        const PRVertex& v = *w.vertices[i];
        local_sum += v.value.pr;
        if (v.active) active++;
        const double want = ref.rank.at(mine[i].id);
        if (v.id != mine[i].id || !(std::fabs(v.value.pr - want) <= tolerance * want)) {
            if (wrong++ < 5)
                ADD_FAILURE() << "vertex " << v.id << " (expected id " << mine[i].id << "): rank "
                              << v.value.pr << ", reference " << want;
        }
    }
    EXPECT_EQ(wrong, 0) << "vertices off the reference on worker " << _my_rank;
    EXPECT_EQ(active, 0) << "vertices still active after the job";
    const double total = global_sum(local_sum);
    if (g.every_target_exists)
        EXPECT_NEAR(total, 1.0, 1e-12);
    else
        EXPECT_NEAR(total, ref.rank_sum, 1e-12) << "shares to missing ids are lost";
}

TEST(GeneratedGraphs, MatchTheSequentialReference) {
    for (const GraphCase& c : kGraphs) {
        SCOPED_TRACE(c.what);
        const prtest::Graph graph = prtest::make_graph(c.shape);
        const prtest::PartitionedGraph g =
            prtest::partition(graph, _num_workers, c.shape.seed + 100);
        const prtest::ReferenceRun ref = prtest::reference_pagerank(g);
        // The same graph on one worker: the worker count changes only the fold order.
        const prtest::ReferenceRun ref_one =
            prtest::reference_pagerank(prtest::partition(graph, 1, c.shape.seed + 200));
        ASSERT_GT(ref.stop_margin, 1e-9) << "the stopping step is fragile: pick another seed";
        ASSERT_GT(ref.halting_step, 5) << "the graph should take a few updates";
        if (c.shape.missing_targets > 0) {
            ASSERT_FALSE(g.every_target_exists);
        }
        run_job(g, std::string("graph_") + std::to_string(c.shape.seed), [&](PRWorker& w) {
            expect_matches(w, g, ref, 1e-12);
            SCOPED_TRACE("against the one-worker reference");
            expect_matches(w, g, ref_one, 1e-12);
        });
    }
}

// With one edge per (worker, target) no shares are combined, every fold has one order,
// and the job's ranks equal the reference's bit for bit.
TEST(GeneratedGraphs, AgreeToTheLastBitWithoutCombinedShares) {
    prtest::GraphShape s = prtest::shape(1200, true, 0.02, 21);
    prtest::PartitionedGraph g = prtest::partition(prtest::make_graph(s), _num_workers, 121);
    prtest::keep_one_edge_per_worker_and_target(g);
    const prtest::ReferenceRun ref = prtest::reference_pagerank(g);
    ASSERT_GT(ref.stop_margin, 1e-9);
    run_job(g, "exact", [&](PRWorker& w) { expect_matches(w, g, ref, 0.0); });
}

TEST(PRWorkerLines, ToVertexUsesTheWorkersInitMode) {
    struct Mode {
        int init_mode;
        double pr;
    };
    for (Mode m :
         {Mode{0, 0.1 * 0.7}, Mode{1, 3.0 * 0.1}, Mode{2, (3.0 * 0.1) * 0.7}, Mode{5, 0.7}}) {
        PRWorker w(m.init_mode);
        std::string line = "4 1 " + std::to_string(_my_rank) + "\t0.1 0.7 3 5 1 0";
        PRVertex* v = w.toVertex(line.data());
        EXPECT_EQ(v->value.pr, m.pr) << "initMode " << m.init_mode;
        EXPECT_EQ(v->id, 4);
        EXPECT_TRUE(v->active);
        EXPECT_EQ(v->value.edges.size(), 1u);
        delete v;
    }
}

TEST(PRWorkerLines, ToLineWritesIdTabAndRankInExponentForm) {
    const testsupport::TempDir dir("pagerank_toline");
    const std::string file = dir / "part";
    PRWorker w;
    hdfsFS local = getlocalFS();
    {
        BufferedWriter writer(file.c_str(), local);
        PRVertex v;
        for (auto [id, pr] :
             {std::pair<int, double>{7, 0.5}, {-42, 0.15}, {-2147483647 - 1, 1.2345678e-300}}) {
            v.id = id;
            v.value.pr = pr;
            w.toline(nullptr, &v, writer);
        }
    }
    hdfsDisconnect(local);
    EXPECT_EQ(read_file(file),
              "7 \t 5.000000e-01\n-42 \t 1.500000e-01\n-2147483648 \t 1.234568e-300\n");
}

}  // namespace
