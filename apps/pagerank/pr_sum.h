// PageRank's aggregate: in superstep 1 the sum of the initial ranks; from superstep 2 on
// the rank held by vertices without out-edges, and whether every vertex has settled
// (no change above 0.01/N). The master folds the workers' partials in rank order, and
// ends the job when the ranks cannot be normalised or stop being finite numbers. A rank
// that is not finite turns the mass it sums into NaN, so that check rides on the value the
// aggregate carries anyway: no extra byte is sent and no extra collective is made.
#pragma once

#include <cmath>
#include <limits>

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
        const double pr = v->value.pr;
        if (global_step_num == 1) {
            agg.value = agg.value + pr;
            return;
        }
        if (v->value.edges.empty()) agg.value = agg.value + pr;
        // NaN stays NaN through every later sum, the master's fold included.
        if (!std::isfinite(pr)) agg.value = std::numeric_limits<double>::quiet_NaN();
        const double n = static_cast<double>(global_vnum);
        // Only a change known to be small settles: a NaN change clears the flag too.
        if (!(v->value.delta <= 0.01 / n)) agg.flag = false;
    }

    void stepPartialB(PRBlock*) override {}

    void stepFinal(doublepair* part) override {
        agg.value = agg.value + part->value;
        if (!part->flag) agg.flag = false;
    }

    doublepair* finishPartial() override { return &agg; }

    // The master's final value, all partials folded, checked before it is broadcast; the
    // other workers wait in that broadcast until the fatal error ends them.
    // - Superstep 1: the sum of the initial ranks, by which superstep 2 divides every rank.
    //   Unless it is finite and above 0 every rank would come out NaN, infinite or negative.
    // - Later: a mass that is not finite means that a rank is not, or that the ranks are so
    //   large that the next update's shares overflow; either way no rank can settle, and the
    //   stop rule would wait forever or stop on garbage.
    doublepair* finishFinal() override {
        if (global_step_num == 1) {
            if (!(std::isfinite(agg.value) && agg.value > 0.0))
                fatal(
                    "The initial ranks sum to %g, which cannot be normalised: the sum must be "
                    "finite and greater than 0\n",
                    agg.value);
            initial_sum = agg.value;
        } else if (!std::isfinite(agg.value)) {
            if (global_step_num == 2)
                fatal(
                    "The initial ranks sum to %g, and divided by that sum they leave the range of "
                    "a double: initial ranks of both signs cancel nearly to 0\n",
                    initial_sum);
            fatal(
                "The ranks leave the range of a double after superstep %d: initial ranks of both "
                "signs, normalised, grow beyond it\n",
                global_step_num);
        }
        return &agg;
    }

private:
    double initial_sum = 0.0;  // superstep 1's final value, on the master
};
