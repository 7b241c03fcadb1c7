// The vertex an application derives from: its id, its block and worker, its value and
// whether it takes part in the next superstep on its own account.
#pragma once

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
};
