// The out-list sort behind combining: it must order by signed key exactly as a stable
// comparison sort does, whatever digits the keys share, so that folds run in posting order.
#include "engine/radix_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <vector>

#include "runtime/value_types.h"
#include "tests/engine/random_keys.h"

namespace {

using Msg = msgpair<int, double>;

struct SortCase {
    const char* name;
    std::function<std::vector<int>()> keys;
};

class SortCases : public testing::TestWithParam<SortCase> {};

TEST_P(SortCases, MatchesAStableSortBySignedKey) {
    const std::vector<int> keys = GetParam().keys();
    std::vector<Msg> list;
    // The message records the posting position, so stability is visible.
    for (size_t i = 0; i < keys.size(); i++) list.emplace_back(keys[i], static_cast<double>(i));
    std::vector<Msg> expected = list;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const Msg& a, const Msg& b) { return a.key < b.key; });
    std::vector<Msg> scratch(3, Msg(0, -1.0));  // stale content must not leak into the result
    sort_by_key(list, scratch);
    ASSERT_EQ(list.size(), expected.size());
    for (size_t i = 0; i < list.size(); i++) {
        ASSERT_EQ(list[i].key, expected[i].key) << "at " << i;
        ASSERT_EQ(list[i].msg, expected[i].msg) << "at " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    , SortCases,
    testing::Values(
        SortCase{"empty", [] { return std::vector<int>{}; }},
        SortCase{"short_list", [] { return std::vector<int>{5, -1, 5, 3, -1, 0}; }},
        SortCase{"small_range_many", [] { return pseudo_random(5000, 1, 0, 99); }},
        SortCase{"full_int_range", [] { return pseudo_random(20000, 2, INT_MIN, INT_MAX); }},
        SortCase{"negative_and_positive", [] { return pseudo_random(3000, 3, -70000, 70000); }},
        SortCase{"all_equal", [] { return std::vector<int>(1000, 42); }},
        SortCase{"extremes",
                 [] {
                     std::vector<int> v = pseudo_random(600, 4, -5, 5);
                     for (size_t i = 0; i < v.size(); i += 7) v[i] = (i % 2) ? INT_MAX : INT_MIN;
                     return v;
                 }},
        // All keys but one share their upper digits: no pass may be skipped on a sample.
        SortCase{"one_key_differs_high",
                 [] {
                     std::vector<int> v = pseudo_random(2000, 5, 0, 2047);
                     v[1234] = 1 << 30;
                     return v;
                 }},
        SortCase{"already_sorted_descending",
                 [] {
                     std::vector<int> v(4000);
                     for (size_t i = 0; i < v.size(); i++) v[i] = 4000 - static_cast<int>(i);
                     return v;
                 }}),
    [](const testing::TestParamInfo<SortCase>& info) { return std::string(info.param.name); });

}  // namespace
