/*
 * Sends a stream to one worker as a byte count and then its payload in pieces; the receiver works
 * out the same piece sizes from the count, so both ends must hold the same piece_limit.
 */
#include "runtime/transfer.h"

#include <mpi.h>

#include <climits>

#include "runtime/transfer_testing.h"

namespace {
uint64_t piece_limit = INT_MAX;
}

void set_transfer_piece_limit(uint64_t bytes) { piece_limit = bytes ? bytes : INT_MAX; }

void vornak_send(char* buf, int size, int dst) {
    MPI_Send(buf, size, MPI_CHAR, dst, 0, MPI_COMM_WORLD);
}

void vornak_recv(char* buf, int size, int src) {
    MPI_Recv(buf, size, MPI_CHAR, src, 0, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
}

void send_ibinstream(ibinstream& m, int dst) {
    uint64_t n = m.size();
    vornak_send(reinterpret_cast<char*>(&n), sizeof(n), dst);
    uint64_t off = 0;
    // The body runs once even for n = 0, so an empty payload still has its zero-length message,
    // matched by the receiver's loop.
    do {
        uint64_t piece = n - off < piece_limit ? n - off : piece_limit;
        vornak_send(m.data() + off, static_cast<int>(piece), dst);
        off += piece;
    } while (off < n);
}

obinstream recv_obinstream(int src) {
    uint64_t n = 0;
    vornak_recv(reinterpret_cast<char*>(&n), sizeof(n), src);
    char* buf = new char[n];
    uint64_t off = 0;
    do {
        uint64_t piece = n - off < piece_limit ? n - off : piece_limit;
        vornak_recv(buf + off, static_cast<int>(piece), src);
        off += piece;
    } while (off < n);
    return obinstream(buf, n);
}
