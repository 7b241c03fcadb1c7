// PageRank's aggregate: in superstep 1 the sum of the initial ranks; from superstep 2 on
// the rank held by vertices without out-edges, and whether every vertex has settled
// (no change above 0.01/N). The master folds the workers' partials in rank order, and
// refuses a sum of initial ranks that cannot be normalised.
#pragma once

#include <cmath>

#include "apps/pagerank/pr_block.h"
#include "apps/pagerank/pr_vertex.h"
#include "engine/baggregator.h"
#include "runtime/fatal.h"
#include "runtime/run_state.h"
#include "runtime/value_types.h"

class PRSum final : public BAggregator<PRVertex, PRBlock, doublepair, doublepair> {
public:
    doublepair agg;

    void init() override {
        agg.flag = true;
        agg.value = 0.0;
    }

    void stepPartialV(PRVertex* v) override {
        if (global_step_num == 1) {
            agg.value = agg.value + v->value.pr;
            return;
        }
        if (v->value.edges.empty()) agg.value = agg.value + v->value.pr;
        const double n = static_cast<double>(global_vnum);
        // Strict, so a NaN change never clears the flag.
        if (v->value.delta > 0.01 / n) agg.flag = false;
    }

    void stepPartialB(PRBlock*) override {}

    void stepFinal(doublepair* part) override {
        agg.value = agg.value + part->value;
        if (!part->flag) agg.flag = false;
    }

    doublepair* finishPartial() override { return &agg; }

    // The master's final value, all partials folded. In superstep 1 it is the sum of the
    // initial ranks, by which superstep 2 divides every rank: unless it is finite and above
    // 0 every rank would come out NaN, infinite or negative, so the job ends here, before
    // the sum is broadcast. The other workers wait in that broadcast until they are ended.
    doublepair* finishFinal() override {
        if (global_step_num == 1 && !(std::isfinite(agg.value) && agg.value > 0.0))
            fatal(
                "The initial ranks sum to %g, which cannot be normalised: the sum must be finite "
                "and greater than 0\n",
                agg.value);
        return &agg;
    }
};
