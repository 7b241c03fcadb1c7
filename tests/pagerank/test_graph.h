// Graphs for the PageRank tests: seeded generation, partitioning into K workers and the
// input part-file text. Built here rather than by tools/ so that a fault in the tools
// cannot hide the same fault in the job. A graph is made once and can be partitioned for
// any worker count, so runs with different counts see exactly the same vertices and edges.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace prtest {

// splitmix64: a fixed generator, so a seed names the same graph on every machine and rank.
class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, n).
    int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
    // Uniform in [0, 1).
    double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    bool chance(double p) { return unit() < p; }
    template <class T>
    void shuffle(std::vector<T>& v) {
        for (size_t i = v.size(); i > 1; i--) std::swap(v[i - 1], v[below(static_cast<int>(i))]);
    }

private:
    uint64_t state_;
};

struct GraphShape {
    int vertices = 100;
    int max_out_degree = 6;        // a vertex with edges has 1 .. max_out_degree of them
    double dangling = 0.15;        // share of vertices without out-edges
    double self_loops = 0.05;      // share of vertices that also point at themselves
    double duplicates = 0.10;      // chance that an edge is listed twice
    double missing_targets = 0.0;  // chance that an edge points at an id nobody holds
    bool skewed = false;           // targets drawn towards a few hubs, as in web graphs
    bool vary_spacing = true;      // extra spaces where the line format allows them
    uint64_t seed = 1;
};

// The shape the tests vary; the rest keeps its defaults.
inline GraphShape shape(int vertices, bool skewed, double missing, uint64_t seed) {
    GraphShape s;
    s.vertices = vertices;
    s.skewed = skewed;
    s.missing_targets = missing;
    s.seed = seed;
    return s;
}

// Target index `vertices + k` stands for the k-th missing id.
struct Graph {
    std::vector<int> ids;
    std::vector<double> factor_a, factor_b;
    std::vector<int> factor_n;
    std::vector<std::vector<int>> out;
    std::vector<int> missing_ids;
    int vertex_count() const { return static_cast<int>(ids.size()); }
};

inline Graph make_graph(const GraphShape& shape) {
    Rng rng(shape.seed);
    Graph g;
    const int n = shape.vertices;
    // Distinct ids with gaps, negative ones included, in no particular order.
    int id = -2 * n;
    for (int i = 0; i < n; i++) {
        id += 1 + rng.below(4);
        g.ids.push_back(id);
    }
    rng.shuffle(g.ids);
    // Unequal initial ranks, all exact in binary, so that normalising matters.
    const double as[] = {0.25, 0.5, 1.0, 1.5, 2.0, 3.0};
    const double bs[] = {0.5, 1.0, 4.0};
    for (int i = 0; i < n; i++) {
        g.factor_a.push_back(as[rng.below(6)]);
        g.factor_b.push_back(bs[rng.below(3)]);
        g.factor_n.push_back(1 + rng.below(5));
    }
    g.out.resize(n);
    for (int i = 0; i < n; i++) {
        if (rng.chance(shape.dangling)) continue;
        const int degree = 1 + rng.below(shape.max_out_degree);
        for (int k = 0; k < degree; k++) {
            int target;
            if (rng.chance(shape.missing_targets)) {
                target = n + static_cast<int>(g.missing_ids.size());
                g.missing_ids.push_back(id + 1000 + static_cast<int>(g.missing_ids.size()));
            } else if (shape.skewed) {
                const double u = rng.unit();
                target = static_cast<int>(n * u * u * u);
            } else {
                target = rng.below(n);
            }
            g.out[i].push_back(target);
            if (rng.chance(shape.duplicates)) g.out[i].push_back(target);
        }
        if (rng.chance(shape.self_loops)) g.out[i].push_back(i);
        rng.shuffle(g.out[i]);
    }
    return g;
}

struct OutEdge {
    int vid, bid, wid;
};

struct PartVertex {
    int id, bid, wid;
    double factor_a, factor_b;
    int factor_n;
    std::vector<OutEdge> edges;
};

// parts[w] holds the vertices of worker w in file order.
struct PartitionedGraph {
    std::vector<std::vector<PartVertex>> parts;
    bool every_target_exists = true;
    int workers() const { return static_cast<int>(parts.size()); }
    int vertex_count() const {
        int n = 0;
        for (const auto& p : parts) n += static_cast<int>(p.size());
        return n;
    }
    // Blocks as the engine forms them: maximal runs of equal block ids in file order.
    int block_count() const {
        int b = 0;
        for (const auto& p : parts)
            for (size_t i = 0; i < p.size(); i++)
                if (i == 0 || p[i].bid != p[i - 1].bid) b++;
        return b;
    }
};

