// Where the posts to planned targets go. Items that message the same targets every
// superstep have them numbered once (target_plan.h); the way their posts are kept is chosen
// once too, from the combiner installed when the targets are planned: with none, straight
// into the out lists; with the plain sum, added inline into one slot per target; with any
// other combiner, folded into the slot by a call. At the message phase a destination's
// slots are read in order, which is ascending target order, so its out list arrives
// combined and sorted. A slot folds in posting order, so it holds what combining the plain
// list gives, bit for bit.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/combiner.h"
#include "engine/target_plan.h"
#include "runtime/value_types.h"

template <class MessageT>
class PlannedPosts {
public:
    typedef msgpair<int, MessageT> Entry;
    typedef std::vector<Entry> OutList;

    const TargetPlan plan;

    explicit PlannedPosts(TargetPlan p) : plan(std::move(p)) {}
    virtual ~PlannedPosts() = default;

    size_t slots_of(int wid) const { return plan.dest_begin[wid + 1] - plan.dest_begin[wid]; }

    // msg to each of the n targets whose slots are given (from the plan, none -1), in order.
    virtual void post_all(const int* slots, size_t n, const MessageT& msg) = 0;

    // msg to target id on worker wid (in range); false when it has no slot, and then the
    // caller lists it as an unplanned target's message.
    virtual bool post(int id, int wid, const MessageT& msg) = 0;

    // Posts held in slots since the last emission; each counts as an out-list entry until then.
    long long pending() const { return pending_; }

    // Every destination's posted slots into its out list; the slots start afresh. A list
    // that also holds unplanned targets' messages (combined by now, so sorted) is merged
    // with them: the two never share a target.
    void emit(std::vector<OutList>& outboxes) {
        for (int w = 0; w + 1 < static_cast<int>(plan.dest_begin.size()); w++) {
            if (slots_of(w) == 0) continue;
            OutList& list = outboxes[w];
            if (list.empty()) {
                emit_slots(w, list);
                continue;
            }
            from_slots_.clear();
            emit_slots(w, from_slots_);
            merged_.clear();
            merged_.reserve(list.size() + from_slots_.size());
            std::merge(list.begin(), list.end(), from_slots_.begin(), from_slots_.end(),
                       std::back_inserter(merged_));
            list.swap(merged_);
        }
        pending_ = 0;
    }

protected:
    long long pending_ = 0;

    // Worker wid's posted slots, ascending, onto the end of out.
    virtual void emit_slots(int wid, OutList& out) = 0;

    // The slot of target id on worker wid, or -1 when the plan has none for it.
    long long find(int id, int wid) const {
        const int* b = plan.ids.data() + plan.dest_begin[wid];
        const int* e = plan.ids.data() + plan.dest_begin[wid + 1];
        const int* at = std::lower_bound(b, e, id);
        return at != e && *at == id ? static_cast<long long>(at - plan.ids.data()) : -1;
    }

private:
    OutList from_slots_;  // storage kept across supersteps
    OutList merged_;
};

// No combiner: every message travels, so a planned post is a plain one.
template <class MessageT>
class ListedPosts final : public PlannedPosts<MessageT> {
public:
    typedef typename PlannedPosts<MessageT>::OutList OutList;

    ListedPosts(TargetPlan p, std::vector<OutList>& outboxes)
        : PlannedPosts<MessageT>(std::move(p)), outboxes_(outboxes) {}

    void post_all(const int* slots, size_t n, const MessageT& msg) override {
        for (size_t i = 0; i < n; i++) {
            const int g = slots[i];
            outboxes_[this->plan.worker[g]].push_back(
                typename PlannedPosts<MessageT>::Entry(this->plan.ids[g], msg));
        }
    }
    bool post(int, int, const MessageT&) override { return false; }

private:
    std::vector<OutList>& outboxes_;
    void emit_slots(int, OutList&) override {}
};

