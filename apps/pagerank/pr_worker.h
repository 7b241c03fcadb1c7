// The PageRank worker: the engine's worker with the input-line parser, the check that a
// part file lists every vertex once, and the "%d \t %e\n" output line.
#pragma once

#include <vector>

#include "apps/pagerank/pr_block.h"
#include "apps/pagerank/pr_sum.h"
#include "apps/pagerank/pr_vertex.h"
#include "engine/bworker.h"
#include "hdfs/buffered_writer.h"

class PRWorker : public BWorker<PRBlock, PRSum> {
public:
    char outBuf[1024];
    int initMode = 0;

    explicit PRWorker(int init_mode = 0) : initMode(init_mode) {}

    PRVertex* toVertex(char* line) override;
    void toline(PRBlock* b, PRVertex* v, BufferedWriter& writer) override;
    // Refuses an input without vertices and an id listed twice; then plans the out-edges.
    void blockInit(std::vector<PRVertex*>& vertices, std::vector<PRBlock*>& blocks) override;
};
