// Where each vertex goes: its worker (whose part file holds its line) and its block. A
// block is a run of consecutive lines in one file, because the engine forms blocks from
// runs of equal block ids; block ids are numbered globally so no two runs share one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tools {

enum class PartitionScheme {
    kRange,  // vertices by ascending id cut into K contiguous ranges of near-equal size
    kHash,   // worker = id mod K (non-negative), each worker's vertices by ascending id
};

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
