// Folding messages into one slot per planned target while they are posted, so that no out
// list ever holds more than one entry per target; at the message phase each destination's
// slots are read in order, which is ascending target order, into its out list. A slot's
// fold runs in posting order, as the sort-then-fold did, so the results are the same bit
// for bit. The plain sum (the common combiner) has a loop of its own with no test and no
// call between one slot's update and the next: its slots start at the sum's neutral value
// (-0.0 for floating point, since -0.0 + x is exactly x for every x, +0.0 and -0.0
// included). For floating point that loop stores nothing else: a sum that started at
// -0.0 is still -0.0 (bit for bit) only if every term was -0.0, so a slot whose value
// moved was posted to, and only a -0.0 message needs the slot's "posted" flag stored.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <vector>

#include "engine/combiner.h"
#include "engine/target_plan.h"
#include "runtime/value_types.h"

template <class KeyT, class MessageT>
class SlotFold {
public:
    typedef msgpair<KeyT, MessageT> Entry;
    static constexpr bool kSummable = std::is_arithmetic<MessageT>::value;
    // float and double: no padding bits, so a slot's bytes say whether it moved.
    static constexpr bool kValueShowsPosts =
        std::is_same<MessageT, double>::value || std::is_same<MessageT, float>::value;

    TargetPlan plan;

    // Takes the plan (see build_target_plan) and sizes every slot once, up front.
    void reset_slots() {
        const size_t n = plan.ids.size();
        value_.assign(n, neutral());
        taken_.assign(n, 0);
        pending_ = 0;
    }

    bool planned() const { return !plan.ids.empty(); }
    size_t slots_of(int wid) const { return plan.dest_begin[wid + 1] - plan.dest_begin[wid]; }

    // Posts since the last emission; each counts as an out-list entry until then.
    long long pending() const { return pending_; }

    // The slot of target id on worker wid, or -1 when the plan has none for it.
    long long find(KeyT id, int wid) const {
        const KeyT* b = plan.ids.data() + plan.dest_begin[wid];
        const KeyT* e = plan.ids.data() + plan.dest_begin[wid + 1];
        const KeyT* at = std::lower_bound(b, e, id);
        return at != e && *at == id ? static_cast<long long>(at - plan.ids.data()) : -1;
    }

    // msg into each of the n slots, in order: the plain sum.
    void add_to_all(const int* slots, size_t n, const MessageT& msg) {
        MessageT* value = value_.data();
        if (!moves_neutral(msg)) {
            unsigned char* taken = taken_.data();
            for (size_t i = 0; i < n; i++) {
                const int g = slots[i];
                value[g] = value[g] + msg;
                taken[g] = 1;
            }
        } else {
            for (size_t i = 0; i < n; i++) {
                const int g = slots[i];
                value[g] = value[g] + msg;
            }
        }
        pending_ += static_cast<long long>(n);
    }

    // The same through any combiner.
    void combine_into_all(const int* slots, size_t n, const MessageT& msg, Combiner<MessageT>* c) {
        for (size_t i = 0; i < n; i++) fold_one(slots[i], msg, c);
        pending_ += static_cast<long long>(n);
    }

    void combine_into(size_t slot, const MessageT& msg, Combiner<MessageT>* c, bool sum) {
        if constexpr (kSummable) {
            if (sum) {
                value_[slot] = value_[slot] + msg;
                taken_[slot] = 1;
                pending_++;
                return;
            }
        }
        fold_one(slot, msg, c);
        pending_++;
    }

    // Worker wid's posted slots, ascending, onto the end of out; the slots start afresh.
    void emit(int wid, std::vector<Entry>& out) {
        const size_t b = plan.dest_begin[wid], e = plan.dest_begin[wid + 1];
        const MessageT zero = neutral();
        // Room for every slot first, so the loop writes without a capacity test.
        const size_t at = out.size();
        out.resize(at + (e - b));
        Entry* o = out.data() + at;
        for (size_t g = b; g < e; g++) {
            if (!taken_[g] && !is_moved(value_[g])) continue;
            *o++ = Entry(plan.ids[g], value_[g]);
            value_[g] = zero;
            taken_[g] = 0;
        }
        out.resize(static_cast<size_t>(o - out.data()));
    }

    void emitted() { pending_ = 0; }

private:
    std::vector<MessageT> value_;       // slot g: the fold so far for plan.ids[g]
    std::vector<unsigned char> taken_;  // whether slot g was posted to since the last emission
    long long pending_ = 0;

    // Whether adding msg to a slot always leaves it unlike the neutral value, so that the
    // value alone shows the slot was posted to: float or double, msg not -0.0.
    static bool moves_neutral(const MessageT& msg) {
        if constexpr (kValueShowsPosts)
            return !is_neutral_bits(msg);
        else
            return false;
    }
    static bool is_moved(const MessageT& v) {
        if constexpr (kValueShowsPosts)
            return !is_neutral_bits(v);
        else
            return false;
    }
    static bool is_neutral_bits(const MessageT& v) {
        const MessageT zero = neutral();
        return std::memcmp(&v, &zero, sizeof(MessageT)) == 0;
    }

    static MessageT neutral() {
        if constexpr (std::is_floating_point<MessageT>::value)
            return MessageT(-0.0);
        else
            return MessageT();
    }

    void fold_one(size_t g, const MessageT& msg, Combiner<MessageT>* c) {
        if (taken_[g]) {
            c->combine(value_[g], msg);
        } else {
            value_[g] = msg;
            taken_[g] = 1;
        }
    }
};
