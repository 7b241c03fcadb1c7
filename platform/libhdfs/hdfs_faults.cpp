// Counters and pending failures behind hdfs_faults.h. A mutex guards them because the
// cost is one lock per call, small next to the system call that follows.
#include <errno.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "fault_points.h"

namespace {

// Sizes the per-operation arrays below, so an HdfsOp value above Close would index past their end.
constexpr int kOps = static_cast<int>(HdfsOp::Close) + 1;

struct FaultState {
    std::mutex lock;
    int calls[kOps] = {};
    std::vector<int> failAt[kOps];    // call numbers (1-based, since the reset) that fail
    int readLimit = 0;                // 0: none
    unsigned long long readSeed = 0;  // splitmix64 state of the random lengths; 0: off
    bool walkForced = false;
    int openat2Lookups = 0;
};

// Built on the first call, which C++ makes thread-safe, so even a caller running during static
// initialization finds a constructed mutex.
FaultState& state() {
    static FaultState s;
    return s;
}

}  // namespace

void hdfs_fail_nth(HdfsOp op, int n) {
    FaultState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    int i = static_cast<int>(op);
    // Counts from now, not from the reset: after 3 calls, n = 2 stores 5, so the second call from
    // here fails. An n below 1 adds nothing.
    if (n >= 1) s.failAt[i].push_back(s.calls[i] + n);
}

void hdfs_faults_reset() {
    FaultState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    // Counters and pending numbers go together: failAt holds absolute call numbers, so a leftover
    // 5 would hit the fifth call after the reset.
    for (int i = 0; i < kOps; ++i) {
        s.calls[i] = 0;
        s.failAt[i].clear();
    }
    s.readLimit = 0;
    s.readSeed = 0;
    s.walkForced = false;
    s.openat2Lookups = 0;
}

void hdfs_force_component_walk(bool on) {
    FaultState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.walkForced = on;
}

bool hdfs_component_walk_forced() {
    FaultState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.walkForced;
}

void hdfs_count_openat2_lookup() {
    FaultState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.openat2Lookups++;
}

int hdfs_openat2_lookups() {
    FaultState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.openat2Lookups;
}

void hdfs_limit_reads(int max_bytes) {
    FaultState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.readLimit = max_bytes > 0 ? max_bytes : 0;
}

void hdfs_random_short_reads(unsigned long long seed) {
    FaultState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    // Also restarts the sequence, so setting the same seed again repeats the same draws.
    s.readSeed = seed;
}

int hdfs_read_length(int asked) {
    FaultState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    int length = s.readLimit > 0 ? std::min(asked, s.readLimit) : asked;
    if (s.readSeed != 0) {
        // splitmix64, so a seed gives the same lengths on every machine.
        unsigned long long z = (s.readSeed += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        // Draws from 1 up to the limited length: asked 65536 with a limit of 100 gives 1 to 100.
        // It must not be 0, which LineReader::fill takes as the end of the file.
        length = 1 + static_cast<int>(z % static_cast<unsigned long long>(length));
    }
    return length;
}

// Includes the calls that were made to fail, since hdfs_fault_hit counts before it decides.
int hdfs_call_count(HdfsOp op) {
    FaultState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.calls[static_cast<int>(op)];
}

bool hdfs_fault_hit(HdfsOp op) {
    FaultState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    int i = static_cast<int>(op);
    int call = ++s.calls[i];
    std::vector<int>& pending = s.failAt[i];
    size_t before = pending.size();
    pending.erase(std::remove(pending.begin(), pending.end(), call), pending.end());
    if (pending.size() == before) return false;
    errno = EIO;  // a failed libhdfs call sets errno; this is the reason a message shows
    return true;
}