// The plain sum, added inline with no call between one slot's update and the next. Slots
// start at the sum's neutral value: -0.0 for floating point, since -0.0 + x is exactly x
// for every x, +0.0 and -0.0 included.
template <class MessageT>
struct SumFold {
    static MessageT start() {
        if constexpr (std::is_floating_point<MessageT>::value)
            return MessageT(-0.0);
        else
            return MessageT();
    }
    // Whether a slot holding v, or given v, has visibly left the start, so that the value
    // alone says the slot was posted to. For float and double (no padding bits) a sum that
    // started at -0.0 is still -0.0, bit for bit, only if every term was -0.0; so only a
    // -0.0 message needs the slot's "posted" flag stored.
    static bool shows_post(const MessageT& v) {
        if constexpr (std::is_same<MessageT, double>::value ||
                      std::is_same<MessageT, float>::value) {
            const MessageT s = start();
            return std::memcmp(&v, &s, sizeof(MessageT)) != 0;
        } else {
            return false;
        }
    }
    void post_all(MessageT* value, unsigned char* taken, const int* slots, size_t n,
                  const MessageT& msg) const {
        if (!shows_post(msg)) {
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
    }
};

// Any other combiner, called per message; a slot's first message is stored as it is.
template <class MessageT>
struct CombinerFold {
    Combiner<MessageT>* c;

    static MessageT start() { return MessageT(); }
    static bool shows_post(const MessageT&) { return false; }
    void post_all(MessageT* value, unsigned char* taken, const int* slots, size_t n,
                  const MessageT& msg) const {
        for (size_t i = 0; i < n; i++) {
            const int g = slots[i];
            if (taken[g]) {
                c->combine(value[g], msg);
            } else {
                value[g] = msg;
                taken[g] = 1;
            }
        }
    }
};

// One slot per planned target, folded by Fold (SumFold or CombinerFold).
template <class MessageT, class Fold>
class FoldedPosts final : public PlannedPosts<MessageT> {
public:
    typedef typename PlannedPosts<MessageT>::Entry Entry;
    typedef typename PlannedPosts<MessageT>::OutList OutList;

    // Every slot is sized once, up front.
    FoldedPosts(TargetPlan p, Fold fold)
        : PlannedPosts<MessageT>(std::move(p)),
          fold_(fold),
          value_(this->plan.ids.size(), Fold::start()),
          taken_(this->plan.ids.size(), 0) {}

    void post_all(const int* slots, size_t n, const MessageT& msg) override {
        fold_.post_all(value_.data(), taken_.data(), slots, n, msg);
        this->pending_ += static_cast<long long>(n);
    }

    bool post(int id, int wid, const MessageT& msg) override {
        if (this->slots_of(wid) == 0) return false;
        const long long g = this->find(id, wid);
        if (g < 0) return false;
        const int slot = static_cast<int>(g);
        post_all(&slot, 1, msg);
        return true;
    }

private:
    Fold fold_;
    std::vector<MessageT> value_;       // slot g: the fold so far for plan.ids[g]
    std::vector<unsigned char> taken_;  // whether slot g was posted to since the last emission

    void emit_slots(int wid, OutList& out) override {
        const size_t b = this->plan.dest_begin[wid], e = this->plan.dest_begin[wid + 1];
        const MessageT start = Fold::start();
        // Room for every slot first, so the loop writes without a capacity test.
        const size_t at = out.size();
        out.resize(at + (e - b));
        Entry* o = out.data() + at;
        for (size_t g = b; g < e; g++) {
            if (!taken_[g] && !Fold::shows_post(value_[g])) continue;
            *o++ = Entry(this->plan.ids[g], value_[g]);
            value_[g] = start;
            taken_[g] = 0;
        }
        out.resize(static_cast<size_t>(o - out.data()));
    }
};

// The way posts to the planned targets are kept, for combiner c (null: none).
template <class MessageT>
std::unique_ptr<PlannedPosts<MessageT>> planned_posts(
    TargetPlan plan, Combiner<MessageT>* c,
    std::vector<typename PlannedPosts<MessageT>::OutList>& outboxes) {
    if (c == nullptr) return std::make_unique<ListedPosts<MessageT>>(std::move(plan), outboxes);
    // The inline sum starts a slot at a neutral value, which only arithmetic types are known
    // to have.
    if constexpr (std::is_arithmetic<MessageT>::value)
        if (dynamic_cast<SumCombiner<MessageT>*>(c) != nullptr)
            return std::make_unique<FoldedPosts<MessageT, SumFold<MessageT>>>(std::move(plan),
                                                                              SumFold<MessageT>());
    return std::make_unique<FoldedPosts<MessageT, CombinerFold<MessageT>>>(
        std::move(plan), CombinerFold<MessageT>{c});
}
