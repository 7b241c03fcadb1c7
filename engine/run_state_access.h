// Typed access to the worker's run state. The runtime keeps the message buffers,
// combiners, aggregator and final aggregate as untyped process-wide pointers, because
// their types are templates over the application's classes; these accessors are the
// one place where the engine and applications turn them back into their own types.
#pragma once

#include "runtime/run_state.h"

enum class MessageKind { Vertex, Block };

template <class KeyT, class MessageT, MessageKind kind>
class MessageBuffer;
template <class MessageT>
class Combiner;

template <class KeyT, class MessageT>
inline MessageBuffer<KeyT, MessageT, MessageKind::Vertex>* vertex_message_buffer() {
    return static_cast<MessageBuffer<KeyT, MessageT, MessageKind::Vertex>*>(global_message_buffer);
}

template <class MessageT>
inline MessageBuffer<int, MessageT, MessageKind::Block>* block_message_buffer() {
    return static_cast<MessageBuffer<int, MessageT, MessageKind::Block>*>(global_bmessage_buffer);
}

template <class MessageT>
inline Combiner<MessageT>* vertex_combiner() {
    return static_cast<Combiner<MessageT>*>(global_combiner);
}

template <class MessageT>
inline Combiner<MessageT>* block_combiner() {
    return static_cast<Combiner<MessageT>*>(global_bcombiner);
}

template <class AggregatorT>
inline AggregatorT* installed_aggregator() {
    return static_cast<AggregatorT*>(global_aggregator);
}

// The final aggregate of the previous superstep; set from the end of superstep 1 on.
template <class FinalT>
inline FinalT* final_aggregate() {
    return static_cast<FinalT*>(global_agg);
}
