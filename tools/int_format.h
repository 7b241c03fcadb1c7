// Decimal formatting of 32-bit ints straight into an output buffer. Part files hold mostly
// integers, and printf's format interpretation would dominate the writing time, so digits
// are produced two at a time from a table.
#pragma once

#include <cstdint>
#include <cstring>

namespace tools {

// Writes value in decimal ("%d") at out, returns the position after the last digit.
// At most 11 characters are written.
inline char* format_int(char* out, int32_t value) {
    static const char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    uint32_t mag = static_cast<uint32_t>(value);
    if (value < 0) {
        *out++ = '-';
        mag = 0u - mag;
    }
    char tmp[10];
    char* p = tmp + sizeof tmp;
    while (mag >= 100) {
        const uint32_t pair = (mag % 100) * 2;
        mag /= 100;
        p -= 2;
        std::memcpy(p, kPairs + pair, 2);
    }
    if (mag >= 10) {
        p -= 2;
        std::memcpy(p, kPairs + mag * 2, 2);
    } else {
        *--p = static_cast<char>('0' + mag);
    }
    const size_t len = static_cast<size_t>(tmp + sizeof tmp - p);
    std::memcpy(out, p, len);
    return out + len;
}

}  // namespace tools
