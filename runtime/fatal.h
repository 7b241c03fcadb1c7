// One way for the system to give up: a single line on standard error, exit status -1.
// Under mpiexec a worker that exits non-zero takes the whole job down with it, so no
// other worker is left waiting in a collective call.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#ifdef BLOCKRANK_FUZZ
#include <string>

// Fuzz builds only: a fatal error becomes this exception, so one fuzzer process can check
// thousands of inputs that must each end in a clear error instead of stopping at the first.
struct fatal_error {
    std::string message;
};
#endif

[[noreturn]] inline void fatal(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

[[noreturn]] inline void fatal(const char* fmt, ...) {
#ifdef BLOCKRANK_FUZZ
    char text[512];
    va_list fuzz_args;
    va_start(fuzz_args, fmt);
    std::vsnprintf(text, sizeof text, fmt, fuzz_args);
    va_end(fuzz_args);
    throw fatal_error{text};
#endif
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
