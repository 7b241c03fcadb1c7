// The output line "%d \t %e\n" of one vertex, formatted without printf and byte for byte
// as printf gives it. Ranks between 1e-16 and 1e6 (every rank of a real job) take an exact
// integer path: with d = m * 2^-s, the seven digits are m * 10^k >> s for one 128-bit
// product, rounded half to even on the bits shifted out, as glibc rounds the exact value.
// Every other double (zero, subnormals, huge values, inf, nan) goes to std::to_chars'
// exact six-digit path, which also matches printf but costs three times as much.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>

// The longest line: an 11-character id, 3 separators, 14 characters of rank, a newline.
constexpr int RANK_LINE_MAX = 29;

namespace rank_line_detail {

constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

constexpr uint64_t kPow10[] = {1ull,
                               10ull,
                               100ull,
                               1000ull,
                               10000ull,
                               100000ull,
                               1000000ull,
                               10000000ull,
                               100000000ull,
                               1000000000ull,
                               10000000000ull,
                               100000000000ull,
                               1000000000000ull,
                               10000000000000ull,
                               100000000000000ull,
                               1000000000000000ull,
                               10000000000000000ull,
                               100000000000000000ull,
                               1000000000000000000ull,
                               10000000000000000000ull};

inline char* exact_fallback(char* out, double pr) {
    return std::to_chars(out, out + 14, pr, std::chars_format::scientific, 6).ptr;
}

}  // namespace rank_line_detail

// Writes the rank as "%e" does at out (room for 14 bytes); returns the end.
inline char* format_rank(char* out, double pr) {
    using namespace rank_line_detail;
#ifdef __SIZEOF_INT128__
    uint64_t bits;
    std::memcpy(&bits, &pr, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    // pr lies in [2^e2, 2^(e2+1)), so floor(log10 pr) is e2 * log10(2) floored, or one more.
    const int e2 = biased - 1023;
    int exp10 = (e2 * 78913) >> 18;
    int k = 6 - exp10;  // pr * 10^k lies in [10^6, 10^8)
    if (biased == 0 || k < 1 || k > 22) return exact_fallback(out, pr);
    const uint64_t m = (bits & ((1ull << 52) - 1)) | (1ull << 52);
    const int s = 1075 - biased;  // pr = m / 2^s, and 1 <= s <= 127 for these k
    auto digits_at = [&](int kk, unsigned __int128* rest) {
        unsigned __int128 t = static_cast<unsigned __int128>(m);
        // 10^kk as a 128-bit number: 10^19 fits 64 bits, beyond that one more factor.
        t *= kk <= 19 ? kPow10[kk] : kPow10[19];
        if (kk > 19) t *= kPow10[kk - 19];
        *rest = t & ((static_cast<unsigned __int128>(1) << s) - 1);
        return static_cast<uint64_t>(t >> s);
    };
    unsigned __int128 rest;
    uint64_t q = digits_at(k, &rest);
    if (q >= 10000000) {
        exp10++;
        q = digits_at(--k, &rest);
    }
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (s - 1);
    if (rest > half || (rest == half && (q & 1))) q++;
    if (q == 10000000) {  // 9.9999995 rounds up to 1.000000e+01
        q = 1000000;
        exp10++;
    }
    char* o = out;
    if (bits >> 63) *o++ = '-';
    const uint32_t head = static_cast<uint32_t>(q / 1000000);
    uint32_t tail = static_cast<uint32_t>(q % 1000000);
    o[0] = static_cast<char>('0' + head);
    o[1] = '.';
    std::memcpy(o + 2, kPairs + 2 * (tail / 10000), 2);
    tail %= 10000;
    std::memcpy(o + 4, kPairs + 2 * (tail / 100), 2);
    std::memcpy(o + 6, kPairs + 2 * (tail % 100), 2);
    o[8] = 'e';
    o[9] = exp10 < 0 ? '-' : '+';
    std::memcpy(o + 10, kPairs + 2 * (exp10 < 0 ? -exp10 : exp10), 2);  // |exp10| <= 17
    return o + 12;
#else
    return exact_fallback(out, pr);
#endif
}

// Writes the line for (id, pr) at out, which has room for RANK_LINE_MAX bytes; returns the
// end of the line. No NUL is written.
inline char* format_rank_line(char* out, int id, double pr) {
    out = std::to_chars(out, out + 11, id).ptr;
    std::memcpy(out, " \t ", 3);
    out += 3;
    out = format_rank(out, pr);
    *out++ = '\n';
    return out;
}
