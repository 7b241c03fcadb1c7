// The block an application derives from: a run of consecutive vertices of one worker that
// share a block id. The engine forms blocks; applications compute on them and may message them.
#pragma once

#include <vector>

#include "engine/message_buffer.h"

template <class ValueT, class VertexT, class MessageT>
class Block {
public:
    typedef ValueT ValueType;
    typedef VertexT VertexType;
    typedef MessageT MessageType;

    int bid;
    int begin;
    int size;
    ValueT value;
    bool active = true;

    Block() : value() {}

    // The block's own vertices are vertices[begin] .. vertices[begin + size - 1].
    virtual void compute(std::vector<MessageT>& messages, std::vector<VertexT*>& vertices) = 0;

    // Sends a message to block `target_bid` held by worker `target_wid`.
    void post_bmessage(int target_bid, int target_wid, const MessageT& msg) {
        block_message_buffer<MessageT>()->post_message(target_bid, target_wid, msg);
    }
};

// Lets vertices (or any code of a worker) message a block without a block at hand; the
// block class is named explicitly so the message type cannot be deduced wrongly.
template <class BlockT>
inline void post_bmessage(int target_bid, int target_wid, const typename BlockT::MessageType& msg) {
    block_message_buffer<typename BlockT::MessageType>()->post_message(target_bid, target_wid, msg);
}
