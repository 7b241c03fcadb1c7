// Counters and pending failures behind hdfs_faults.h. A mutex guards them because the
// cost is one lock per call, small next to the system call that follows.
#include <algorithm>
#include <mutex>
#include <vector>

#include "fault_points.h"

namespace {

constexpr int kOps = static_cast<int>(HdfsOp::ConnectLocal) + 1;

struct FaultState {
    std::mutex lock;
    int calls[kOps] = {};
    std::vector<int> failAt[kOps];  // call numbers (1-based, since the reset) that fail
};

FaultState& state() {
    static FaultState s;
    return s;
}

}  // namespace

void hdfs_fail_nth(HdfsOp op, int n) {
    FaultState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    int i = static_cast<int>(op);
    if (n >= 1) s.failAt[i].push_back(s.calls[i] + n);
}

void hdfs_faults_reset() {
    FaultState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    for (int i = 0; i < kOps; ++i) {
        s.calls[i] = 0;
        s.failAt[i].clear();
    }
}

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
    return pending.size() != before;
}
