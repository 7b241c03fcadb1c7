// A combiner folds a second message for the same target into a first one, so that at
// most one message per target leaves a worker for each destination worker.
#pragma once

template <class MessageT>
class Combiner {
public:
    typedef MessageT MessageType;
    virtual void combine(MessageT& old, const MessageT& new_msg) = 0;
};
