// Loading and block formation: blocks are maximal runs of equal block ids in load order,
// the counts are totals over all workers, and the id maps keep an id's last position.
#include <string>
#include <vector>

#include "tests/engine/job_fixture.h"

namespace enginetest {
namespace {

struct FormationCase {
    const char* name;
    std::vector<int> bids;  // every worker's part file, in file order
    std::vector<FormedBlock> blocks;
};
void PrintTo(const FormationCase& c, std::ostream* os) { *os << c.name; }

class BlockFormation : public EngineJobTest, public ::testing::WithParamInterface<FormationCase> {};

TEST_P(BlockFormation, FormsRunsAndCountsOverAllWorkers) {
    const FormationCase& c = GetParam();
    write_part_bids(c.bids);
    JobOutcome o = run_job([](auto& w) { w.compute_mode = COMPUTE_BOTH; });

    const LoadRecord& load = load_record();
    ASSERT_TRUE(load.called);
    std::vector<int> ids;
    for (size_t i = 0; i < c.bids.size(); i++) ids.push_back(_my_rank * 100 + static_cast<int>(i));
    EXPECT_EQ(load.vertex_ids, ids) << "vertices in file order";
    EXPECT_EQ(load.blocks, c.blocks);
    const int n = _num_workers;
    EXPECT_EQ(load.global_bnum, n * static_cast<int>(c.blocks.size()));
    EXPECT_EQ(load.global_vnum, n * static_cast<int>(c.bids.size()));

    const std::string load_line = "Worker " + std::to_string(_my_rank) + ": \"/job/input/part_" +
                                  std::to_string(_my_rank) + "\" loaded";
    std::vector<std::string> lines = split_lines(o.out);
    EXPECT_NE(std::find(lines.begin(), lines.end(), load_line), lines.end()) << o.out;
    if (_my_rank == MASTER_RANK) {
        const std::string counts = "* #{blocks} = " + std::to_string(load.global_bnum) +
                                   ", #{vertices} = " + std::to_string(load.global_vnum);
        EXPECT_NE(std::find(lines.begin(), lines.end(), counts), lines.end()) << o.out;
    }

    if (c.bids.empty()) {
        // Nothing anywhere: superstep 1 finds every total 0 and ends the loop.
        EXPECT_EQ(o.final_step, 1);
        EXPECT_TRUE(records().empty());
        EXPECT_EQ(count_superstep_lines(o.out), 0) << o.out;
        if (_my_rank == MASTER_RANK) {
            EXPECT_NE(o.out.find("Total Computational Time : "), std::string::npos) << o.out;
        }
    } else {
        EXPECT_EQ(o.final_step, 2);  // everything halts in superstep 1
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlockFormation,
    ::testing::Values(FormationCase{"recurring_block_id",
                                    {7, 7, 3, 3, 7},
                                    {{7, 0, 2, true}, {3, 2, 2, true}, {7, 4, 1, true}}},
                      FormationCase{
                          "negative_block_id", {-1, -1, 5}, {{-1, 0, 2, true}, {5, 2, 1, true}}},
                      FormationCase{"single_vertex", {42}, {{42, 0, 1, true}}},
                      FormationCase{"empty_part_file", {}, {}}),
    [](const ::testing::TestParamInfo<FormationCase>& info) { return info.param.name; });

using Loading = EngineJobTest;

// Worker r holds r + 3 vertices in one block, the second loaded inactive: the counts are
// the totals, and the inactive vertex belongs to its block but is neither active nor
// computed in superstep 1.
TEST_F(Loading, UnevenWorkersAndInactiveVertices) {
    std::vector<std::string> lines;
    const int mine = _my_rank + 3;
    for (int i = 0; i < mine; i++)
        lines.push_back(std::to_string(_my_rank * 100 + i) + " " + std::to_string(_my_rank) +
                        (i == 1 ? " 0" : ""));
    write_part(lines);
    JobOutcome o = run_job([](auto& w) { w.compute_mode = COMPUTE_VERTICES; });

    int total = 0;
    for (int r = 0; r < _num_workers; r++) total += r + 3;
    const LoadRecord& load = load_record();
    EXPECT_EQ(load.global_vnum, total);
    EXPECT_EQ(load.global_bnum, _num_workers);
    EXPECT_EQ(load.blocks, (std::vector<FormedBlock>{{_my_rank, 0, mine, true}}));
    if (_my_rank == MASTER_RANK) {
        const std::string counts = "* #{blocks} = " + std::to_string(_num_workers) +
                                   ", #{vertices} = " + std::to_string(total);
        EXPECT_NE(o.out.find(counts + "\n"), std::string::npos) << o.out;
    }

    std::vector<ComputeRecord> step1 = computes('V', 1);
    ASSERT_EQ(step1.size(), static_cast<size_t>(mine - 1));
    for (const ComputeRecord& r : step1) {
        EXPECT_NE(r.pos, 1) << "the inactive vertex computed";
        EXPECT_EQ(r.global_active, total - _num_workers);
    }
    EXPECT_EQ(o.final_step, 2);
}

// Two vertices with id 5 and two blocks with id 1 on every worker: messages to an id reach
// only its last holder. Mode 2 also shows a block computing, without block messages,
// because one of its vertices computed.
TEST_F(Loading, DuplicateIdsKeepTheirLastPosition) {
    // Vertices (id, bid): (5,1) (5,1) (6,2) (7,1) give blocks (1,0,2) (2,2,1) (1,3,1).
    write_part({"5 1", "5 1", "6 2", "7 1"});
    hooks().vertex = [](TVertex& v, std::vector<double>&) {
        if (global_step_num == 1 && v.line == 2) v.post_message(5, _my_rank, 50.0);
        v.halt();
    };
    hooks().block = [](TBlock& b, std::vector<int>&, std::vector<TVertex*>&) {
        if (global_step_num == 1 && b.begin == 2) b.post_bmessage(1, _my_rank, 60);
        b.active = false;
    };
    JobOutcome o = run_job([](auto& w) { w.compute_mode = COMPUTE_BOTH; });

    std::vector<ComputeRecord> v2 = computes('V', 2);
    ASSERT_EQ(v2.size(), 1u);
    EXPECT_EQ(v2[0].pos, 1);
    EXPECT_EQ(v2[0].inbox, std::vector<double>{50.0});
    EXPECT_TRUE(v2[0].active_on_entry) << "a halted vertex is marked active by its message";

    std::vector<ComputeRecord> b2 = computes('B', 2);
    ASSERT_EQ(b2.size(), 2u);
    EXPECT_EQ(b2[0].pos, 0) << "block of the vertex that computed";
    EXPECT_TRUE(b2[0].inbox.empty());
    EXPECT_TRUE(b2[0].active_on_entry);
    EXPECT_EQ(b2[1].pos, 3) << "last block with id 1";
    EXPECT_EQ(b2[1].inbox, std::vector<double>{60.0});
    EXPECT_EQ(o.final_step, 3);
}

}  // namespace
}  // namespace enginetest
