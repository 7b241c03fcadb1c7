// The small value structs that travel between workers: messages, the PageRank aggregate
// and the int tuples offered to applications. Plain fields only; their stream codecs
// live in serialization.h.
#pragma once

template <class KeyT, class MessageT>
struct msgpair {
    KeyT key;
    MessageT msg;

    msgpair() = default;
    msgpair(KeyT k, MessageT m) : key(k), msg(m) {}

    // Ordered by target alone: the combiner sorts out lists by key and folds equal keys.
    bool operator<(const msgpair& o) const { return key < o.key; }
};

struct doublepair {
    bool flag;
    double value;
};

struct intpair {
    int first;
    int second;
};

struct inttriplet {
    int first;
    int second;
    int third;
};

struct vwpair {
    int v;
    int w;
};
