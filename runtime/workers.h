// Worker processes: start and stop of MPI, this worker's rank and the worker count, and
// the barrier and reductions on which the engine's lock step rests (world communicator only).
#pragma once

extern int _my_rank;
extern int _num_workers;

constexpr int MASTER_RANK = 0;

void init_workers();
// The last MPI call. exit_status is the status the process ends with should MPI_Finalize
// not return in time (runtime/finalize_guard.h): the one the caller would return.
void worker_finalize(int exit_status);
void worker_barrier();

char all_bor(char bits);
int all_sum(int value);
long long all_sum_LL(long long value);
// The sum on the master; 0 on every other worker.
long long master_sum_LL(long long value);
