// The sequential reference the PageRank job is checked against: the same iteration and
// stopping rule as the distributed job, on one partitioned graph held in memory. Sums
// follow the order in which the job folds them: per worker in file order, then the
// workers' partials in worker order, and an in-box's shares worker by worker. Only the
// order of the shares one worker combines for one target is left open, so on a graph with
// at most one edge per (worker, target) the ranks agree to the last bit.
#pragma once

#include <cmath>
#include <set>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "tests/pagerank/test_graph.h"

namespace prtest {

struct ReferenceRun {
    std::unordered_map<int, double> rank;  // by vertex id: the ranks of the last update
    int halting_step = 0;                  // the superstep in which every vertex halts
    std::vector<long long> vmsgs;          // vmsgs[s - 1]: messages after combining in step s
    // How close the largest change of any update came to the threshold 0.01/N, relative
    // to it. A tiny margin means rounding could flip the stopping decision.
    double stop_margin = HUGE_VAL;
    double rank_sum = 0.0;
};

inline ReferenceRun reference_pagerank(const PartitionedGraph& g) {
    struct Node {
        int worker;
        std::vector<int> targets;  // indices of existing targets, one per edge
        int out_degree;
        double pr, delta;
    };
    std::unordered_map<int, int> index_of;
    std::vector<Node> nodes;
    for (int w = 0; w < g.workers(); w++)
        for (const PartVertex& v : g.parts[w]) {
            index_of[v.id] = static_cast<int>(nodes.size());
            nodes.push_back(
                {w, {}, static_cast<int>(v.edges.size()), v.factor_a * v.factor_b, 0.0});
        }
    // Combined messages per update: one per (sending worker, target worker, target id),
    // counted whether or not the target exists.
    std::set<std::tuple<int, int, int>> routes;
    {
        size_t k = 0;
        for (int w = 0; w < g.workers(); w++)
            for (const PartVertex& v : g.parts[w]) {
                for (const OutEdge& e : v.edges) {
                    routes.insert({w, e.wid, e.vid});
                    auto it = index_of.find(e.vid);
                    if (it != index_of.end() && nodes[it->second].worker == e.wid)
                        nodes[k].targets.push_back(it->second);
                }
                k++;
            }
    }
    const long long messages = static_cast<long long>(routes.size());
    const int n_vertices = static_cast<int>(nodes.size());
    const double n = static_cast<double>(n_vertices);
    const int workers = g.workers();

    // Sum of f over the vertices selected by keep, folded as the aggregator folds it.
    auto fold = [&](auto keep, auto f) {
        std::vector<double> partial(workers, 0.0);
        for (const Node& v : nodes)
            if (keep(v)) partial[v.worker] = partial[v.worker] + f(v);
        double total = partial[0];
        for (int w = 1; w < workers; w++) total = total + partial[w];
        return total;
    };
    auto all = [](const Node&) { return true; };
    auto dangling = [](const Node& v) { return v.out_degree == 0; };
    auto rank = [](const Node& v) { return v.pr; };

    ReferenceRun run;
    // Superstep 1: the aggregate is the sum of the initial ranks.
    const double s = fold(all, rank);
    run.vmsgs.push_back(0);
    // Superstep 2: normalise, send.
    for (Node& v : nodes) v.pr = v.pr / s;
    double d = fold(dangling, rank);
    bool converged = false;
    run.vmsgs.push_back(messages);
    int step = 3;
    std::vector<std::vector<double>> combined(workers, std::vector<double>(n_vertices));
    std::vector<std::vector<char>> touched(workers, std::vector<char>(n_vertices));
    while (!converged) {
        for (int w = 0; w < workers; w++) {
            std::fill(combined[w].begin(), combined[w].end(), 0.0);
            std::fill(touched[w].begin(), touched[w].end(), 0);
        }
        for (const Node& v : nodes) {
            const double share = v.pr / static_cast<double>(v.out_degree);
            for (int t : v.targets) {
                combined[v.worker][t] += share;
                touched[v.worker][t] = 1;
            }
        }
        const double threshold = 0.01 / n;
        double largest = 0.0;
        for (int i = 0; i < n_vertices; i++) {
            double in = 0.0;
            for (int w = 0; w < workers; w++)
                if (touched[w][i]) in = in + combined[w][i];
            double t = d / n;
            const double u = 0.15 / n;
            t = t + in;
            t = t * 0.85;
            const double updated = u + t;
            nodes[i].delta = std::fabs(updated - nodes[i].pr);
            nodes[i].pr = updated;
            largest = std::fmax(largest, nodes[i].delta);
        }
        converged = !(largest > threshold);
        run.stop_margin = std::fmin(run.stop_margin, std::fabs(largest - threshold) / threshold);
        d = fold(dangling, rank);
        run.vmsgs.push_back(messages);
        step++;
    }
    // The step that reads the converged flag halts every vertex and sends nothing.
    run.halting_step = step;
    run.vmsgs.push_back(0);
    size_t k = 0;
    for (int w = 0; w < g.workers(); w++)
        for (const PartVertex& v : g.parts[w]) {
            run.rank[v.id] = nodes[k].pr;
            run.rank_sum += nodes[k].pr;
            k++;
        }
    return run;
}

}  // namespace prtest
