// Counts this process's calls of the collectives behind the aggregator's gather and
// broadcast by interposing on MPI's profiling interface (each call is passed on to PMPI).
#pragma once

struct MpiCallCounts {
    int gather = 0;
    int gatherv = 0;
    int bcast = 0;
};

MpiCallCounts& mpi_call_counts();
