// The output line "%d \t %e\n" of one vertex, formatted without printf: std::to_chars with
// six digits in scientific form is exact (correctly rounded, like glibc's printf) and gives
// printf's bytes for every double, inf and nan included, at a fifth of a printf's cost.
// (Rounding the shortest form instead, with the exact path for ties, measured no faster.)
#pragma once

#include <charconv>
#include <cstring>

// The longest line: an 11-character id, 3 separators, 14 characters of rank, a newline.
constexpr int RANK_LINE_MAX = 29;

// Writes the line for (id, pr) at out, which has room for RANK_LINE_MAX bytes; returns the
// end of the line. No NUL is written.
inline char* format_rank_line(char* out, int id, double pr) {
    out = std::to_chars(out, out + 11, id).ptr;
    std::memcpy(out, " \t ", 3);
    out += 3;
    out = std::to_chars(out, out + 14, pr, std::chars_format::scientific, 6).ptr;
    *out++ = '\n';
    return out;
}
