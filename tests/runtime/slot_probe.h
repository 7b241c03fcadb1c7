// Tells which timer slots a call started and stopped, without asserting on durations.
// Every slot gets a start time well before the call and a zero accumulation; the call then
// runs on the stepping clock. A slot the call started and stopped ends with a positive
// accumulation no longer than the call, and a start time inside the call (checked by one
// closing stop afterwards). A stop without a start would add the planted old start instead.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>

#include "runtime/timers.h"
#include "stepping_clock.h"

class SlotProbe {
public:
    template <class Call>
    explicit SlotProbe(Call&& call) {
        for (int s = 0; s < N_TIMERS; s++) start_timer(s);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        init_timers();
        set_stepping_clock(true);
        before_ = get_current_time();
        call();
        after_ = get_current_time();
        for (int s = 0; s < N_TIMERS; s++) accumulated_[s] = get_timer(s);
        for (int s = 0; s < N_TIMERS; s++) {
            stop_timer(s);
            since_start_[s] = get_timer(s) - accumulated_[s];
            since_before_[s] = get_current_time() - before_;
        }
        set_stepping_clock(false);
    }

    testing::AssertionResult started_and_stopped(int slot) const {
        const double acc = accumulated_[slot];
        if (since_start_[slot] > since_before_[slot] + kRounding)
            return testing::AssertionFailure()
                   << "slot " << slot << " was not started inside the call (accumulated " << acc
                   << " s)";
        if (!(acc > 0))
            return testing::AssertionFailure() << "slot " << slot << " was never stopped";
        if (acc > after_ - before_ + kRounding)
            return testing::AssertionFailure()
                   << "slot " << slot << " accumulated " << acc << " s, more than the call's "
                   << after_ - before_ << " s";
        return testing::AssertionSuccess();
    }

private:
    static constexpr double kRounding = 1e-9;
    double before_ = 0, after_ = 0;
    std::array<double, N_TIMERS> accumulated_{}, since_start_{}, since_before_{};
};
