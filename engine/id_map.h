// Maps a target id to the local position of its vertex or block. Delivery looks up every
// received message here, so it is a flat open-addressing table (linear probing, load at
// most one half) rather than a node-based map: one cache line per lookup in the common case.
#pragma once

#include <cstdint>
#include <vector>

class IdMap {
public:
    // Later positions win for an id that is put twice.
    void put(int id, int pos) {
        if ((count_ + 1) * 2 > slots_.size()) grow();
        size_t i = slot_of(id);
        while (slots_[i].pos >= 0) {
            if (slots_[i].id == id) {
                slots_[i].pos = pos;
                return;
            }
            i = (i + 1) & mask_;
        }
        slots_[i] = {id, pos};
        count_++;
    }

    // The position of id, or -1.
    int find(int id) const {
        if (count_ == 0) return -1;
        size_t i = slot_of(id);
        while (slots_[i].pos >= 0) {
            if (slots_[i].id == id) return slots_[i].pos;
            i = (i + 1) & mask_;
        }
        return -1;
    }

    size_t size() const { return count_; }

    void reserve(size_t n) {
        size_t want = 16;
        while (want < n * 2) want <<= 1;
        if (want > slots_.size()) rehash(want);
    }

private:
    struct Slot {
        int id;
        int pos;  // -1 marks an empty slot; positions are never negative
    };
    std::vector<Slot> slots_;
    size_t mask_ = 0;
    size_t count_ = 0;

    size_t slot_of(int id) const {
        // Fibonacci hashing spreads consecutive ids, which partitioned graphs are full of.
        uint64_t h = static_cast<uint64_t>(static_cast<uint32_t>(id)) * 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(h >> 32) & mask_;
    }

    void grow() { rehash(slots_.empty() ? 16 : slots_.size() * 2); }

    void rehash(size_t capacity) {
        std::vector<Slot> old;
        old.swap(slots_);
        slots_.assign(capacity, Slot{0, -1});
        mask_ = capacity - 1;
        count_ = 0;
        for (const Slot& s : old)
            if (s.pos >= 0) put(s.id, s.pos);
    }
};
