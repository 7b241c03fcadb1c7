// One way for the system to give up: a single line on standard error, exit status -1.
// Under mpiexec a worker that exits non-zero takes the whole job down with it, so no
// other worker is left waiting in a collective call.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void fatal(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

[[noreturn]] inline void fatal(const char* fmt, ...) {
    std::fflush(stdout);
    va_list args;
    va_start(args, fmt);
    std::vfprintf(stderr, fmt, args);
    va_end(args);
    std::fflush(stderr);
    std::exit(-1);
}

// Ends the process with status -1 after a failure whose message is already written.
[[noreturn]] inline void fatal_exit() {
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(-1);
}
