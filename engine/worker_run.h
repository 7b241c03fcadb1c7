// The phases of a job as one worker runs them: the master's directory check, the load of
// this worker's part file, block formation, the global counts, the application's hook,
// the in-box set-up, the supersteps and the dump. Block formation is a single pass over
// the vertices in load order, so a block is a maximal run of equal block ids.
#pragma once

#include <cstdio>
#include <string>

#include "engine/bworker.h"
#include "hdfs/connections.h"
#include "hdfs/line_reader.h"
#include "runtime/fatal.h"
#include "runtime/timers.h"

template <class BlockT, class AggregatorT>
void BWorker<BlockT, AggregatorT>::run(const WorkerParams& params) {
    if (_my_rank == MASTER_RANK) {
        if (dirCheck(params.input_path.c_str(), params.output_path.c_str(), true,
                     params.overwrite_output) == -1) {
            // dirCheck has said why. The other workers were never told and would wait in
            // the first count sum forever, so the refusal ends the whole job here.
            fatal_exit();
        }
    }

    init_timers();
    reset_timer(PHASE_TIMER);
    const std::string rank_text = std::to_string(_my_rank);
    const std::string path = params.input_path + "/part_" + rank_text;
    load_graph(path.c_str());
    worker_barrier();
    stop_timer(PHASE_TIMER);
    if (_my_rank == MASTER_RANK) {
        std::printf("%s : %f seconds\n", "Load Time", get_timer(PHASE_TIMER));
        std::fflush(stdout);
    }

    form_blocks();

    active_bnum = static_cast<int>(blocks.size());
    global_bnum = all_sum(static_cast<int>(blocks.size()));
    global_vnum = all_sum(static_cast<int>(vertices.size()));
    if (_my_rank == MASTER_RANK) {
        std::printf("* #{blocks} = %d, #{vertices} = %d\n", global_bnum, global_vnum);
        std::fflush(stdout);
    }

    blockInit(vertices, blocks);

    message_buffer->setup_inboxes(vertices);
    bmessage_buffer->setup_inboxes(blocks);

    superstep_loop();
    dump(params, rank_text);
    load_path = nullptr;  // it points into path
}

template <class BlockT, class AggregatorT>
void BWorker<BlockT, AggregatorT>::load_graph(const char* path) {
    hdfsFS fs = getHdfsFS();
    hdfsFile file = getRHandle(path, fs);
    {
        LineReader reader(fs, file);
        load_path = path;
        load_line = 0;
        while (true) {
            reader.nextLine();
            if (reader.atEnd()) break;
            load_line++;
            load_line_length = reader.lineLen;
            VertexT* v = toVertex(reader.lineText());
            vertices.push_back(v);
            if (v->active) active_vnum++;
        }
        load_line = 0;
        load_line_length = -1;
        hdfsCloseFile(fs, file);
        hdfsDisconnect(fs);
        std::printf("Worker %d: \"%s\" loaded\n", _my_rank, path);
        std::fflush(stdout);
    }
}

template <class BlockT, class AggregatorT>
void BWorker<BlockT, AggregatorT>::form_blocks() {
    const int n = static_cast<int>(vertices.size());
    int begin = 0;
    for (int i = 1; i <= n; i++) {
        if (i == n || vertices[i]->bid != vertices[i - 1]->bid) {
            BlockT* b = new BlockT;
            b->bid = vertices[begin]->bid;
            b->begin = begin;
            b->size = i - begin;
            b->active = true;
            blocks.push_back(b);
            begin = i;
        }
    }
}
