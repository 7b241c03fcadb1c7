// Thin wrappers over MPI collectives; no MPI result code is examined, MPI's default error
// handler ends the job on a failure.
#include "runtime/workers.h"

#include <mpi.h>

int _my_rank = 0;
int _num_workers = 0;

void init_workers() {
    MPI_Init(nullptr, nullptr);
    MPI_Comm_size(MPI_COMM_WORLD, &_num_workers);
    MPI_Comm_rank(MPI_COMM_WORLD, &_my_rank);
}

// Over UCX's TCP transport MPICH's MPI_Finalize can hang: one rank waits for replies
// that its peers, already blocked in the launcher's final barrier, never send. One byte
// each way between every pair just before it made that eight times rarer on 4 hosts under
// heavy load (2 runs in 100 against 16), though not impossible. Same pairing as the
// all-to-all, so no send waits on another.
void worker_finalize() {
    const int n = _num_workers, me = _my_rank;
    for (int i = 0; i < n; i++) {
        const int p = (i + n - me) % n;
        if (p == me) continue;
        char out = 0, in = 0;
        MPI_Sendrecv(&out, 1, MPI_BYTE, p, 1, &in, 1, MPI_BYTE, p, 1, MPI_COMM_WORLD,
                     MPI_STATUS_IGNORE);
    }
    MPI_Finalize();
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
