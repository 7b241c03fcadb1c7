// Maps a target id to the local position of its vertex or block. Delivery looks up every
// received message here. Partitioned inputs usually give a worker a contiguous run of ids
// in position order, so while that holds the map is just an offset (no memory, no probe);
// otherwise it is a flat open-addressing table (linear probing, load at most one half).
// Combined lists arrive in ascending id order, so the table also keeps its entries sorted
// by id: a cursor walks them alongside such a list, reading memory in order instead of
// probing a random slot per message.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/radix_sort.h"

class IdMap {
public:
    // Later positions win for an id that is put twice. Returns the id's earlier position,
    // or -1 when it is new.
    int put(int id, int pos) {
        sorted_.clear();
        if (dense_) {
            if (pos == static_cast<int64_t>(count_) &&
                (count_ == 0 || static_cast<int64_t>(id) == base_ + static_cast<int64_t>(count_))) {
                if (count_ == 0) base_ = id;
                count_++;
                return -1;
            }
            to_table();
        }
        return insert(id, pos);
    }

    // The position of id, or -1.
    int find(int id) const {
        if (dense_) {
            const uint64_t off = static_cast<uint64_t>(static_cast<int64_t>(id) - base_);
            return off < count_ ? static_cast<int>(off) : -1;
        }
        size_t i = slot_of(id);
        while (slots_[i].pos >= 0) {
            if (slots_[i].id == id) return slots_[i].pos;
            i = (i + 1) & mask_;
        }
        return -1;
    }

    size_t size() const { return count_; }

    // Makes find_ascending walk the entries in id order; put() undoes it.
    void index_in_id_order() {
        if (dense_ || !sorted_.empty()) return;
        sorted_.reserve(count_);
        for (const Slot& s : slots_)
            if (s.pos >= 0) sorted_.push_back(KeyPos{s.id, s.pos});
        std::vector<KeyPos> scratch;
        sort_by_key(sorted_, scratch);
    }

    // find(id) for a run of lookups that start with cursor 0 and mostly ascend: an id
    // below the one before it is looked up in the table instead, leaving the cursor.
    // Inline for the usual step of a few entries; the rest is out of line.
    int find_ascending(int id, size_t& cursor) const {
        if (dense_ || sorted_.empty()) return find(id);
        const KeyPos* s = sorted_.data();
        const size_t n = sorted_.size();
        size_t j = cursor;
        if (j > 0 && s[j - 1].key >= id) return find(id);
        // Combined lists name most of a worker's ids, so the next id is usually a step or
        // two ahead; past a few steps, gallop, then bisect.
        for (int k = 0; j < n && s[j].key < id; k++, j++)
            if (k == 4) return gallop(id, j, cursor);
        cursor = j;
        return j < n && s[j].key == id ? s[j].pos : -1;
    }

    void reserve(size_t n) {
        if (n > reserved_) reserved_ = n;
        if (!dense_) rehash(capacity_for(reserved_));
    }

private:
    struct Slot {
        int id;
        int pos;  // -1 marks an empty slot; positions are never negative
    };
    struct KeyPos {
        int key;
        int pos;
    };
    std::vector<KeyPos> sorted_;  // the table's entries by ascending id, when indexed
    bool dense_ = true;  // ids base_ .. base_ + count_ - 1 sit at positions 0 .. count_ - 1
    int64_t base_ = 0;
    std::vector<Slot> slots_;
    size_t mask_ = 0;
    size_t count_ = 0;
    size_t reserved_ = 0;

    // find_ascending past a long gap, from entry j (whose id is below id) on.
    __attribute__((noinline)) int gallop(int id, size_t j, size_t& cursor) const {
        const KeyPos* s = sorted_.data();
        const size_t n = sorted_.size();
        size_t lo = j, step = 1;
        while (lo + step < n && s[lo + step].key < id) {
            lo += step;
            step <<= 1;
        }
        const size_t hi = std::min(lo + step, n);
        j = static_cast<size_t>(std::lower_bound(s + lo + 1, s + hi, id,
                                                 [](const KeyPos& e, int k) { return e.key < k; }) -
                                s);
        cursor = j;
        return j < n && s[j].key == id ? s[j].pos : -1;
    }

    static size_t capacity_for(size_t n) {
        size_t want = 16;
        while (want < n * 2) want <<= 1;
        return want;
    }

    size_t slot_of(int id) const {
        // Fibonacci hashing spreads consecutive ids, which partitioned graphs are full of.
        uint64_t h = static_cast<uint64_t>(static_cast<uint32_t>(id)) * 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(h >> 32) & mask_;
    }

    // Leaves the offset form for the table, keeping every mapping made so far.
    void to_table() {
        const size_t n = count_;
        dense_ = false;
        count_ = 0;
        slots_.clear();
        rehash(capacity_for(n + 1 > reserved_ ? n + 1 : reserved_));
        for (size_t i = 0; i < n; i++)
            insert(static_cast<int>(base_ + static_cast<int64_t>(i)), static_cast<int>(i));
    }

    int insert(int id, int pos) {
        if ((count_ + 1) * 2 > slots_.size()) rehash(slots_.empty() ? 16 : slots_.size() * 2);
        size_t i = slot_of(id);
        while (slots_[i].pos >= 0) {
            if (slots_[i].id == id) {
                const int earlier = slots_[i].pos;
                slots_[i].pos = pos;
                return earlier;
            }
            i = (i + 1) & mask_;
        }
        slots_[i] = {id, pos};
        count_++;
        return -1;
    }

    void rehash(size_t capacity) {
        if (capacity <= slots_.size()) return;
        std::vector<Slot> old;
        old.swap(slots_);
        slots_.assign(capacity, Slot{0, -1});
        mask_ = capacity - 1;
        count_ = 0;
        for (const Slot& s : old)
            if (s.pos >= 0) insert(s.id, s.pos);
    }
};
