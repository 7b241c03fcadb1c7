// One value from every worker to the master (gather) and one from the master to every
// worker (broadcast), for any type with stream codecs. Each is two MPI collectives: the
// byte counts as ints, then the bytes. MPI counts are ints, so a value or a gathered total
// of 2^31 bytes or more is refused before it could wrap.
#pragma once

#include <mpi.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "runtime/fatal.h"
#include "runtime/serialization.h"
#include "runtime/timers.h"
#include "runtime/workers.h"

// Returns the size as an int, or does not return: 2147483647 passes, 2147483648 ends in fatal.
inline int checked_mpi_count(uint64_t bytes, const char* what) {
    if (bytes > static_cast<uint64_t>(INT_MAX))
        fatal("%s of %llu bytes exceeds the 2147483647-byte limit of one MPI transfer\n", what,
              static_cast<unsigned long long>(bytes));
    return static_cast<int>(bytes);
}

// The sending half of masterGather. The size goes first, so that the master can allocate its
// buffer and place each part before the bytes arrive; both halves must make these two collectives
// in the same order.
template <class T>
void slaveGather(T& value) {
    start_timer(COMMUNICATION_TIMER);
    ibinstream m;
    start_timer(SERIALIZATION_TIMER);
    m << value;
    int k = checked_mpi_count(m.size(), "Gathered value");
    stop_timer(SERIALIZATION_TIMER);
    start_timer(TRANSFER_TIMER);
    // MPI reads the receive arguments at the root only, so they can be null here.
    MPI_Gather(&k, 1, MPI_INT, nullptr, 1, MPI_INT, MASTER_RANK, MPI_COMM_WORLD);
    stop_timer(TRANSFER_TIMER);
    start_timer(TRANSFER_TIMER);
    MPI_Gatherv(m.data(), k, MPI_CHAR, nullptr, nullptr, nullptr, MPI_CHAR, MASTER_RANK,
                MPI_COMM_WORLD);
    stop_timer(TRANSFER_TIMER);
    stop_timer(COMMUNICATION_TIMER);
}

// Runs on MASTER_RANK while every other worker is in slaveGather. The caller sizes parts to at
// least one element per worker; the master's own element is left as it was.
template <class T>
void masterGather(std::vector<T>& parts) {
    const int n = _num_workers;
    start_timer(COMMUNICATION_TIMER);
    // The master contributes no bytes, so its own count is 0 and the stream holds nothing for it.
    int k = 0;
    int* counts = new int[n];
    int* displs = new int[n];
    start_timer(TRANSFER_TIMER);
    MPI_Gather(&k, 1, MPI_INT, counts, 1, MPI_INT, MASTER_RANK, MPI_COMM_WORLD);
    stop_timer(TRANSFER_TIMER);
    uint64_t total = 0;
    for (int i = 0; i < n; i++) {
        // The cast cannot wrap, because the previous round checked this total. Counts 0, 5, 3 give
        // offsets 0, 0, 5 and a total of 8.
        displs[i] = static_cast<int>(total);
        total += static_cast<uint64_t>(counts[i]);
        checked_mpi_count(total, "Gathered total");
    }
    char* recvbuf = new char[total];
    start_timer(TRANSFER_TIMER);
    MPI_Gatherv(nullptr, 0, MPI_CHAR, recvbuf, counts, displs, MPI_CHAR, MASTER_RANK,
                MPI_COMM_WORLD);
    stop_timer(TRANSFER_TIMER);
    obinstream um(recvbuf, total);
    start_timer(SERIALIZATION_TIMER);
    for (int i = 0; i < n; i++) {
        if (i == _my_rank) continue;
        // The parts lie back to back in rank order, so one stream decodes them in turn; a codec
        // that read more or less than it wrote would shift every later part.
        um >> parts[i];
    }
    stop_timer(SERIALIZATION_TIMER);
    delete[] counts;
    delete[] displs;
    stop_timer(COMMUNICATION_TIMER);
}

// Pairs with slaveBcast on the other workers: length, then bytes, in that order on both sides.
template <class T>
void masterBcast(T& value) {
    start_timer(COMMUNICATION_TIMER);
    ibinstream m;
    start_timer(SERIALIZATION_TIMER);
    m << value;
    int k = checked_mpi_count(m.size(), "Broadcast value");
    stop_timer(SERIALIZATION_TIMER);
    start_timer(TRANSFER_TIMER);
    MPI_Bcast(&k, 1, MPI_INT, MASTER_RANK, MPI_COMM_WORLD);
    MPI_Bcast(m.data(), k, MPI_CHAR, MASTER_RANK, MPI_COMM_WORLD);
    stop_timer(TRANSFER_TIMER);
    stop_timer(COMMUNICATION_TIMER);
}

template <class T>
void slaveBcast(T& value) {
    start_timer(COMMUNICATION_TIMER);
    int k = 0;
    start_timer(TRANSFER_TIMER);
    MPI_Bcast(&k, 1, MPI_INT, MASTER_RANK, MPI_COMM_WORLD);
    stop_timer(TRANSFER_TIMER);
    start_timer(TRANSFER_TIMER);
    // Only the length just received tells this worker how much to allocate.
    char* buf = new char[k];
    MPI_Bcast(buf, k, MPI_CHAR, MASTER_RANK, MPI_COMM_WORLD);
    stop_timer(TRANSFER_TIMER);
    obinstream um(buf, static_cast<uint64_t>(k));
    start_timer(SERIALIZATION_TIMER);
    um >> value;
    stop_timer(SERIALIZATION_TIMER);
    stop_timer(COMMUNICATION_TIMER);
}
