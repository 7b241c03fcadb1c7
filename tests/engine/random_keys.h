// Reproducible target ids for the out-list tests: n keys drawn evenly from [lo, hi].
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline std::vector<int> pseudo_random(size_t n, uint64_t seed, int64_t lo, int64_t hi) {
    std::vector<int> v(n);
    uint64_t x = seed;
    for (int& k : v) {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        k = static_cast<int>(lo +
                             static_cast<int64_t>((x >> 17) % static_cast<uint64_t>(hi - lo + 1)));
    }
    return v;
}
