// Counting sort into compressed sparse rows: count out-degrees, prefix-sum them into row
// offsets, then drop every edge into the next free slot of its row in input order.
#include "tools/csr.h"

namespace tools {

Csr build_csr(const Graph& g) {
    const size_t n = g.ids.size();
    const size_t m = g.src.size();
    Csr csr;
    csr.offsets.assign(n + 1, 0);
    for (uint32_t s : g.src) ++csr.offsets[s + 1];
    for (size_t v = 0; v < n; ++v) csr.offsets[v + 1] += csr.offsets[v];
    csr.targets.resize(m);
    std::vector<uint64_t> next(csr.offsets.begin(), csr.offsets.end() - 1);
    for (size_t e = 0; e < m; ++e) csr.targets[next[g.src[e]]++] = g.dst[e];
    return csr;
}

}  // namespace tools
