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

// Compares in 64 bits before narrowing: 2147483647 bytes pass, 2147483648 end the job with what
// named in the message.
inline int checked_mpi_count(uint64_t bytes, const char* what) {
    if (bytes > static_cast<uint64_t>(INT_MAX))
        fatal("%s of %llu bytes exceeds the 2147483647-byte limit of one MPI transfer\n", what,
              static_cast<unsigned long long>(bytes));
    return static_cast<int>(bytes);
}

// Runs on the non-master ranks while the master runs masterGather; both sides must enter the two
// collectives in the same order with the same T.
template <class T>
void slaveGather(T& value) {
    const ScopedTimer communication(COMMUNICATION_TIMER);
    ibinstream m;
    int k;
    {
        const ScopedTimer serialization(SERIALIZATION_TIMER);
        m << value;
        k = checked_mpi_count(m.size(), "Gathered value");
    }
    const ScopedTimer transfer(TRANSFER_TIMER);
    // The receive arguments count only at the root, so null is enough here.
    MPI_Gather(&k, 1, MPI_INT, nullptr, 1, MPI_INT, MASTER_RANK, MPI_COMM_WORLD);
    MPI_Gatherv(m.data(), k, MPI_CHAR, nullptr, nullptr, nullptr, MPI_CHAR, MASTER_RANK,
                MPI_COMM_WORLD);
}

// parts needs an entry for each worker beforehand; the master's own entry is left as it was.
template <class T>
void masterGather(std::vector<T>& parts) {
    const int n = _num_workers;
    const ScopedTimer communication(COMMUNICATION_TIMER);
    // The master sends zero bytes, so its count is 0 and it takes no room in the buffer.
    int k = 0;
    std::vector<int> counts(n), displs(n);
    {
        const ScopedTimer transfer(TRANSFER_TIMER);
        MPI_Gather(&k, 1, MPI_INT, counts.data(), 1, MPI_INT, MASTER_RANK, MPI_COMM_WORLD);
    }
    uint64_t total = 0;
    for (int i = 0; i < n; i++) {
        // The cast cannot wrap, because the previous round checked total. Counts 0, 12 and 8 give
        // offsets 0, 0 and 12 and a total of 20.
        displs[i] = static_cast<int>(total);
        total += static_cast<uint64_t>(counts[i]);
        checked_mpi_count(total, "Gathered total");
    }
    char* recvbuf = new char[total];
    {
        const ScopedTimer transfer(TRANSFER_TIMER);
        MPI_Gatherv(nullptr, 0, MPI_CHAR, recvbuf, counts.data(), displs.data(), MPI_CHAR,
                    MASTER_RANK, MPI_COMM_WORLD);
    }
    // The stream owns recvbuf from here and frees it with delete[].
    obinstream um(recvbuf, total);
    const ScopedTimer serialization(SERIALIZATION_TIMER);
    // The parts lie back to back in rank order, so one stream reads them all; a codec that read
    // more or less than was written would shift every later part.
    for (int i = 0; i < n; i++) {
        if (i == _my_rank) continue;
        um >> parts[i];
    }
}

// Pairs with slaveBcast on the other ranks; value is only read here.
template <class T>
void masterBcast(T& value) {
    const ScopedTimer communication(COMMUNICATION_TIMER);
    ibinstream m;
    int k;
    {
        const ScopedTimer serialization(SERIALIZATION_TIMER);
        m << value;
        k = checked_mpi_count(m.size(), "Broadcast value");
    }
    const ScopedTimer transfer(TRANSFER_TIMER);
    MPI_Bcast(&k, 1, MPI_INT, MASTER_RANK, MPI_COMM_WORLD);
    MPI_Bcast(m.data(), k, MPI_CHAR, MASTER_RANK, MPI_COMM_WORLD);
}

template <class T>
void slaveBcast(T& value) {
    const ScopedTimer communication(COMMUNICATION_TIMER);
    int k = 0;
    char* buf;
    {
        const ScopedTimer transfer(TRANSFER_TIMER);
        MPI_Bcast(&k, 1, MPI_INT, MASTER_RANK, MPI_COMM_WORLD);
        // The buffer can be sized only once the first broadcast has delivered k.
        buf = new char[k];
        MPI_Bcast(buf, k, MPI_CHAR, MASTER_RANK, MPI_COMM_WORLD);
    }
    obinstream um(buf, static_cast<uint64_t>(k));
    const ScopedTimer serialization(SERIALIZATION_TIMER);
    um >> value;
}
