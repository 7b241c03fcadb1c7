// The process-wide run state of a worker. The engine's buffers, combiners and aggregator
// are class templates over the application's types, so they are held here untyped; the
// engine converts them back in exactly one place (engine/run_state_access.h).
#pragma once

#include "runtime/control_bits.h"
#include "runtime/workers.h"

extern int global_step_num;
extern int global_vnum;
extern int global_bnum;
extern int global_active_vnum;
extern int global_active_bnum;

extern void* global_message_buffer;
extern void* global_bmessage_buffer;
extern void* global_combiner;
extern void* global_bcombiner;
extern void* global_aggregator;
extern void* global_agg;
