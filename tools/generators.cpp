// The two generators. R-MAT draws one 32-bit number per level of the recursion (two levels
// per 64-bit draw) and compares it with fixed-point thresholds, so a 20-level edge costs
// ten generator steps and no floating point.
#include "tools/generators.h"

#include <numeric>

#include "tools/random.h"

namespace tools {
namespace {

Graph with_vertices(int32_t n, uint64_t m) {
    Graph g;
    g.ids.resize(static_cast<size_t>(n));
    std::iota(g.ids.begin(), g.ids.end(), 0);
    g.src.resize(m);
    g.dst.resize(m);
    return g;
}

// Quadrant probabilities as cumulative thresholds over 2^32: a, a + b, a + b + c.
constexpr uint32_t kA = static_cast<uint32_t>(0.57 * 4294967296.0);
constexpr uint32_t kAB = static_cast<uint32_t>(0.76 * 4294967296.0);
constexpr uint32_t kABC = static_cast<uint32_t>(0.95 * 4294967296.0);

// Hands out 32-bit halves of 64-bit draws.
class Halves {
public:
    explicit Halves(Xoshiro256* rng) : rng_(rng) {}
    uint32_t next() {
        if (have_high_) {
            have_high_ = false;
            return static_cast<uint32_t>(word_ >> 32);
        }
        word_ = rng_->next();
        have_high_ = true;
        return static_cast<uint32_t>(word_);
    }

private:
    Xoshiro256* rng_;
    uint64_t word_ = 0;
    bool have_high_ = false;
};

// Edges are drawn in runs of 65536 with progress reported between runs, so the drawing
// loop itself checks nothing; a graph smaller than one run is never reported.
constexpr uint64_t kRun = uint64_t{1} << 16;

uint64_t run_end(uint64_t start, uint64_t m) { return m - start < kRun ? m : start + kRun; }

void report(Progress* progress, uint64_t start) {
    if (start != 0 && progress != nullptr) progress->update(start, start);
}

}  // namespace

Graph generate_uniform(int32_t n, uint64_t m, uint64_t seed, Progress* progress) {
    Graph g = with_vertices(n, m);
    Xoshiro256 rng(seed);
    const uint32_t bound = static_cast<uint32_t>(n);
    if (progress != nullptr) progress->begin("generating", "edges", m);
    for (uint64_t start = 0; start < m; start += kRun) {
        report(progress, start);
        for (uint64_t e = start, stop = run_end(start, m); e < stop; ++e) {
            g.src[e] = rng.below(bound);
            g.dst[e] = rng.below(bound);
        }
    }
    if (progress != nullptr) progress->end(m, m);
    return g;
}

Graph generate_rmat(int32_t n, uint64_t m, uint64_t seed, Progress* progress) {
    Graph g = with_vertices(n, m);
    int scale = 0;
    while ((uint64_t{1} << scale) < static_cast<uint64_t>(n)) ++scale;
    Xoshiro256 rng(seed);
    Halves draw(&rng);
    const uint32_t limit = static_cast<uint32_t>(n);
    if (progress != nullptr) progress->begin("generating", "edges", m);
    for (uint64_t start = 0; start < m; start += kRun) {
        report(progress, start);
        for (uint64_t e = start, stop = run_end(start, m); e < stop; ++e) {
            uint32_t src, dst;
            do {
                src = 0;
                dst = 0;
                for (int level = 0; level < scale; ++level) {
                    const uint32_t r = draw.next();
                    // a: (0, 0), b: (0, 1), c: (1, 0), d: (1, 1) as (source bit, destination
                    // bit).
                    const uint32_t src_bit = r >= kAB;
                    const uint32_t dst_bit = (r >= kA && r < kAB) || r >= kABC;
                    src = (src << 1) | src_bit;
                    dst = (dst << 1) | dst_bit;
                }
            } while (src >= limit || dst >= limit);
            g.src[e] = src;
            g.dst[e] = dst;
        }
    }
    if (progress != nullptr) progress->end(m, m);
    return g;
}

}  // namespace tools
