// The id map behind delivery: the offset form for contiguous ids in position order, and
// the switch to the table form (keeping every earlier mapping) as soon as that breaks.
#include "engine/id_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <vector>

namespace {

struct IdMapCase {
    const char* name;
    std::vector<int> ids;  // put at positions 0, 1, 2, ...
};

class IdMapCases : public testing::TestWithParam<IdMapCase> {};

TEST_P(IdMapCases, FindsTheLastPositionOfEveryIdAndNothingElse) {
    const IdMapCase& c = GetParam();
    IdMap map;
    map.reserve(c.ids.size());
    std::map<int, int> expected;
    for (size_t i = 0; i < c.ids.size(); i++) {
        auto earlier = expected.find(c.ids[i]);
        EXPECT_EQ(map.put(c.ids[i], static_cast<int>(i)),
                  earlier == expected.end() ? -1 : earlier->second)
            << "put reports the earlier position of id " << c.ids[i];
        expected[c.ids[i]] = static_cast<int>(i);
    }
    for (const auto& [id, pos] : expected) EXPECT_EQ(map.find(id), pos) << "id " << id;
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
    for (int probe : {INT_MIN, -1000, -1, 0, 1, 999, 100000, INT_MAX}) ascending.push_back(probe);
    std::sort(ascending.begin(), ascending.end());
    std::vector<int> descending(ascending.rbegin(), ascending.rend());
    std::vector<int> step_back = ascending;
    if (step_back.size() > 4) std::swap(step_back[1], step_back[step_back.size() - 2]);
    for (const std::vector<int>* run : {&ascending, &descending, &step_back}) {
        size_t cursor = 0;
        for (int id : *run) {
            ASSERT_EQ(map.find_ascending(id, cursor), truth(id)) << "id " << id;
            ASSERT_EQ(map.find(id), truth(id)) << "id " << id;
        }
    }
    map.put(123456789, 4242);  // drops the index: the table answers again
    size_t cursor = 0;
    EXPECT_EQ(map.find_ascending(123456789, cursor), 4242);
    if (!c.ids.empty()) {
        EXPECT_EQ(map.find(c.ids.back()), truth(c.ids.back()));
    }
}

std::vector<int> range(int from, int n) {
    std::vector<int> v(n);
    for (int i = 0; i < n; i++) v[i] = from + i;
    return v;
}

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

}  // namespace
