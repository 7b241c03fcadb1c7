// A combiner folds a second message for the same target into a first one, so that at
// most one message per target leaves a worker for each destination worker.
#pragma once

template <class MessageT>
class Combiner {
public:
    typedef MessageT MessageType;
    virtual void combine(MessageT& old, const MessageT& new_msg) = 0;
};

// The plain sum, old = old + new. The message buffers recognise it and fold with the
// addition inline instead of a call per message.
template <class MessageT>
class SumCombiner : public Combiner<MessageT> {
public:
    void combine(MessageT& old, const MessageT& new_msg) final { old = old + new_msg; }
};
