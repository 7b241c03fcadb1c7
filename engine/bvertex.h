// The vertex an application derives from: its id, its block and worker, its value and
// whether it takes part in the next superstep on its own account. A vertex that sends to
// the same targets every superstep posts to them all at once (post_to_targets); when the
// worker has planned them, that folds straight into their slots.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "engine/message_buffer.h"

template <class KeyT, class ValueT, class MessageT>
class BVertex {
public:
    typedef KeyT KeyType;
    typedef ValueT ValueType;
    typedef MessageT MessageType;

    KeyT id;
    int bid;
    int wid;
    ValueT value;
    bool active = true;

    BVertex() : value() {}

    virtual void compute(std::vector<MessageT>& messages) = 0;

    void halt() { active = false; }

    // Sends a message to vertex `target` held by worker `target_wid`.
    void post_message(const KeyT& target, int target_wid, const MessageT& msg) {
        vertex_message_buffer<KeyT, MessageT>()->post_message(target, target_wid, msg);
    }

    // Sends msg to each of the n targets that for_each_target(visit) lists, visit(id, wid)
    // once per target, in that order: the same as n calls of post_message.
    template <class ForEachTarget>
    void post_to_targets(size_t n, const MessageT& msg, ForEachTarget for_each_target) {
        if (planned_slots != nullptr) {
            vertex_message_buffer<KeyT, MessageT>()->post_planned(planned_slots, n, msg);
            return;
        }
        for_each_target(
            [&](const KeyT& target, int target_wid) { post_message(target, target_wid, msg); });
    }

    // The message buffer's slots of the targets, in their order, when they are planned
    // (plan_vertex_targets); null posts target by target.
    const int* planned_slots = nullptr;
};

// Plans the targets of every vertex once, with the combiner installed by then, so that their
// posts fold straight into one slot per target: targets_of(v) gives the listing that v passes
// to post_to_targets. slots holds every vertex's planned_slots, in vertex order, for as long
// as they post. A vertex with a target on a worker out of range keeps posting target by
// target, which reports it when it is posted.
template <class Buffer, class VertexT, class TargetsOf>
void plan_vertex_targets(Buffer& buffer, std::vector<VertexT*>& vertices, TargetsOf targets_of,
                         std::vector<int>& slots) {
    buffer.plan_targets(
        [&](auto&& visit) {
            for (const VertexT* v : vertices) targets_of(v)(visit);
        },
        slots);
    size_t at = 0;
    for (VertexT* v : vertices) {
        size_t n = 0;
        targets_of(v)([&n](const auto&, int) { n++; });
        const int* mine = slots.data() + at;
        v->planned_slots = std::find(mine, mine + n, -1) == mine + n ? mine : nullptr;
        at += n;
    }
}
