// Timer slots. No assertion here is about speed: every bound compares a slot with times read
// from the same clock just inside and just outside the interval it measured.
#include "runtime/timers.h"

#include <gtest/gtest.h>
#include <sys/time.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

// Sums and differences of wall-clock doubles may round by an ulp.
constexpr double kRounding = 1e-9;

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The clock reads around and inside one start/stop interval of a slot.
struct Interval {
    double outer_begin, inner_begin, inner_end, outer_end;
    double inner() const { return inner_end - inner_begin; }
    double outer() const { return outer_end - outer_begin; }
};

Interval measure(int slot, int pause) {
    Interval r;
    r.outer_begin = get_current_time();
    start_timer(slot);
    r.inner_begin = get_current_time();
    pause_ms(pause);
    r.inner_end = get_current_time();
    stop_timer(slot);
    r.outer_end = get_current_time();
    return r;
}

TEST(Timers, CurrentTimeIsWallClockSeconds) {
    timeval before, after;
    gettimeofday(&before, nullptr);
    const double now = get_current_time();
    gettimeofday(&after, nullptr);
    EXPECT_GE(now, before.tv_sec + before.tv_usec / 1e6);
    EXPECT_LE(now, after.tv_sec + after.tv_usec / 1e6);
}

TEST(Timers, ProcessStartsWithEverySlotZero) {
    // A fresh process: the other tests of this binary have touched the slots.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            bool ok = true;
            for (int s = 0; s < N_TIMERS; s++) ok = ok && get_timer(s) == 0.0;
            // The start time of a slot never started is 0, so a stop adds all the time
            // since 1970.
            const double before = get_current_time();
            stop_timer(SUPERSTEP_TIMER);
            ok = ok && get_timer(SUPERSTEP_TIMER) >= before;
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(Timers, ResetZeroesAndRestartsTheSlot) {
    for (int s = 0; s < N_TIMERS; s++) {
        SCOPED_TRACE(s);
        measure(s, 1);
        start_timer(s);
        pause_ms(10);  // an old start that the reset must replace
        const double before_reset = get_current_time();
        reset_timer(s);
        EXPECT_EQ(get_timer(s), 0.0);
        stop_timer(s);
        const double after_stop = get_current_time();
        EXPECT_LE(get_timer(s), after_stop - before_reset + kRounding);
    }
}

TEST(Timers, IntervalsAccumulateWithoutTheGapsBetweenThem) {
    reset_timer(SERIALIZATION_TIMER);
    const Interval a = measure(SERIALIZATION_TIMER, 2);
    pause_ms(20);
    const Interval b = measure(SERIALIZATION_TIMER, 4);
    const double acc = get_timer(SERIALIZATION_TIMER);
    EXPECT_GE(acc, a.inner() + b.inner() - kRounding);
    EXPECT_LE(acc, a.outer() + b.outer() + kRounding);
}

TEST(Timers, InitZeroesEverySlot) {
    for (int s = 0; s < N_TIMERS; s++) measure(s, 1);
    for (int s = 0; s < N_TIMERS; s++) ASSERT_GT(get_timer(s), 0.0) << s;
    init_timers();
    for (int s = 0; s < N_TIMERS; s++) EXPECT_EQ(get_timer(s), 0.0) << s;
}

TEST(Timers, InitKeepsTheStartTimes) {
    start_timer(TRANSFER_TIMER);
    const double after_start = get_current_time();
    pause_ms(10);
    init_timers();
    const double before_stop = get_current_time();
    stop_timer(TRANSFER_TIMER);
    EXPECT_GE(get_timer(TRANSFER_TIMER), before_stop - after_start - kRounding);
}

TEST(Timers, SecondStopWithoutStartAddsTheWholeTimeSinceTheStartAgain) {
    reset_timer(COMMUNICATION_TIMER);
    start_timer(COMMUNICATION_TIMER);
    pause_ms(2);
    stop_timer(COMMUNICATION_TIMER);
    const double first = get_timer(COMMUNICATION_TIMER);
    stop_timer(COMMUNICATION_TIMER);
    EXPECT_GE(get_timer(COMMUNICATION_TIMER), 2 * first - kRounding);
}

TEST(Timers, SlotsAreIndependent) {
    init_timers();
    start_timer(PHASE_TIMER);
    start_timer(SUPERSTEP_TIMER);
    pause_ms(2);
    stop_timer(SUPERSTEP_TIMER);
    for (int s = 0; s < N_TIMERS; s++)
        if (s != SUPERSTEP_TIMER) {
            EXPECT_EQ(get_timer(s), 0.0) << s;
        }
    EXPECT_GT(get_timer(SUPERSTEP_TIMER), 0.0);
}

}  // namespace
