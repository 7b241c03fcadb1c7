// Point-to-point transfer of one encoded payload: an 8-byte count, then the payload, both
// as blocking MPI_CHAR messages with tag 0. MPI takes int counts, so a payload of 2^31
// bytes or more goes out as consecutive pieces of at most 2^31 - 1 bytes; below that the
// wire format is exactly one count message and one payload message.
#pragma once

#include <cstdint>

#include "runtime/serialization.h"

void vornak_send(char* buf, int size, int dst);
void vornak_recv(char* buf, int size, int src);

void send_ibinstream(ibinstream& m, int dst);
obinstream recv_obinstream(int src);
