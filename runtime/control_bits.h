// The per-worker control byte. Bit index n (0..6) is the mask 2 << n; workers OR their
// bytes at the start of every superstep, so a bit set anywhere acts everywhere at once.
#pragma once

#include <cstdint>

extern char global_bor_bitmap;
extern int global_ghost_threshold;

constexpr int HAS_MSG_BIT = 0;
constexpr int FORCE_TERMINATE_BIT = 1;
constexpr int WAKE_ALL_BIT = 2;

void clearBits();
void setBit(int bit);
// Reads the given byte (normally the OR of all workers), not the local bitmap.
bool getBit(int bit, char bits);
void hasMsg();
void forceTerminate();
void wakeAll();

void hash_combine(uint64_t& seed, int v);
void set_ghost_threshold(int threshold);
