// Thin wrappers over MPI collectives; no MPI result code is examined, MPI's default error
// handler ends the job on a failure.
#include "runtime/workers.h"

#include <mpi.h>

#include <cstdio>

#include "runtime/finalize_guard.h"

int _my_rank = 0;
int _num_workers = 0;

void init_workers() {
    finalize_guard_note_inherited();
    MPI_Init(nullptr, nullptr);
    MPI_Comm_size(MPI_COMM_WORLD, &_num_workers);
    MPI_Comm_rank(MPI_COMM_WORLD, &_my_rank);
}

// Over UCX's TCP transport MPICH's MPI_Finalize can hang: closing its connections, a rank
// asks its peers to acknowledge what it last sent them, and a peer that has already closed
// its own waits, deaf, in the launcher's final barrier. One byte each way between every
// pair just before finalising lets each pair's last traffic be answered while both still
// make progress; it makes the hang no more than rarer, and the finalize guard ends what
// remains (runtime/finalize_guard.cpp; the README's "Several machines" has the counts).
// Same pairing as the all-to-all, so no send waits on another. Everything printed is
// flushed first: the guard's last resort is an _exit.
void worker_finalize(int exit_status) {
    const int n = _num_workers, me = _my_rank;
    for (int i = 0; i < n; i++) {
        const int p = (i + n - me) % n;
        if (p == me) continue;
        char out = 0, in = 0;
        MPI_Sendrecv(&out, 1, MPI_BYTE, p, 1, &in, 1, MPI_BYTE, p, 1, MPI_COMM_WORLD,
                     MPI_STATUS_IGNORE);
    }
    std::fflush(nullptr);
    finalize_guard_arm(exit_status);
    MPI_Finalize();
    finalize_guard_disarm();
}

void worker_barrier() { MPI_Barrier(MPI_COMM_WORLD); }

char all_bor(char bits) {
    char send = bits, result = 0;
    MPI_Allreduce(&send, &result, 1, MPI_BYTE, MPI_BOR, MPI_COMM_WORLD);
    return result;
}

int all_sum(int value) {
    int send = value, result = 0;
    MPI_Allreduce(&send, &result, 1, MPI_INT, MPI_SUM, MPI_COMM_WORLD);
    return result;
}

long long all_sum_LL(long long value) {
    long long send = value, result = 0;
    MPI_Allreduce(&send, &result, 1, MPI_LONG_LONG_INT, MPI_SUM, MPI_COMM_WORLD);
    return result;
}

long long master_sum_LL(long long value) {
    long long send = value, result = 0;
    MPI_Reduce(&send, &result, 1, MPI_LONG_LONG_INT, MPI_SUM, MASTER_RANK, MPI_COMM_WORLD);
    return result;
}
