// Sorts an out list by target id before combining. An out list can hold millions of
// messages per superstep, so this is an LSD radix sort over the 32-bit key (three 11-bit
// digits, a digit that all keys share is skipped). It is stable: messages to one target
// stay in posting order, so the combiner folds them in a reproducible order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

template <class Entry>
void sort_by_key(std::vector<Entry>& list, std::vector<Entry>& scratch) {
    const size_t n = list.size();
    if (n < 2) return;
    if (n < 256) {
        std::stable_sort(list.begin(), list.end(),
                         [](const Entry& a, const Entry& b) { return a.key < b.key; });
        return;
    }
    constexpr int kBits = 11;
    constexpr uint32_t kMask = (1u << kBits) - 1;
    constexpr int kPasses = 3;
    // Flipping the sign bit makes unsigned order equal signed order.
    auto digit = [](const Entry& e, int pass) {
        return ((static_cast<uint32_t>(e.key) ^ 0x80000000u) >> (pass * kBits)) & kMask;
    };
    static thread_local std::vector<size_t> counts;
    counts.assign(kPasses << kBits, 0);
    for (const Entry& e : list)
        for (int p = 0; p < kPasses; p++) counts[(p << kBits) + digit(e, p)]++;

    if (scratch.size() < n) scratch.resize(n);
    Entry* src = list.data();
    Entry* dst = scratch.data();
    bool in_scratch = false;
    for (int p = 0; p < kPasses; p++) {
        size_t* c = counts.data() + (p << kBits);
        if (c[digit(src[0], p)] == n) continue;
        size_t sum = 0;
        for (uint32_t d = 0; d <= kMask; d++) {
            size_t k = c[d];
            c[d] = sum;
            sum += k;
        }
        for (size_t i = 0; i < n; i++) dst[c[digit(src[i], p)]++] = src[i];
        std::swap(src, dst);
        in_scratch = !in_scratch;
    }
    if (in_scratch) {
        // The sorted messages are in the scratch storage: trade storages, keeping both.
        scratch.resize(n);
        list.swap(scratch);
    }
}
