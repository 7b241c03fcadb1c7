// PageRank with damping 0.85 in the random-surfer model. Superstep 1 only lets the
// aggregator sum the initial ranks, superstep 2 normalises them, later supersteps update
// until the aggregator reports that no rank moved by more than 0.01/N. The update runs in
// one fixed order of double operations, so a job's ranks are reproducible bit for bit.
#pragma once

#include <cmath>
#include <vector>

#include "apps/pagerank/pr_types.h"
#include "engine/bvertex.h"
#include "engine/item_pool.h"
#include "runtime/value_types.h"

class PRVertex final : public BVertex<int, PRValue, double> {
public:
    // A worker holds millions of vertices: they come from chunks in load order.
    static void* operator new(size_t n) { return ItemPool<PRVertex>::take(n); }
    static void operator delete(void* p, size_t n) { ItemPool<PRVertex>::give(p, n); }

    // Every superstep a vertex sends along its out-edges, in edge order: visit(vid, wid)
    // per edge.
    auto out_targets() const {
        return [this](auto&& visit) {
            for (const triplet& e : value.edges) visit(e.vid, e.wid);
        };
    }

    void compute(std::vector<double>& messages) override {
        PRValue& v = value;
        if (global_step_num == 1) {
            v.delta = 1.01;
            return;
        }
        const doublepair& agg = *final_aggregate<doublepair>();
        if (global_step_num == 2) {
            v.pr = v.pr / agg.value;  // agg.value: the sum of all initial ranks
        } else {
            double sum = 0.0;
            for (double m : messages) sum += m;
            if (agg.flag) {
                halt();
                return;
            }
            const double n = static_cast<double>(global_vnum);
            const double dangling = agg.value;  // rank held by vertices without out-edges
            double t = dangling / n;
            const double u = 0.15 / n;
            t = t + sum;
            t = t * 0.85;
            const double updated = u + t;
            v.delta = std::fabs(updated - v.pr);
            v.pr = updated;
        }
        if (v.edges.empty()) return;
        const double share = v.pr / static_cast<double>(v.edges.size());
        post_to_targets(v.edges.size(), share, out_targets());
    }
};