// Spreads the vertices over `workers` in a seeded order (balanced, not by id), cuts each
// worker's sequence into blocks, and makes every worker's last block reuse the block id
// of its first, so a block id also recurs after another one.
inline PartitionedGraph partition(const Graph& g, int workers, uint64_t seed,
                                  int max_block_size = 8) {
    Rng rng(seed);
    const int n = g.vertex_count();
    std::vector<int> order(n);
    for (int i = 0; i < n; i++) order[i] = i;
    rng.shuffle(order);
    std::vector<int> wid(n), bid(n);
    std::vector<std::vector<int>> members(workers);
    for (int k = 0; k < n; k++) {
        const int w = static_cast<int>(static_cast<long long>(k) * workers / n);
        wid[order[k]] = w;
        members[w].push_back(order[k]);
    }
    int next_bid = 100 * workers;
    for (int w = 0; w < workers; w++) {
        const std::vector<int>& m = members[w];
        int first_bid = next_bid, blocks = 0;
        for (size_t i = 0; i < m.size();) {
            size_t len = 1 + rng.below(max_block_size);
            len = std::min(len, m.size() - i);
            const bool last = i + len == m.size();
            const int b = (last && blocks >= 2) ? first_bid : next_bid++;
            for (size_t j = i; j < i + len; j++) bid[m[j]] = b;
            blocks++;
            i += len;
        }
    }
    PartitionedGraph pg;
    pg.parts.resize(workers);
    for (int w = 0; w < workers; w++) {
        for (int i : members[w]) {
            PartVertex v{g.ids[i], bid[i], wid[i], g.factor_a[i], g.factor_b[i], g.factor_n[i], {}};
            for (int t : g.out[i]) {
                if (t < n) {
                    v.edges.push_back({g.ids[t], bid[t], wid[t]});
                } else {
                    const int k = t - n;
                    v.edges.push_back({g.missing_ids[k], -1, k % workers});
                    pg.every_target_exists = false;
                }
            }
            pg.parts[w].push_back(std::move(v));
        }
    }
    return pg;
}

// Keeps only the first edge from each worker to each target, so that combining never adds
// two shares and every in-box holds one message per sending worker in worker order: the
// ranks are then fixed to the last bit.
inline void keep_one_edge_per_worker_and_target(PartitionedGraph& pg) {
    for (auto& part : pg.parts) {
        std::vector<std::pair<int, int>> seen;  // sorted (target worker, target id)
        for (PartVertex& v : part) {
            std::vector<OutEdge> kept;
            for (const OutEdge& e : v.edges) {
                auto key = std::make_pair(e.wid, e.vid);
                auto it = std::lower_bound(seen.begin(), seen.end(), key);
                if (it != seen.end() && *it == key) continue;
                seen.insert(it, key);
                kept.push_back(e);
            }
            v.edges = std::move(kept);
        }
    }
}

// One input line. With `spaced`, extra spaces go where the format allows them: before the
// first field, between fields, around the worker id and at the end.
inline std::string vertex_line(const PartVertex& v, bool spaced) {
    char buf[128];
    std::string s;
    const char* sep = spaced ? "  " : " ";
    if (spaced) s += " ";
    std::snprintf(buf, sizeof buf, "%d%s%d%s%d%s\t%.17g%s%.17g%s%d", v.id, sep, v.bid, sep, v.wid,
                  spaced ? " " : "", v.factor_a, sep, v.factor_b, sep, v.factor_n);
    s += buf;
    for (const OutEdge& e : v.edges) {
        std::snprintf(buf, sizeof buf, "%s%d%s%d%s%d", sep, e.vid, sep, e.bid, sep, e.wid);
        s += buf;
    }
    if (spaced) s += "  ";
    s += '\n';
    return s;
}

inline std::string part_text(const PartitionedGraph& pg, int w, bool vary_spacing,
                             uint64_t seed = 7) {
    Rng rng(seed + static_cast<uint64_t>(w));
    std::string text;
    for (const PartVertex& v : pg.parts[w]) text += vertex_line(v, vary_spacing && rng.chance(0.3));
    return text;
}

}  // namespace prtest
