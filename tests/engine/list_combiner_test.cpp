// Combining an out list: one message per target in ascending order, each folded in
// posting order, over dense and wide target ranges, negative and extreme ids.
// The combiner here is order-sensitive, so any other fold order shows.
#include "engine/list_combiner.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "tests/engine/random_keys.h"

namespace {

using Msg = msgpair<int, double>;

// old = old * 3 + new: different for every order of the same messages.
struct OrderSensitive final : Combiner<double> {
    void combine(double& old, const double& new_msg) override { old = old * 3 + new_msg; }
};

struct CombineCase {
    const char* name;
    std::function<std::vector<int>()> keys;
};

class CombineCases : public testing::TestWithParam<CombineCase> {};

TEST_P(CombineCases, OneMessagePerTargetAscendingFoldedInPostingOrder) {
    const std::vector<int> keys = GetParam().keys();
    std::vector<Msg> list;
    std::map<int, double> expected;  // ascending by target
    for (size_t i = 0; i < keys.size(); i++) {
        const double m = static_cast<double>(i % 7) + 1.0;
        list.emplace_back(keys[i], m);
        auto it = expected.find(keys[i]);
        if (it == expected.end())
            expected.emplace(keys[i], m);
        else
            it->second = it->second * 3 + m;
    }
    OrderSensitive fold;
    ListCombiner<double> combiner;
    // Twice on fresh lists: storage kept from the first round must not leak into the second.
    for (int round = 0; round < 2; round++) {
        std::vector<Msg> work = list;
        combiner.combine(work, &fold);
        ASSERT_EQ(work.size(), expected.size());
        size_t i = 0;
        for (const auto& [key, value] : expected) {
            ASSERT_EQ(work[i].key, key) << "round " << round << " at " << i;
            ASSERT_EQ(work[i].msg, value) << "round " << round << " key " << key;
            i++;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    , CombineCases,
    testing::Values(
        CombineCase{"empty", [] { return std::vector<int>{}; }},
        CombineCase{"short_list", [] { return std::vector<int>{4, 2, 4, 4, -3, 2}; }},
        // Dense ranges, also of negative and extreme ids (the sort flips the sign bit).
        CombineCase{"dense_range", [] { return pseudo_random(5000, 1, 100, 2099); }},
        CombineCase{"dense_negative", [] { return pseudo_random(3000, 2, -2000, 999); }},
        CombineCase{"dense_at_int_max",
                    [] { return pseudo_random(2000, 3, INT_MAX - 999, INT_MAX); }},
        CombineCase{"dense_at_int_min",
                    [] { return pseudo_random(2000, 4, INT_MIN, INT_MIN + 999); }},
        CombineCase{"one_target", [] { return std::vector<int>(4000, 17); }},
        // Wide ranges: no radix digit is shared.
        CombineCase{"sparse_wide", [] { return pseudo_random(5000, 5, INT_MIN, INT_MAX); }},
        CombineCase{"dense_but_one_outlier",
                    [] {
                        std::vector<int> v = pseudo_random(3000, 6, 0, 999);
                        v[1500] = 1 << 29;
                        return v;
                    }}),
    [](const testing::TestParamInfo<CombineCase>& info) { return std::string(info.param.name); });

}  // namespace
