// The vertex and block message buffers: one out list per destination worker, filled while
// vertices (blocks) compute; optional combining of each list (list_combiner.h); one
// all-to-all exchange; delivery into the in-box of each target by its local position.
// Items that message the same targets every superstep can plan them once: their messages
// then fold into one slot per target as they are posted, by a fold chosen once when they
// are planned (planned_posts.h), and reach the out lists only at the message phase,
// already combined and in ascending target order.
// Lists and in-boxes are emptied without releasing their storage, so a steady workload
// allocates nothing per message after the first supersteps.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/combiner.h"
#include "engine/id_map.h"
#include "engine/in_boxes.h"
#include "engine/list_combiner.h"
#include "engine/planned_posts.h"
#include "engine/run_state_access.h"
#include "engine/target_plan.h"
#include "runtime/all_to_all.h"
#include "runtime/control_bits.h"
#include "runtime/fatal.h"
#include "runtime/value_types.h"
#include "runtime/workers.h"

template <class KeyT, class MessageT, MessageKind kind>
class MessageBuffer {
    static_assert(std::is_same<KeyT, int>::value,
                  "vertex and block ids are 32-bit ints: the id map, the target plan and the "
                  "radix sort's digits are cut for them");

public:
    typedef msgpair<KeyT, MessageT> MessageEntry;
    typedef std::vector<MessageEntry> OutList;

    int num_workers;
    std::vector<OutList> outboxes;
    IdMap id_to_pos;
    InBoxes<MessageT> inboxes;

    MessageBuffer() : num_workers(_num_workers), outboxes(_num_workers) {}
    // The planned posts refer to the out lists of this very buffer.
    MessageBuffer(const MessageBuffer&) = delete;
    MessageBuffer& operator=(const MessageBuffer&) = delete;

    // Appends one message to the out list of the target's worker (or folds it into the
    // target's slot, when it is planned) and tells every worker, through HAS_MSG_BIT, that
    // the next superstep must run.
    void post_message(const KeyT& id, int wid, const MessageT& msg) {
        if (static_cast<unsigned>(wid) >= static_cast<unsigned>(num_workers)) bad_worker(wid);
        if (planned_ == nullptr || !planned_->post(id, wid, msg))
            outboxes[wid].push_back(MessageEntry(id, msg));
        hasMsg();
    }

    // for_each(visit) calls visit(id, wid) for every target the items will message, in one
    // fixed order; handles[i] becomes the slot of the i-th, or -1 for a worker out of range.
    // The combiner installed now is the one the planned posts fold with.
    template <class ForEach>
    void plan_targets(ForEach for_each, std::vector<int>& handles) {
        TargetPlan plan;
        build_target_plan(num_workers, for_each, plan, handles);
        planned_ = planned_posts<MessageT>(std::move(plan), installed_combiner(), outboxes);
        // With a combiner an out list holds at most its worker's slots (plus unplanned
        // targets), and without one at least as many entries: that much storage is made and
        // touched now, so the first superstep that posts does not pay for it.
        for (int w = 0; w < num_workers; w++) {
            OutList& list = outboxes[w];
            const size_t slots = planned_->slots_of(w);
            if (!list.empty() || list.capacity() >= slots) continue;
            list.resize(slots);
            list.clear();
        }
    }

    // msg to each of n planned targets (handles from plan_targets, none -1), in order:
    // the same as n calls of post_message.
    void post_planned(const int* handles, size_t n, const MessageT& msg) {
        if (n == 0) return;
        planned_->post_all(handles, n, msg);
        hasMsg();
    }

    // In-box i belongs to items[i]; an id that occurs twice keeps its last position.
    template <class ItemT>
    void setup_inboxes(const std::vector<ItemT*>& items) {
        inboxes.resize(items.size());
        id_to_pos.reserve(id_to_pos.size() + items.size());
        for (size_t i = 0; i < items.size(); i++)
            id_to_pos.put(id_of(items[i]), static_cast<int>(i));
        id_to_pos.index_in_id_order();
    }

    void combine() {
        if (Combiner<MessageT>* c = installed_combiner())
            for (OutList& list : outboxes) list_combiner.combine(list, c);
        emit_planned();
    }

    // Before combine, every post into a slot still counts as one entry, as in a plain list.
    long long count_outgoing() const {
        long long n = planned_ != nullptr ? planned_->pending() : 0;
        for (const OutList& list : outboxes) n += static_cast<long long>(list.size());
        return n;
    }

    // Collective: every worker exchanges the same kind of buffer at the same point.
    void exchange() {
        emit_planned();
        all_to_all(outboxes);
        inboxes.deliver(outboxes, [this](KeyT key, size_t& cursor) {
            return id_to_pos.find_ascending(key, cursor);
        });
        for (OutList& list : outboxes) list.clear();
    }

private:
    static Combiner<MessageT>* installed_combiner() {
        return kind == MessageKind::Vertex ? vertex_combiner<MessageT>()
                                           : block_combiner<MessageT>();
    }

    template <class ItemT>
    static int id_of(const ItemT* item) {
        if constexpr (kind == MessageKind::Vertex)
            return item->id;
        else
            return item->bid;
    }

    // Their storage is kept across supersteps.
    ListCombiner<MessageT> list_combiner;
    std::unique_ptr<PlannedPosts<MessageT>> planned_;  // null until targets are planned

    void emit_planned() {
        if (planned_ != nullptr && planned_->pending() > 0) planned_->emit(outboxes);
    }

    [[noreturn]] void bad_worker(int wid) const {
        fatal("%s message addressed to worker %d: worker numbers run from 0 to %d\n",
              kind == MessageKind::Vertex ? "Vertex" : "Block", wid, num_workers - 1);
    }
};

template <class VertexT>
using VMessageBuffer =
    MessageBuffer<typename VertexT::KeyType, typename VertexT::MessageType, MessageKind::Vertex>;

template <class BlockT>
using BMessageBuffer = MessageBuffer<int, typename BlockT::MessageType, MessageKind::Block>;
