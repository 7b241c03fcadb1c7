// Replaces the C library's gettimeofday in this test binary; the timers read the clock
// through it. Readings follow CLOCK_REALTIME and, while stepping, advance by at least 1 us.
#include "stepping_clock.h"

#include <sys/time.h>
#include <time.h>

#include <cstring>

namespace {
bool stepping = false;
long long last_us = 0;
}  // namespace

void set_stepping_clock(bool on) { stepping = on; }

extern "C" int gettimeofday(struct timeval* __restrict tv, void* __restrict tz) noexcept {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    long long us = static_cast<long long>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
    if (stepping && us <= last_us) us = last_us + 1;
    last_us = us;
    tv->tv_sec = us / 1000000;
    tv->tv_usec = us % 1000000;
    if (tz) std::memset(tz, 0, sizeof(struct timezone));
    return 0;
}
