// Fisher-Yates over the dense indices, then one pass over the edge endpoints; the id array
// itself stays ascending, since a permutation of the indices keeps the same set of ids.
#include "tools/permute.h"

#include <numeric>
#include <utility>
#include <vector>

#include "tools/random.h"

namespace tools {

void permute_vertices(Graph* g, uint64_t seed) {
    const size_t n = g->ids.size();
    std::vector<uint32_t> perm(n);
    std::iota(perm.begin(), perm.end(), 0u);
    // A stream of its own, so the permutation does not repeat the generator's first draws.
    Xoshiro256 rng(seed ^ 0x6a09e667f3bcc909ull);
    for (size_t i = n; i > 1; --i) {
        const uint32_t j = rng.below(static_cast<uint32_t>(i));
        std::swap(perm[i - 1], perm[j]);
    }
    for (uint32_t& s : g->src) s = perm[s];
    for (uint32_t& d : g->dst) d = perm[d];
}

}  // namespace tools
