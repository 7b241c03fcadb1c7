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

void worker_finalize() { MPI_Finalize(); }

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
