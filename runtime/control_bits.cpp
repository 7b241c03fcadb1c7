/*
 * Keeps one process-wide byte in which flags accumulate by OR until clearBits zeroes them. getBit
 * tests a byte passed in, so a combined byte can be queried without touching the local one.
 */
#include "runtime/control_bits.h"

char global_bor_bitmap = 0;
int global_ghost_threshold = 0;

void clearBits() { global_bor_bitmap = 0; }

void setBit(int bit) {
    // Indices from 7 on have no bit inside the byte; negative ones name nothing.
    if (bit < 0 || bit > 6) return;
    global_bor_bitmap = static_cast<char>(global_bor_bitmap | ((2 << bit) & 0xff));
}

bool getBit(int bit, char bits) {
    if (bit < 0 || bit > 6) return false;
    return (static_cast<unsigned char>(bits) & (2u << bit)) != 0;
}

void hasMsg() { global_bor_bitmap = static_cast<char>(global_bor_bitmap | 2); }
void forceTerminate() { global_bor_bitmap = static_cast<char>(global_bor_bitmap | 4); }
void wakeAll() { global_bor_bitmap = static_cast<char>(global_bor_bitmap | 8); }

// The sum wraps to 32 bits before widening: v = -1 adds 0x9e3779b8, with no sign extension.
void hash_combine(uint64_t& seed, int v) {
    uint64_t t = static_cast<uint32_t>(static_cast<uint32_t>(v) + 0x9e3779b9u);
    seed ^= t + (seed << 6) + (seed >> 2);
}

void set_ghost_threshold(int threshold) { global_ghost_threshold = threshold; }
