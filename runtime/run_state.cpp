/*
 * Defines the process-wide run counters and untyped object pointers, which start at zero and null.
 */
#include "runtime/run_state.h"

int global_step_num = 0;
int global_vnum = 0;
int global_bnum = 0;
int global_active_vnum = 0;
int global_active_bnum = 0;

void* global_message_buffer = nullptr;
void* global_bmessage_buffer = nullptr;
void* global_combiner = nullptr;
void* global_bcombiner = nullptr;
void* global_aggregator = nullptr;
void* global_agg = nullptr;
