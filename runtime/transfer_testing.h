// Test-only: lowers the largest piece a payload is sent in, so the splitting of huge
// payloads can be tested without 2 GiB buffers. Every worker must use the same value.
#pragma once

#include <cstdint>

void set_transfer_piece_limit(uint64_t bytes);
