// Worker assignment and block numbering. The hash and modulo schemes group vertices by worker with
// a stable counting sort, so within a file they still ascend by id like in the range scheme.
#include "tools/placement.h"

#include <numeric>

namespace tools {
namespace {

void place_by_range(size_t n, Placement* p) {
    const size_t k = static_cast<size_t>(p->workers);
    const size_t base = n / k;
    const size_t extra = n % k;  // the first `extra` workers take one vertex more
    p->order.resize(n);
    std::iota(p->order.begin(), p->order.end(), 0u);
    for (size_t w = 0; w < k; ++w) p->file_begin[w + 1] = p->file_begin[w] + base + (w < extra);
    for (size_t w = 0; w < k; ++w) {
        for (uint64_t i = p->file_begin[w]; i < p->file_begin[w + 1]; ++i) {
            p->worker[i] = static_cast<int32_t>(w);
        }
    }
}

template <class WorkerOf>
void place_by_function(const std::vector<int32_t>& ids, WorkerOf worker_of, Placement* p) {
    const size_t n = ids.size();
    const int64_t k = p->workers;
    for (size_t v = 0; v < n; ++v) p->worker[v] = worker_of(ids[v], p->workers);
    for (size_t v = 0; v < n; ++v) ++p->file_begin[p->worker[v] + 1];
    for (int64_t w = 0; w < k; ++w) p->file_begin[w + 1] += p->file_begin[w];
    std::vector<uint64_t> next(p->file_begin.begin(), p->file_begin.end() - 1);
    p->order.resize(n);
    for (size_t v = 0; v < n; ++v) p->order[next[p->worker[v]]++] = static_cast<uint32_t>(v);
}

}  // namespace

Placement place_vertices(const std::vector<int32_t>& ids, int32_t workers, int32_t block_size,
                         PartitionScheme scheme) {
    Placement p;
    p.workers = workers;
    p.worker.resize(ids.size());
    p.block.resize(ids.size());
    p.file_begin.assign(static_cast<size_t>(workers) + 1, 0);
    if (scheme == PartitionScheme::kRange) {
        place_by_range(ids.size(), &p);
    } else if (scheme == PartitionScheme::kHash) {
        place_by_function(ids, hash_worker, &p);
    } else {
        place_by_function(ids, modulo_worker, &p);
    }
    // Blocks: runs of block_size lines within each file, numbered on across the files.
    int64_t next_block = 0;
    for (int32_t w = 0; w < workers; ++w) {
        const uint64_t begin = p.file_begin[w];
        const uint64_t end = p.file_begin[w + 1];
        for (uint64_t i = begin; i < end; ++i) {
            p.block[p.order[i]] = static_cast<int32_t>(next_block + (i - begin) / block_size);
        }
        next_block += static_cast<int64_t>((end - begin + block_size - 1) / block_size);
    }
    p.blocks = static_cast<int32_t>(next_block);
    return p;
}

}  // namespace tools
