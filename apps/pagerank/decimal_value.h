// The value of a decimal number exactly as strtod reads it, by std::from_chars: both round
// correctly to the nearest double, so they agree wherever from_chars gives a value; where
// it reports the number out of range (overflow, underflow) strtod's own answer is taken.
#pragma once

#include <charconv>
#include <cstdlib>
#include <system_error>

// [begin, end) holds [sign] digits [. digits] [(e|E) [sign] digits], checked by the caller,
// and the byte at end cannot continue a number (a separator, a NUL). False when strtod
// would not read exactly those bytes.
inline bool decimal_value(const char* begin, const char* end, double& out) {
    const char* p = begin + (*begin == '+');  // from_chars takes no plus sign
    const auto [stop, ec] = std::from_chars(p, end, out);
    if (ec == std::errc() && stop == end) return true;
    char* parsed = nullptr;
    out = std::strtod(begin, &parsed);
    return parsed == end;
}
