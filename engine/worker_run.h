// The phases of a job as one worker runs them: the master's directory check, the load of
// this worker's part file, block formation, the global counts, the application's hook,
// the in-box set-up, the supersteps and the dump. Block formation is a single pass over
// the vertices in load order, so a block is a maximal run of equal block ids.
#pragma once

#include <cstdio>
#include <new>
#include <string>

#include "engine/bworker.h"
#include "hdfs/connections.h"
#include "hdfs/line_reader.h"
#include "runtime/fatal.h"
#include "runtime/timers.h"

// Memory can run out in any phase, and one worker's failure must end the job with a line
// that says where, not with an uncaught exception's abort.
template <class BlockT, class AggregatorT>
void BWorker<BlockT, AggregatorT>::run(const WorkerParams& params) {
    try {
        run_phases(params);
    } catch (const std::bad_alloc&) {
        out_of_memory();
    }
}

template <class BlockT, class AggregatorT>
void BWorker<BlockT, AggregatorT>::out_of_memory() const {
    switch (job_phase) {
        case JobPhase::Checking:
            fatal("Worker %d ran out of memory while checking the job's directories\n", _my_rank);
        case JobPhase::Loading:
            fatal("Worker %d ran out of memory while loading its part file\n", _my_rank);
        case JobPhase::Supersteps:
            fatal("Worker %d ran out of memory in superstep %d\n", _my_rank, global_step_num);
        case JobPhase::Dumping:
            break;
    }
    fatal("Worker %d ran out of memory while dumping its results\n", _my_rank);
}

template <class BlockT, class AggregatorT>
void BWorker<BlockT, AggregatorT>::run_phases(const WorkerParams& params) {
    job_phase = JobPhase::Checking;
    if (_my_rank == MASTER_RANK) {
        // Part files made for another worker count would leave some unread, or some workers
        // without input: refused before dirCheck deletes or creates anything.
        if (partFilesCheck(params.input_path.c_str(), _num_workers) == -1 ||
            dirCheck(params.input_path.c_str(), params.output_path.c_str(), true,
                     params.overwrite_output) == -1) {
            // The check has said why. The other workers were never told and would wait in
            // the first count sum forever, so the refusal ends the whole job here.
            fatal_exit();
        }
    }

    job_phase = JobPhase::Loading;
    load_dir = params.input_path.c_str();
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

    job_phase = JobPhase::Supersteps;
    superstep_loop();
    job_phase = JobPhase::Dumping;
    dump(params, rank_text);
    load_path = nullptr;  // it points into path
    load_dir = nullptr;
}

template <class BlockT, class AggregatorT>
void BWorker<BlockT, AggregatorT>::load_graph(const char* path) {
    hdfsFS fs = getHdfsFS();
    // A missing part file is the master's to report, with the one line of its checks, and
    // its refusal ends the job; wait for that in a barrier the refusing master never joins.
    // Should the master find the file, it vanished since, and the open below says so.
    if (_my_rank != MASTER_RANK && hdfsExists(fs, path) != 0) worker_barrier();
    hdfsFile file = getRHandle(path, fs);
    {
        LineReader reader(fs, file, path);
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
