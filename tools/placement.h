// Where each vertex goes: its worker (whose part file holds its line) and its block. A
// block is a run of consecutive lines in one file, because the engine forms blocks from
// runs of equal block ids; block ids are numbered globally so no two runs share one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tools {

enum class PartitionScheme {
    kRange,   // vertices by ascending id cut into K contiguous ranges of near-equal size
    kHash,    // worker = hash_worker(id, K), each worker's vertices by ascending id
    kModulo,  // worker = id mod K (non-negative), each worker's vertices by ascending id
};

// The modulo scheme's worker of a vertex; balanced only when the ids are scattered.
inline int32_t modulo_worker(int32_t id, int32_t workers) {
    const int32_t r = id % workers;
    return r < 0 ? r + workers : r;
}

// The hash scheme's worker of a vertex. The id's bits are mixed first: generated graphs
// (R-MAT above all) put most edges on ids with particular low bits, so id mod K would be
// as unbalanced as the range scheme.
inline int32_t hash_worker(int32_t id, int32_t workers) {
    uint64_t x = static_cast<uint32_t>(id);
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ull;
    x ^= x >> 33;
    return static_cast<int32_t>(x % static_cast<uint64_t>(workers));
}

struct Placement {
    int32_t workers = 0;
    int32_t blocks = 0;
    std::vector<int32_t> worker;  // by vertex index
    std::vector<int32_t> block;   // by vertex index
    // Vertex indices in line order: worker w's file holds order[file_begin[w] ..
    // file_begin[w+1]).
    std::vector<uint32_t> order;
    std::vector<uint64_t> file_begin;
};

// Places the vertices of ids (ascending) on workers >= 1 workers in blocks of block_size
// >= 1 consecutive lines; the last block of a file may be shorter.
Placement place_vertices(const std::vector<int32_t>& ids, int32_t workers, int32_t block_size,
                         PartitionScheme scheme);

}  // namespace tools
