// The in-boxes of a worker's vertices (or blocks): every message delivered in one exchange
// sits in one array, item by item in position order, so the next superstep reads them in
// memory order instead of from a heap block per item. Delivery is a stable counting sort
// by position: the messages of one item keep their arrival order (the lists in worker
// order, each list in its own order). The items' storage is sized once and kept.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

template <class MessageT>
class InBoxes {
public:
    // Room for one message per item is made (and touched) up front, what a combined list
    // from one worker needs, so the first delivery does not pay for it.
    void resize(size_t items) {
        items_ = items;
        begin_.assign(items + 1, 0);
        cursor_.assign(items + 1, 0);
        for (std::vector<MessageT>* v : {&msgs_, &next_}) {
            v->resize(std::max(v->size(), items));
            v->clear();
        }
        pos_.resize(std::max(pos_.size(), items));
    }

    size_t items() const { return items_; }

    size_t size_of(size_t i) const { return held_ ? begin_[i + 1] - begin_[i] : 0; }
    bool empty(size_t i) const { return size_of(i) == 0; }

    // Item i's messages, in a vector the caller may change until the next open.
    std::vector<MessageT>& open(size_t i) {
        box_.clear();
        if (held_) box_.assign(msgs_.begin() + begin_[i], msgs_.begin() + begin_[i + 1]);
        return box_;
    }

    // Every in-box is empty again (their items have computed); storage is kept.
    void consume() { held_ = false; }

    // Appends the messages of lists[0], lists[1], ... in that order; pos_of(key, cursor)
    // gives an item's position or -1 (dropped), with a cursor that starts at 0 per list.
    template <class List, class PosOf>
    void deliver(const std::vector<List>& lists, PosOf pos_of) {
        size_t total = 0;
        for (const List& l : lists) total += l.size();
        if (total == 0) return;
        pos_.resize(total);
        // Counts, with the messages still held (not consumed) counted first.
        uint64_t* count = cursor_.data();
        for (size_t i = 0; i <= items_; i++) count[i] = 0;
        if (held_)
            for (size_t i = 0; i < items_; i++) count[i] = begin_[i + 1] - begin_[i];
        size_t j = 0;
        for (const List& l : lists) {
            size_t cursor = 0;
            for (const auto& m : l) {
                const int p = pos_of(m.key, cursor);
                pos_[j++] = p;
                if (p >= 0) count[p]++;
            }
        }
        uint64_t sum = 0;
        for (size_t i = 0; i < items_; i++) {
            const uint64_t c = count[i];
            count[i] = sum;
            sum += c;
        }
        count[items_] = sum;
        next_.resize(sum);
        if (held_)
            for (size_t i = 0; i < items_; i++)
                for (uint64_t k = begin_[i]; k < begin_[i + 1]; k++) next_[count[i]++] = msgs_[k];
        j = 0;
        for (const List& l : lists)
            for (const auto& m : l) {
                const int p = pos_[j++];
                if (p >= 0) next_[count[p]++] = m.msg;
            }
        // count[i] has moved on to where item i + 1 begins.
        begin_[0] = 0;
        for (size_t i = 0; i < items_; i++) begin_[i + 1] = count[i];
        msgs_.swap(next_);
        held_ = true;
    }

private:
    size_t items_ = 0;
    bool held_ = false;           // whether msgs_ and begin_ hold undelivered messages
    std::vector<MessageT> msgs_;  // item i's messages: msgs_[begin_[i] .. begin_[i + 1])
    std::vector<uint64_t> begin_;
    std::vector<uint64_t> cursor_;  // counts, then the next free place of each item
    std::vector<MessageT> next_;    // the next delivery's array, then the old one
    std::vector<int> pos_;          // each received message's position
    std::vector<MessageT> box_;     // the in-box handed to compute
};
