// Combining one out list: afterwards it holds exactly one message per distinct target, in
// ascending target order, each the fold of that target's messages in posting order. The
// list is radix-sorted (stable, so posting order survives within a target) and runs of
// equal targets are folded in place. Targets that are messaged every superstep are better
// planned (planned_posts.h): their messages never reach a list uncombined.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/combiner.h"
#include "engine/radix_sort.h"
#include "runtime/value_types.h"

template <class MessageT>
class ListCombiner {
public:
    typedef msgpair<int, MessageT> Entry;

    void combine(std::vector<Entry>& list, Combiner<MessageT>* c) {
        const size_t n = list.size();
        if (n < 2) return;
        sort_by_key(list, scratch_);
        size_t kept = 0;
        for (size_t i = 1; i < n; i++) {
            if (list[i].key == list[kept].key) {
                c->combine(list[kept].msg, list[i].msg);
            } else {
                list[++kept] = list[i];
            }
        }
        list.resize(kept + 1);
    }

private:
    std::vector<Entry> scratch_;  // radix sort's second buffer, kept across supersteps
};
