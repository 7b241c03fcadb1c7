/*
 * Calls to these three collectives link to the definitions here, which add to one per-process
 * tally and return the result of the PMPI twin.
 */
#include "tests/engine/mpi_call_counts.h"

#include <mpi.h>

MpiCallCounts& mpi_call_counts() {
    // Starts at zero on first use; the wrappers only add to it, so counts accumulate across jobs
    // in one process.
    static MpiCallCounts counts;
    return counts;
}

int MPI_Gather(const void* sendbuf, int sendcount, MPI_Datatype sendtype, void* recvbuf,
               int recvcount, MPI_Datatype recvtype, int root, MPI_Comm comm) {
    mpi_call_counts().gather++;
    // The PMPI name is essential: calling MPI_Gather here would recurse into this wrapper.
    return PMPI_Gather(sendbuf, sendcount, sendtype, recvbuf, recvcount, recvtype, root, comm);
}

int MPI_Gatherv(const void* sendbuf, int sendcount, MPI_Datatype sendtype, void* recvbuf,
                const int recvcounts[], const int displs[], MPI_Datatype recvtype, int root,
                MPI_Comm comm) {
    mpi_call_counts().gatherv++;
    return PMPI_Gatherv(sendbuf, sendcount, sendtype, recvbuf, recvcounts, displs, recvtype, root,
                        comm);
}

int MPI_Bcast(void* buffer, int count, MPI_Datatype datatype, int root, MPI_Comm comm) {
    // Counted on every rank that calls, root or not, and before the outcome is known.
    mpi_call_counts().bcast++;
    return PMPI_Bcast(buffer, count, datatype, root, comm);
}
