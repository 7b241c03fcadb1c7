// The five timer slots every worker measures itself with: a start time and an accumulated
// time each, in wall-clock seconds. Only the master prints them.
#pragma once

constexpr int PHASE_TIMER = 0;
constexpr int SERIALIZATION_TIMER = 1;
constexpr int TRANSFER_TIMER = 2;
constexpr int COMMUNICATION_TIMER = 3;
constexpr int SUPERSTEP_TIMER = 4;
constexpr int N_TIMERS = 5;

double get_current_time();
void start_timer(int slot);
void stop_timer(int slot);
void reset_timer(int slot);
void init_timers();
double get_timer(int slot);

// Adds the time from its construction to the end of its scope to one slot.
class ScopedTimer {
public:
    explicit ScopedTimer(int slot) : slot_(slot) { start_timer(slot); }
    ~ScopedTimer() { stop_timer(slot_); }
    ScopedTimer(const ScopedTimer&) = delete;
    ScopedTimer& operator=(const ScopedTimer&) = delete;

private:
    int slot_;
};
