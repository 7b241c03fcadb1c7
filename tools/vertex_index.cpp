// Finding the distinct ids and renumbering the endpoints. Ids of real datasets are nearly
// dense, so the usual path is one lookup table over the id range (two linear passes); ids
// spread far wider than the edge count fall back to a radix sort of the endpoints and an
// open-addressing hash table from id to index, whose memory follows the vertex count
// rather than the id range.
#include "tools/vertex_index.h"

#include <algorithm>
#include <cstdint>

namespace tools {
namespace {

// Ids as unsigned keys that sort in the same order.
uint32_t key(int32_t id) { return static_cast<uint32_t>(id) ^ 0x80000000u; }
int32_t id_of(uint32_t k) { return static_cast<int32_t>(k ^ 0x80000000u); }

// LSD radix sort in three 11-bit passes.
void radix_sort(std::vector<uint32_t>* keys) {
    std::vector<uint32_t> tmp(keys->size());
    std::vector<uint32_t>* from = keys;
    std::vector<uint32_t>* to = &tmp;
    for (int shift = 0; shift < 33; shift += 11) {
        size_t count[2049] = {};
        for (uint32_t k : *from) ++count[((k >> shift) & 2047) + 1];
        for (int i = 0; i < 2048; ++i) count[i + 1] += count[i];
        for (uint32_t k : *from) (*to)[count[(k >> shift) & 2047]++] = k;
        std::swap(from, to);
    }
    if (from != keys) keys->swap(*from);
}

// Offset of id above lo, computed unsigned since the difference can exceed INT32_MAX.
uint32_t offset(int32_t id, int32_t lo) {
    return static_cast<uint32_t>(id) - static_cast<uint32_t>(lo);
}

void index_by_table(const RawEdges& raw, int32_t lo, uint64_t range, Graph* g) {
    std::vector<uint32_t> slot(range, 0);
    for (int32_t id : raw.src) slot[offset(id, lo)] = 1;
    for (int32_t id : raw.dst) slot[offset(id, lo)] = 1;
    uint32_t next = 0;
    for (uint64_t r = 0; r < range; ++r) {
        if (slot[r] == 0) continue;
        g->ids.push_back(static_cast<int32_t>(static_cast<int64_t>(lo) + static_cast<int64_t>(r)));
        slot[r] = next++;
    }
    const size_t m = raw.src.size();
    g->src.resize(m);
    g->dst.resize(m);
    for (size_t e = 0; e < m; ++e) {
        g->src[e] = slot[offset(raw.src[e], lo)];
        g->dst[e] = slot[offset(raw.dst[e], lo)];
    }
}

void index_by_sort(const RawEdges& raw, Graph* g) {
    std::vector<uint32_t> keys;
    keys.reserve(raw.src.size() * 2);
    for (int32_t id : raw.src) keys.push_back(key(id));
    for (int32_t id : raw.dst) keys.push_back(key(id));
    radix_sort(&keys);
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    g->ids.reserve(keys.size());
    for (uint32_t k : keys) g->ids.push_back(id_of(k));
    // Slots hold key << 32 | index + 1, 0 when free; the table is at most half full.
    int bits = 1;
    while ((size_t{1} << bits) < keys.size() * 2) ++bits;
    const uint64_t mask = (uint64_t{1} << bits) - 1;
    std::vector<uint64_t> table(mask + 1, 0);
    auto home = [&](uint32_t k) { return (k * 0x9e3779b97f4a7c15ull) >> (64 - bits); };
    for (size_t i = 0; i < keys.size(); ++i) {
        uint64_t s = home(keys[i]);
        while (table[s] != 0) s = (s + 1) & mask;
        table[s] = uint64_t{keys[i]} << 32 | (i + 1);
    }
    auto index = [&](int32_t id) {
        const uint32_t k = key(id);
        uint64_t s = home(k);
        while (table[s] >> 32 != k) s = (s + 1) & mask;  // every endpoint is in the table
        return static_cast<uint32_t>(table[s] - 1);
    };
    const size_t m = raw.src.size();
    g->src.resize(m);
    g->dst.resize(m);
    for (size_t e = 0; e < m; ++e) {
        g->src[e] = index(raw.src[e]);
        g->dst[e] = index(raw.dst[e]);
    }
}

}  // namespace

Graph index_vertices(RawEdges raw) {
    Graph g;
    if (raw.src.empty()) return g;
    auto [slo, shi] = std::minmax_element(raw.src.begin(), raw.src.end());
    auto [dlo, dhi] = std::minmax_element(raw.dst.begin(), raw.dst.end());
    const int32_t lo = std::min(*slo, *dlo);
    const int32_t hi = std::max(*shi, *dhi);
    const uint64_t range = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo) + 1;
    // The table costs 4 bytes per id in the range; allow it up to about what the sort needs.
    if (range <= 4 * raw.src.size() + 65536) {
        index_by_table(raw, lo, range, &g);
    } else {
        index_by_sort(raw, &g);
    }
    return g;
}

}  // namespace tools
