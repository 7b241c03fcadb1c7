// Test-only wall clock for the MPI runtime tests. While stepping is on, every reading is
// strictly later than the one before, so a timer slot that was started and then stopped
// always accumulates a positive time, even for an interval shorter than a microsecond;
// that tells a stopped slot from one that was only started. Off, it is the real clock.
#pragma once

void set_stepping_clock(bool on);
