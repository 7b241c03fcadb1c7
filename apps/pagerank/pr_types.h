// The PageRank vertex's value: its rank, its last change and its out-edges. In memory only.
#pragma once

#include <vector>

struct triplet {
    int vid;  // the neighbour, target of the message sent along the edge
    int bid;  // the neighbour's block; kept, not used by the computation
    int wid;  // the worker that holds the neighbour
};

struct PRValue {
    double pr;
    double delta;
    std::vector<triplet> edges;
};
