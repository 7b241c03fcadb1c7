// The id map behind delivery: the offset form for contiguous ids in position order, and
// the switch to the table form (keeping every earlier mapping) as soon as that breaks.
#include "engine/id_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <random>
#include <vector>

namespace {

struct IdMapCase {
    const char* name;
    std::vector<int> ids;  // put at positions 0, 1, 2, ...
};

class IdMapCases : public testing::TestWithParam<IdMapCase> {};

// Runs once per case against a std::map that serves as the model. For ids 7, 3, 7 the puts must
// return -1, -1 and 0, after which 7 is found at 2 and 3 at 1.
TEST_P(IdMapCases, FindsTheLastPositionOfEveryIdAndNothingElse) {
    const IdMapCase& c = GetParam();
    IdMap map;
    map.reserve(c.ids.size());
    std::map<int, int> expected;
    for (size_t i = 0; i < c.ids.size(); i++) {
        // Looked up before the model is overwritten below, otherwise put would be compared with
        // the new position instead of the earlier one.
        auto earlier = expected.find(c.ids[i]);
        EXPECT_EQ(map.put(c.ids[i], static_cast<int>(i)),
                  earlier == expected.end() ? -1 : earlier->second)
            << "put reports the earlier position of id " << c.ids[i];
        expected[c.ids[i]] = static_cast<int>(i);
    }
    for (const auto& [id, pos] : expected) EXPECT_EQ(map.find(id), pos) << "id " << id;
    // Ids the case does hold are skipped, so each remaining probe must miss, including those at
    // both ends of int.
    for (int probe : {INT_MIN, -1000, -2, -1, 0, 1, 2, 3, 7, 999, 1000, 100000, INT_MAX})
        if (expected.count(probe) == 0) {
            EXPECT_EQ(map.find(probe), -1) << "id " << probe;
        }
}

// After indexing in id order, find and delivery's walk must still give every id's last
// position and nothing else, for lists that ascend (with ids the map lacks and long
// gaps), for lists that do not, and after more puts.
TEST_P(IdMapCases, IndexedLookupsGiveTheLastPosition) {
    const IdMapCase& c = GetParam();
    IdMap map;
    std::map<int, int> expected;
    for (size_t i = 0; i < c.ids.size(); i++) {
        map.put(c.ids[i], static_cast<int>(i));
        expected[c.ids[i]] = static_cast<int>(i);
    }
    map.index_in_id_order();
    auto truth = [&expected](int id) {
        auto it = expected.find(id);
        return it == expected.end() ? -1 : it->second;
    };
    std::vector<int> ascending(c.ids.begin(), c.ids.end());
    // A probe may also be an id of the case, so a run can ask for the same id twice in a row.
    for (int probe : {INT_MIN, -1000, -1, 0, 1, 999, 100000, INT_MAX}) ascending.push_back(probe);
    std::sort(ascending.begin(), ascending.end());
    std::vector<int> descending(ascending.rbegin(), ascending.rend());
    std::vector<int> step_back = ascending;
    // Swaps the second smallest and second largest entries. For the case with only id 7 the run
    // becomes INT_MIN, 100000, -1, 0, 1, 7, 999, -1000, INT_MAX, so it jumps ahead and then steps
    // back twice.
    if (step_back.size() > 4) std::swap(step_back[1], step_back[step_back.size() - 2]);
    for (const std::vector<int>* run : {&ascending, &descending, &step_back}) {
        // Each run starts from a fresh cursor and hands the same one to every find_ascending call;
        // the find calls in between do not receive it.
        size_t cursor = 0;
        for (int id : *run) {
            ASSERT_EQ(map.find_ascending(id, cursor), truth(id)) << "id " << id;
            ASSERT_EQ(map.find(id), truth(id)) << "id " << id;
        }
    }
    // No case contains this id, so the model stays right for the earlier ids without being
    // updated.
    map.put(123456789, 4242);  // drops the index: the table answers again
    size_t cursor = 0;
    EXPECT_EQ(map.find_ascending(123456789, cursor), 4242);
    // Calling back() on an empty vector is undefined, and one case has no ids.
    if (!c.ids.empty()) {
        EXPECT_EQ(map.find(c.ids.back()), truth(c.ids.back()));
    }
}

// Computes from + i only for i below n, so a range may end exactly at INT_MAX without overflow.
std::vector<int> range(int from, int n) {
    std::vector<int> v(n);
    for (int i = 0; i < n; i++) v[i] = from + i;
    return v;
}

// Takes v by value and returns the extended copy. Adding 12 to range(10, 5) gives 10, 11, 12, 13,
// 14, 12, which moves id 12 from position 2 to 5.
std::vector<int> with(std::vector<int> v, std::vector<int> tail) {
    v.insert(v.end(), tail.begin(), tail.end());
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    , IdMapCases,
    testing::Values(IdMapCase{"empty", {}}, IdMapCase{"one", {7}},
                    IdMapCase{"contiguous_from_zero", range(0, 1000)},
                    IdMapCase{"contiguous_negative", range(-500, 1000)},
                    IdMapCase{"ends_at_int_max", range(INT_MAX - 3, 4)},
                    IdMapCase{"starts_at_int_min", range(INT_MIN, 4)},
                    IdMapCase{"gap_after_a_run", with(range(0, 100), {250, 3000})},
                    IdMapCase{"repeat_after_a_run", with(range(10, 5), {12})},
                    IdMapCase{"block_ids_7_7_3_3_7_blocks", {7, 3, 7}},
                    IdMapCase{"descending", {5, 4, 3, 2, 1}},
                    IdMapCase{"every_eighth_id",
                              [] {
                                  std::vector<int> v;
                                  for (int i = 0; i < 3000; i++) v.push_back(3 + 8 * i);
                                  return v;
                              }()},
                    IdMapCase{"repeats_in_the_table", {5, 1, 9, 1, 5}},
                    IdMapCase{"scattered_and_many",
                              [] {
                                  std::vector<int> v;
                                  for (int i = 0; i < 5000; i++)
                                      v.push_back(i * 7919 % 100003 - 50000);
                                  return v;
                              }()}),
    [](const testing::TestParamInfo<IdMapCase>& info) { return std::string(info.param.name); });

// ---- The walk's long steps ----

// A combined list names only some of a worker's ids, so the walk steps over runs of entries,
// and past a few of them it gallops. Each stride walks every stride-th entry of a table-form
// map three times: by the entries' own ids, and by the absent ids just below and just above
// them; each walk ends at the last entry and then an id past it. Every answer must be the
// plain lookup's. The sparse set draws its gaps at random, from one entry to thousands.
struct StrideCase {
    const char* name;
    std::vector<size_t> gaps;  // entries from one lookup to the next, cycled
};

class GallopingWalk : public testing::TestWithParam<StrideCase> {};

TEST_P(GallopingWalk, AnswersAsThePlainLookup) {
    constexpr int kEntries = 5000;
    // Entry e holds id 3 * (e + 1), put in a scattered order so that the map takes the table
    // form; the ids on either side of every entry are absent.
    IdMap map;
    std::vector<int> position(kEntries);
    for (int i = 0; i < kEntries; i++) {
        const int e = i * 7919 % kEntries;
        map.put(3 * (e + 1), i);
        position[e] = i;
    }
    map.index_in_id_order();
    auto truth = [&position](int id) {
        const int e = id / 3 - 1;
        return id % 3 == 0 && e >= 0 && e < kEntries ? position[e] : -1;
    };
    const std::vector<size_t>& gaps = GetParam().gaps;
    for (int offset : {0, -1, 1}) {
        SCOPED_TRACE("ids offset by " + std::to_string(offset));
        std::vector<int> run;
        size_t e = 0;
        for (size_t k = 0; e < kEntries; e += gaps[k++ % gaps.size()])
            run.push_back(3 * (static_cast<int>(e) + 1) + offset);
        if (run.back() != 3 * kEntries + offset) run.push_back(3 * kEntries + offset);
        run.push_back(3 * kEntries + 2);  // past the last entry
        size_t cursor = 0;
        for (int id : run) {
            ASSERT_EQ(map.find(id), truth(id)) << "id " << id;
            ASSERT_EQ(map.find_ascending(id, cursor), truth(id)) << "id " << id;
        }
    }
}

std::vector<size_t> random_gaps() {
    std::mt19937 rng(19);
    std::vector<size_t> gaps;
    for (int i = 0; i < 200; i++) {
        const int bits = static_cast<int>(rng() % 12);  // gaps of 1 to about 4000 entries
        gaps.push_back(1 + rng() % (size_t{1} << bits));
    }
    return gaps;
}

INSTANTIATE_TEST_SUITE_P(
    , GallopingWalk,
    testing::Values(StrideCase{"stride_1", {1}}, StrideCase{"stride_2", {2}},
                    StrideCase{"stride_5", {5}}, StrideCase{"stride_6", {6}},
                    StrideCase{"stride_7", {7}}, StrideCase{"stride_9", {9}},
                    StrideCase{"stride_13", {13}}, StrideCase{"stride_64", {64}},
                    StrideCase{"stride_1000", {1000}}, StrideCase{"sparse_random", random_gaps()}),
    [](const testing::TestParamInfo<StrideCase>& info) { return std::string(info.param.name); });

}  // namespace
