// Strict parsing of numeric command-line arguments: the whole text must be one decimal
// integer within the given range, so "3x", "", " 3" and out-of-range values are refused
// instead of being read as a prefix the way atoi or strtol would.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>

namespace tools {

// True and *out set when text is a whole decimal integer in [lo, hi].
inline bool parse_int_arg(const char* text, int64_t lo, int64_t hi, int64_t* out) {
    const char* end = text + std::strlen(text);
    int64_t value = 0;
    auto [ptr, ec] = std::from_chars(text, end, value);
    if (ec != std::errc() || ptr != end || text == end || value < lo || value > hi) return false;
    *out = value;
    return true;
}

// Unsigned 64-bit variant for seeds, which use the full range.
inline bool parse_uint64_arg(const char* text, uint64_t* out) {
    const char* end = text + std::strlen(text);
    uint64_t value = 0;
    auto [ptr, ec] = std::from_chars(text, end, value);
    if (ec != std::errc() || ptr != end || text == end) return false;
    *out = value;
    return true;
}

}  // namespace tools
