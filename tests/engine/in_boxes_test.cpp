// Delivery into the in-box array: each item's messages in arrival order (lists in worker
// order, each list in its own order, which need not ascend), messages for no item dropped,
// a second delivery before the items computed appended after the first, and the in-boxes
// empty once consumed.
#include "engine/in_boxes.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/value_types.h"
#include "tests/engine/random_keys.h"

namespace {

using Msg = msgpair<int, int>;
using Lists = std::vector<std::vector<Msg>>;

// Keys 0 .. items-1 are items at the reversed position; other keys belong to no item.
int position_of(int key, int items) { return key >= 0 && key < items ? items - 1 - key : -1; }

void deliver(InBoxes<int>& boxes, const Lists& lists, int items,
             std::vector<std::vector<int>>& expected) {
    boxes.deliver(lists, [items](int key, size_t&) { return position_of(key, items); });
    for (const auto& l : lists)
        for (const Msg& m : l)
            if (position_of(m.key, items) >= 0)
                expected[position_of(m.key, items)].push_back(m.msg);
}

void expect_boxes(InBoxes<int>& boxes, const std::vector<std::vector<int>>& expected) {
    for (size_t i = 0; i < expected.size(); i++) {
        EXPECT_EQ(boxes.size_of(i), expected[i].size()) << "item " << i;
        EXPECT_EQ(boxes.open(i), expected[i]) << "item " << i;
    }
}

Lists random_lists(int workers, size_t per_list, int items, uint64_t seed) {
    Lists lists(workers);
    int serial = 0;
    for (int w = 0; w < workers; w++) {
        // Keys up to items + 5: a few messages for no item.
        for (int k : pseudo_random(per_list, seed + w, 0, items + 5))
            lists[w].emplace_back(k, serial++);
    }
    return lists;
}

TEST(InBoxes, ArrivalOrderPerItemAndDroppedStrays) {
    const int items = 50;
    InBoxes<int> boxes;
    boxes.resize(items);
    for (int round = 0; round < 3; round++) {
        std::vector<std::vector<int>> expected(items);
        deliver(boxes, random_lists(3, 200, items, 10 * round), items, expected);
        expect_boxes(boxes, expected);
        boxes.consume();
        for (int i = 0; i < items; i++) EXPECT_TRUE(boxes.empty(i)) << "item " << i;
        EXPECT_TRUE(boxes.open(0).empty());
    }
}

TEST(InBoxes, ASecondDeliveryBeforeComputingAppends) {
    const int items = 20;
    InBoxes<int> boxes;
    boxes.resize(items);
    std::vector<std::vector<int>> expected(items);
    deliver(boxes, random_lists(2, 60, items, 1), items, expected);
    deliver(boxes, Lists(2), items, expected);  // nothing arrives: nothing changes
    deliver(boxes, random_lists(2, 60, items, 7), items, expected);
    expect_boxes(boxes, expected);
}

}  // namespace
