// Numbers the targets that a worker's items message every superstep (PageRank's out-edges),
// so that posting can fold into one slot per target without looking the target up. Slots
// are grouped by destination worker and, within a worker, ordered by ascending target id,
// so reading a worker's slots in order gives its out list already sorted. The distinct ids
// of a destination are found with a bitmap over their id range when that range is not
// much wider than the number of targets (the usual case), otherwise by a sort.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

struct TargetPlan {
    std::vector<int> ids;            // slot g's target id
    std::vector<int> worker;         // slot g's destination worker
    std::vector<size_t> dest_begin;  // worker w's slots: dest_begin[w] .. dest_begin[w + 1]
};

namespace target_plan_detail {

// One destination's targets while the plan is built.
struct Dest {
    int64_t lo = INT64_MAX;
    int64_t hi = INT64_MIN;
    size_t count = 0;
    bool dense = false;
    std::vector<uint64_t> bits;   // dense: bit (id - lo) set for each target
    std::vector<uint32_t> rank;   // dense: set bits in the words before word i
    std::vector<int> sorted_ids;  // sparse: the distinct ids, ascending
};

// Set bits of w, inline: without -mpopcnt the builtin is a library call per edge.
inline int bit_count(uint64_t w) {
    w = w - ((w >> 1) & 0x5555555555555555ull);
    w = (w & 0x3333333333333333ull) + ((w >> 2) & 0x3333333333333333ull);
    w = (w + (w >> 4)) & 0x0f0f0f0f0f0f0f0full;
    return static_cast<int>((w * 0x0101010101010101ull) >> 56);
}

}  // namespace target_plan_detail

// for_each(visit) must call visit(id, wid) once for every posting target, in the same
// order each time it is called (it is called three times). On return handles[i] is the
// slot of the i-th target, or -1 when its worker lies outside 0 .. num_workers - 1.
template <class ForEach>
void build_target_plan(int num_workers, ForEach for_each, TargetPlan& plan,
                       std::vector<int>& handles) {
    using target_plan_detail::bit_count;
    using target_plan_detail::Dest;
    std::vector<Dest> dest(static_cast<size_t>(num_workers));
    auto valid = [num_workers](int wid) {
        return static_cast<unsigned>(wid) < static_cast<unsigned>(num_workers);
    };
    size_t total = 0;
    for_each([&](int id, int wid) {
        total++;
        if (!valid(wid)) return;
        Dest& d = dest[wid];
        d.count++;
        d.lo = std::min<int64_t>(d.lo, id);
        d.hi = std::max<int64_t>(d.hi, id);
    });
    for (Dest& d : dest) {
        if (d.count == 0) continue;
        const uint64_t span = static_cast<uint64_t>(d.hi - d.lo) + 1;
        // A bitmap costs span / 8 bytes: worth it while that stays near the targets' own size.
        d.dense = span <= 64 * static_cast<uint64_t>(d.count) + (1u << 20);
        if (d.dense)
            d.bits.assign((span + 63) / 64, 0);
        else
            d.sorted_ids.reserve(d.count);
    }
    for_each([&](int id, int wid) {
        if (!valid(wid)) return;
        Dest& d = dest[wid];
        if (d.dense) {
            const uint64_t off = static_cast<uint64_t>(id - d.lo);
            d.bits[off >> 6] |= uint64_t{1} << (off & 63);
        } else {
            d.sorted_ids.push_back(id);
        }
    });

    plan.ids.clear();
    plan.worker.clear();
    plan.dest_begin.assign(static_cast<size_t>(num_workers) + 1, 0);
    for (int w = 0; w < num_workers; w++) {
        Dest& d = dest[w];
        plan.dest_begin[w] = plan.ids.size();
        if (d.dense) {
            d.rank.resize(d.bits.size());
            uint32_t seen = 0;
            for (size_t i = 0; i < d.bits.size(); i++) {
                d.rank[i] = seen;
                for (uint64_t word = d.bits[i]; word != 0; word &= word - 1) {
                    const uint64_t off = i * 64 + static_cast<uint64_t>(__builtin_ctzll(word));
                    plan.ids.push_back(static_cast<int>(d.lo + static_cast<int64_t>(off)));
                    seen++;
                }
            }
        } else {
            std::sort(d.sorted_ids.begin(), d.sorted_ids.end());
            d.sorted_ids.erase(std::unique(d.sorted_ids.begin(), d.sorted_ids.end()),
                               d.sorted_ids.end());
            plan.ids.insert(plan.ids.end(), d.sorted_ids.begin(), d.sorted_ids.end());
        }
        plan.worker.resize(plan.ids.size(), w);
    }
    plan.dest_begin[num_workers] = plan.ids.size();

    handles.resize(total);
    size_t i = 0;
    for_each([&](int id, int wid) {
        int& h = handles[i++];
        if (!valid(wid)) {
            h = -1;
            return;
        }
        const Dest& d = dest[wid];
        size_t r;
        if (d.dense) {
            const uint64_t off = static_cast<uint64_t>(id - d.lo);
            const uint64_t below = d.bits[off >> 6] & ((uint64_t{1} << (off & 63)) - 1);
            r = d.rank[off >> 6] + static_cast<size_t>(bit_count(below));
        } else {
            r = static_cast<size_t>(std::lower_bound(d.sorted_ids.begin(), d.sorted_ids.end(), id) -
                                    d.sorted_ids.begin());
        }
        h = static_cast<int>(plan.dest_begin[wid] + r);
    });
}
