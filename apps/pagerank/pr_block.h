// PageRank's blocks only group vertices for the compute loop and the dump.
#pragma once

#include <vector>

#include "apps/pagerank/pr_vertex.h"
#include "engine/block.h"

class PRBlock final : public Block<char, PRVertex, char> {
public:
    void compute(std::vector<char>&, std::vector<PRVertex*>&) override {}
};
