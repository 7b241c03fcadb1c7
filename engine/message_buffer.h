// The vertex and block message buffers: one out list per destination worker, filled while
// vertices (blocks) compute; optional combining by sorting each list by target and folding
// runs; one all-to-all exchange; delivery into the in-box of each target by its local
// position. Lists and in-boxes are emptied without releasing their storage, so a steady
// workload allocates nothing per message after the first supersteps.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/combiner.h"
#include "engine/id_map.h"
#include "engine/list_combiner.h"
#include "engine/run_state_access.h"
#include "runtime/all_to_all.h"
#include "runtime/control_bits.h"
#include "runtime/fatal.h"
#include "runtime/value_types.h"
#include "runtime/workers.h"

template <class KeyT, class MessageT, MessageKind kind>
class MessageBuffer {
public:
    typedef msgpair<KeyT, MessageT> MessageEntry;
    typedef std::vector<MessageEntry> OutList;

    int num_workers;
    std::vector<OutList> outboxes;
    IdMap id_to_pos;
    std::vector<std::vector<MessageT>> inboxes;

    MessageBuffer() : num_workers(_num_workers), outboxes(_num_workers) {}

    // Appends one message to the out list of the target's worker and tells every worker,
    // through HAS_MSG_BIT, that the next superstep must run.
    void post_message(const KeyT& id, int wid, const MessageT& msg) {
        if (static_cast<unsigned>(wid) >= static_cast<unsigned>(num_workers)) bad_worker(wid);
        outboxes[wid].push_back(MessageEntry(id, msg));
        hasMsg();
    }

    // In-box i belongs to items[i]; an id that occurs twice keeps its last position.
    template <class ItemT>
    void setup_inboxes(const std::vector<ItemT*>& items) {
        inboxes.resize(items.size());
        id_to_pos.reserve(id_to_pos.size() + items.size());
        for (size_t i = 0; i < items.size(); i++)
            id_to_pos.put(id_of(items[i]), static_cast<int>(i));
    }

    void combine() {
        Combiner<MessageT>* c = installed_combiner();
        if (c == nullptr) return;
        for (OutList& list : outboxes) list_combiner.combine(list, c);
    }

    long long count_outgoing() const {
        long long n = 0;
        for (const OutList& list : outboxes) n += static_cast<long long>(list.size());
        return n;
    }

    // Collective: every worker exchanges the same kind of buffer at the same point.
    void exchange() {
        const int n = _num_workers;
        all_to_all(outboxes);
        for (int w = 0; w < n; w++) {
            for (const MessageEntry& m : outboxes[w]) {
                int pos = id_to_pos.find(m.key);
                if (pos >= 0) inboxes[pos].push_back(m.msg);
            }
        }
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

    // Its storage is kept across supersteps.
    ListCombiner<KeyT, MessageT> list_combiner;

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
