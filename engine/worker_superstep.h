// The superstep loop. Every decision rests on values all workers share (the OR of the
// control bytes and the global sums), so all workers run the same supersteps and make the
// same collective calls in the same order. The loop ends only when nothing is active and
// no message was posted, or when some worker asked for termination.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>

#include "engine/bworker.h"
#include "runtime/control_bits.h"
#include "runtime/fatal.h"
#include "runtime/gather_bcast.h"
#include "runtime/timers.h"

// Writes whole lines to standard output with one call and flushes them.
inline void write_lines(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

template <class BlockT, class AggregatorT>
void BWorker<BlockT, AggregatorT>::superstep_loop() {
    const int mode = (compute_mode == COMPUTE_BLOCKS || compute_mode == COMPUTE_BOTH)
                         ? compute_mode
                         : COMPUTE_VERTICES;
    const bool vertex_mode = mode != COMPUTE_BLOCKS;
    const bool block_mode = mode != COMPUTE_VERTICES;
    AggregatorT* agg = installed_aggregator<AggregatorT>();

    init_timers();
    reset_timer(PHASE_TIMER);
    global_step_num = 0;
    // The control byte is not cleared here: bits set while loading or in blockInit act in
    // superstep 1.
    while (true) {
        global_step_num++;
        reset_timer(SUPERSTEP_TIMER);
        const char bits = all_bor(global_bor_bitmap);
        if (getBit(FORCE_TERMINATE_BIT, bits)) break;
        const bool wake_all = getBit(WAKE_ALL_BIT, bits);
        if (wake_all) {
            if (vertex_mode) global_active_vnum = global_vnum;
            if (block_mode) global_active_bnum = global_bnum;
        } else {
            if (vertex_mode) global_active_vnum = all_sum(active_vnum);
            if (block_mode) global_active_bnum = all_sum(active_bnum);
            const bool idle = (!vertex_mode || global_active_vnum == 0) &&
                              (!block_mode || global_active_bnum == 0);
            if (idle && !getBit(HAS_MSG_BIT, bits)) break;
        }
        if (agg != nullptr) agg->init();
        clearBits();
        if (vertex_mode) vertex_phase(wake_all);
        if (block_mode) block_phase(wake_all);
        message_phase(mode);
        agg_sync();
        stop_timer(SUPERSTEP_TIMER);
        if (_my_rank == MASTER_RANK) {
            // Under mpiexec a rank's standard output is unbuffered and other ranks' lines
            // are forwarded as they come, so each line goes out in one write.
            std::ostringstream report;
            report << "Superstep " << global_step_num
                   << " done. Time elapsed: " << get_timer(SUPERSTEP_TIMER) << " seconds\n";
            if (mode == COMPUTE_BLOCKS)
                report << "#bmsgs: " << last_bmsg_total << "\n";
            else if (mode == COMPUTE_VERTICES)
                report << "#vmsgs: " << last_vmsg_total << "\n";
            else
                report << "#vmsgs: " << last_vmsg_total << ", #bmsgs: " << last_bmsg_total << "\n";
            write_lines(report.str());
        }
    }
    stop_timer(PHASE_TIMER);
    if (_my_rank == MASTER_RANK) {
        std::printf("%s : %f seconds\n", "Communication Time", get_timer(COMMUNICATION_TIMER));
        std::printf("%s : %f seconds\n", "- Serialization Time", get_timer(SERIALIZATION_TIMER));
        std::printf("%s : %f seconds\n", "- Transfer Time", get_timer(TRANSFER_TIMER));
        std::printf("%s : %f seconds\n", "Total Computational Time", get_timer(PHASE_TIMER));
        std::fflush(stdout);
    }
}

template <class BlockT, class AggregatorT>
void BWorker<BlockT, AggregatorT>::vertex_phase(bool wake_all) {
    AggregatorT* agg = installed_aggregator<AggregatorT>();
    InBoxes<VMessageT>& inboxes = message_buffer->inboxes;
    active_vnum = 0;
    for (BlockT* b : blocks) {
        if (wake_all) b->active = true;
        const int end = b->begin + b->size;
        for (int i = b->begin; i < end; i++) {
            VertexT* v = vertices[i];
            if (wake_all || !inboxes.empty(i)) {
                b->active = true;
                v->active = true;
                v->compute(inboxes.open(i));
            } else if (v->active) {
                b->active = true;
                v->compute(inboxes.open(i));
            } else {
                continue;
            }
            if (agg != nullptr) agg->stepPartialV(v);
            if (v->active) active_vnum++;
        }
    }
    inboxes.consume();
}

template <class BlockT, class AggregatorT>
void BWorker<BlockT, AggregatorT>::block_phase(bool wake_all) {
    AggregatorT* agg = installed_aggregator<AggregatorT>();
    InBoxes<BMessageT>& inboxes = bmessage_buffer->inboxes;
    active_bnum = 0;
    for (size_t i = 0; i < blocks.size(); i++) {
        BlockT* b = blocks[i];
        if (wake_all || !inboxes.empty(i)) {
            b->active = true;
            b->compute(inboxes.open(i), vertices);
        } else if (b->active) {
            b->compute(inboxes.open(i), vertices);
        } else {
            continue;
        }
        if (agg != nullptr) agg->stepPartialB(b);
        if (b->active) active_bnum++;
    }
    inboxes.consume();
}

template <class BlockT, class AggregatorT>
void BWorker<BlockT, AggregatorT>::message_phase(int mode) {
    // A message of a kind this mode never exchanges would never be delivered, yet its
    // HAS_MSG_BIT would keep every later superstep running: refuse it instead.
    if (mode == COMPUTE_VERTICES && bmessage_buffer->count_outgoing() > 0)
        fatal(
            "Block messages were posted, but the compute mode (%d) exchanges only vertex "
            "messages\n",
            compute_mode);
    if (mode == COMPUTE_BLOCKS && message_buffer->count_outgoing() > 0)
        fatal(
            "Vertex messages were posted, but the compute mode (%d) exchanges only block "
            "messages\n",
            compute_mode);

    long long vtotal = 0, btotal = 0;
    if (mode == COMPUTE_BLOCKS) {
        bmessage_buffer->combine();
        btotal = master_sum_LL(bmessage_buffer->count_outgoing());
        bmessage_buffer->exchange();
    } else if (mode == COMPUTE_VERTICES) {
        message_buffer->combine();
        vtotal = master_sum_LL(message_buffer->count_outgoing());
        message_buffer->exchange();
    } else {
        message_buffer->combine();
        bmessage_buffer->combine();
        vtotal = master_sum_LL(message_buffer->count_outgoing());
        btotal = master_sum_LL(bmessage_buffer->count_outgoing());
        message_buffer->exchange();
        bmessage_buffer->exchange();
    }
    last_vmsg_total = vtotal;
    last_bmsg_total = btotal;
}

template <class BlockT, class AggregatorT>
void BWorker<BlockT, AggregatorT>::agg_sync() {
    AggregatorT* agg = installed_aggregator<AggregatorT>();
    if (agg == nullptr) return;
    FinalT* final_value = final_aggregate<FinalT>();
    if (_my_rank != MASTER_RANK) {
        slaveGather(*agg->finishPartial());
        slaveBcast(*final_value);
        return;
    }
    std::vector<PartialT*> parts(_num_workers, nullptr);
    masterGather(parts);
    for (int i = 1; i < _num_workers; i++) {
        agg->stepFinal(parts[i]);
        delete parts[i];
    }
    *final_value = *agg->finishFinal();
    masterBcast(*final_value);
}
