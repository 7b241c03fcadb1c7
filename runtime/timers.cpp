/*
 * Keeps a running total of wall-clock seconds per slot: start_timer stamps the slot, stop_timer
 * adds the time since that stamp, and get_timer reads the total.
 */
#include "runtime/timers.h"

#include <sys/time.h>

namespace {
double _timers[N_TIMERS];    // start times
double _acc_time[N_TIMERS];  // accumulated times
}  // namespace

double get_current_time() {
    timeval t;
    gettimeofday(&t, nullptr);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1000000.0;
}

void start_timer(int slot) { _timers[slot] = get_current_time(); }

// The total moves only here, so a running slot reads as its finished intervals.
void stop_timer(int slot) {
    double now = get_current_time();
    _acc_time[slot] = (now - _timers[slot]) + _acc_time[slot];
}

void reset_timer(int slot) {
    _timers[slot] = get_current_time();
    _acc_time[slot] = 0;
}

void init_timers() {
    for (double& t : _acc_time) t = 0;
}

double get_timer(int slot) { return _acc_time[slot]; }
