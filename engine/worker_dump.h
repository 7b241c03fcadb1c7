// The dump: every worker writes one line per vertex, block by block, into its own part
// file (or rolling part files) through the application's toline. The writer holds the
// text in memory and spills in 8 MiB pieces, checked before every line. The walk goes
// through the vertices in load order, which is also their order in memory when they come
// from pool chunks as PageRank's do, so the hardware's own prefetching serves it.
#pragma once

#include <cstdio>
#include <string>

#include "engine/bworker.h"
#include "hdfs/buffered_writer.h"
#include "hdfs/connections.h"
#include "runtime/timers.h"

template <class BlockT, class AggregatorT>
void BWorker<BlockT, AggregatorT>::dump(const WorkerParams& params, const std::string& rank_text) {
    reset_timer(PHASE_TIMER);
    std::string file_path;  // must outlive the writer, which keeps a pointer to it
    hdfsFS fs;
    BufferedWriter* writer;
    if (split_output == 1) {
        fs = getHdfsFS();
        writer = new BufferedWriter(params.output_path.c_str(), fs, _my_rank);
    } else {
        file_path = params.output_path + "/part_" + rank_text;
        fs = getHdfsFS();
        writer = new BufferedWriter(file_path.c_str(), fs);
    }
    for (BlockT* b : blocks) {
        const int end = b->begin + b->size;
        for (int i = b->begin; i < end; i++) {
            writer->spillIfFull();
            toline(b, vertices[i], *writer);
        }
    }
    delete writer;
    hdfsDisconnect(fs);
    stop_timer(PHASE_TIMER);
    if (_my_rank == MASTER_RANK) {
        std::printf("%s : %f seconds\n", "Dump Time", get_timer(PHASE_TIMER));
        std::fflush(stdout);
    }
}
