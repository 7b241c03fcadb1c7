// Combining one out list: afterwards it holds exactly one message per distinct target, in
// ascending target order, each the fold of that target's messages in posting order.
// Two ways to get there, chosen per list: when the targets span a range not much wider
// than the list (a worker's ids are usually a dense range), the messages are folded
// straight into a slot per target and read back in order, one pass instead of a sort;
// otherwise the list is radix-sorted and runs of equal targets are folded in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "engine/combiner.h"
#include "engine/radix_sort.h"
#include "runtime/value_types.h"

template <class KeyT, class MessageT>
class ListCombiner {
public:
    static_assert(std::is_same<KeyT, int>::value, "target ids are 32-bit ints");
    typedef msgpair<KeyT, MessageT> Entry;

    // Lists this short are sorted: the slot pass would not pay for its set-up.
    static constexpr size_t kSlotMin = 1024;

    void combine(std::vector<Entry>& list, Combiner<MessageT>* c) {
        const size_t n = list.size();
        if (n < 2) return;
        if (n >= kSlotMin) {
            int64_t lo = list[0].key, hi = lo;
            for (const Entry& e : list) {
                if (e.key < lo) lo = e.key;
                if (e.key > hi) hi = e.key;
            }
            const uint64_t span = static_cast<uint64_t>(hi - lo) + 1;
            if (span <= 2 * static_cast<uint64_t>(n)) {
                fold_into_slots(list, c, lo, static_cast<size_t>(span));
                return;
            }
        }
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
    std::vector<Entry> scratch_;        // radix sort's second buffer
    std::vector<MessageT> slot_;        // slot k: the fold for target lo + k
    std::vector<unsigned char> taken_;  // whether slot k has a message yet

    void fold_into_slots(std::vector<Entry>& list, Combiner<MessageT>* c, int64_t lo, size_t span) {
        if (slot_.size() < span) slot_.resize(span);
        taken_.assign(span, 0);
        for (const Entry& e : list) {
            const size_t k = static_cast<size_t>(e.key - lo);
            if (taken_[k]) {
                c->combine(slot_[k], e.msg);
            } else {
                slot_[k] = e.msg;
                taken_[k] = 1;
            }
        }
        size_t out = 0;
        for (size_t k = 0; k < span; k++)
            if (taken_[k])
                list[out++] = Entry(static_cast<KeyT>(lo + static_cast<int64_t>(k)), slot_[k]);
        list.resize(out);
    }
};
