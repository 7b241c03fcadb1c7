// The parser's one-pass path. Nearly every input line is plain: single
// spaces, one tab, unsigned or '-' integers. That path reads such a line once, left to
// right, without cutting it, and leaves every other line, valid or not, to the general
// parser, which then decides and words any refusal. So the fast path never has to agree
// with the general one on a message, only on the vertex it builds from a plain line.
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "apps/pagerank/decimal_value.h"
#include "apps/pagerank/vertex_line.h"
#include "apps/pagerank/vertex_line_paths.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The value of the first n (1 to 8) digits of word, the bytes of a text xor '0' (first
// byte lowest): moved to the top with zeros below, then pairs, quads and octets are joined
// by one multiplication each.
inline uint64_t swar_value(uint64_t word, size_t n) {
    uint64_t v = word << (8 * (8 - n));
    v = ((v & 0x0f0f0f0f0f0f0f0full) * 2561) >> 8;
    v = ((v & 0x00ff00ff00ff00ffull) * 6553601) >> 16;
    return ((v & 0x0000ffff0000ffffull) * 42949672960001ull) >> 32;
}

// The number of leading decimal digits in the 8 bytes at p (first byte lowest), and their
// value. A byte is a digit when, xor '0', it is at most 9; the first non-digit decides, so
// a carry out of a non-digit byte into later ones changes nothing.
inline int swar_digits(const char* p, uint64_t& value) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    const uint64_t t = word ^ 0x3030303030303030ull;
    const uint64_t other = (t | (t + 0x0606060606060606ull)) & 0xf0f0f0f0f0f0f0f0ull;
    const int n = other == 0 ? 8 : __builtin_ctzll(other) >> 3;
    if (n == 0) return 0;
    value = swar_value(t, static_cast<size_t>(n));
    return n;
}

// At p: an optional '-' and 1 to 10 digits inside the 32-bit range, then sep, or the end
// of the line when may_end. p moves past the separator, or onto the end. The byte at the
// end is a NUL or a carriage return, so no scan runs past it; words of 8 bytes are read
// only where they lie inside the line and its NUL (limit).
bool plain_int(const char*& p, const char* end, const char* limit, char sep, bool may_end,
               int& out) {
    const bool negative = *p == '-';
    const char* digits = p + negative;
    const char* q = digits;
    uint64_t v = 0;
    if (limit - q >= 8) {
        const int n = swar_digits(q, v);
        q += n;
        if (n == 8)  // longer numbers go on a digit at a time
            while (is_digit(*q)) v = v * 10 + static_cast<uint64_t>(*q++ - '0');
    } else {
        while (is_digit(*q)) v = v * 10 + static_cast<uint64_t>(*q++ - '0');
    }
    if (q == digits || q - digits > 10 || v > 2147483647ull + negative) return false;
    if (q == end) {
        if (!may_end) return false;
        p = q;
    } else if (*q == sep) {
        p = q + 1;
    } else {
        return false;
    }
    out = static_cast<int>(negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v));
    return true;
}

// At p: a finite factor in the general parser's decimal grammar, then a space. Up to 15
// plain digits are an exact integer as a double, which is what strtod reads them as.
bool plain_factor(const char*& p, double& out) {
    const char* start = p;
    const char* digits = p + (*p == '+' || *p == '-');
    const char* q = digits;
    while (is_digit(*q)) q++;
    if (start == digits && q != digits && q - digits <= 15 && *q == ' ') {
        uint64_t v = 0;
        for (const char* d = digits; d < q; d++) v = v * 10 + static_cast<uint64_t>(*d - '0');
        out = static_cast<double>(v);
    } else {
        bool any = q != digits;
        if (*q == '.')
            for (q++; is_digit(*q); q++) any = true;
        if (!any) return false;
        if (*q == 'e' || *q == 'E') {
            q++;
            if (*q == '+' || *q == '-') q++;
            if (!is_digit(*q)) return false;
            while (is_digit(*q)) q++;
        }
        // A space cannot be the end's byte, so q lies inside the line.
        if (*q != ' ' || !decimal_value(start, q, out) || !std::isfinite(out)) return false;
    }
    p = q + 1;
    return true;
}

// Bits i of 64 bytes at p: byte i is a space, byte i is a digit. Bytes from n on count as
// neither; nothing at or beyond limit is read.
struct ByteClasses {
    uint64_t space, digit;
};

ByteClasses classify64(const char* p, size_t n, const char* limit) {
    alignas(16) char copy[64];
    if (limit - p < 64) {
        std::memset(copy, 0, sizeof copy);
        std::memcpy(copy, p, std::min<size_t>(n, 64));
        p = copy;
    }
    ByteClasses c{0, 0};
    for (int i = 0; i < 4; i++) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(b, _mm_set1_epi8('0' - 1)),
                                            _mm_cmplt_epi8(b, _mm_set1_epi8('9' + 1)));
        const auto bits = [](__m128i m) {
            return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(m)));
        };
        c.space |= bits(_mm_cmpeq_epi8(b, _mm_set1_epi8(' '))) << (16 * i);
        c.digit |= bits(digit) << (16 * i);
    }
    const uint64_t valid = n >= 64 ? ~0ull : (1ull << n) - 1;
    c.space &= valid;
    c.digit &= valid;
    return c;
}

// The value of the len (1 to 10) digits at p.
inline uint64_t digits_value(const char* p, size_t len, const char* limit) {
    uint64_t word = 0;
    if (limit - p >= 8)  // a plain load; a copy of a variable length would go through memory
        std::memcpy(&word, p, 8);
    else
        std::memcpy(&word, p, static_cast<size_t>(limit - p));
    if (len <= 4) {  // block and worker ids: two multiplications instead of three
        uint32_t t = (static_cast<uint32_t>(word) ^ 0x30303030u) << (8 * (4 - len));
        t = ((t & 0x0f0f0f0fu) * 2561) >> 8;
        t = ((t & 0x00ff00ffu) * 6553601) >> 16;
        return t & 0xffffu;
    }
    uint64_t v = swar_value(word ^ 0x3030303030303030ull, std::min<size_t>(len, 8));
    for (size_t i = 8; i < len; i++) v = v * 10 + static_cast<uint64_t>(p[i] - '0');
    return v;
}

// The out-edges of [s, end), which starts with the space after factorN, when it holds
// only digits and single spaces (a last one allowed): the separators are found 64 bytes at
// a time, so the fields' values are read independently of each other instead of one long
// chain of byte compares. False, leaving edges as they were, for any other region.
bool edges_by_classes(const char* s, const char* end, const char* limit, int num_workers,
                      std::vector<triplet>& edges) {
    // The edges go to a list kept from line to line (a worker parses on one thread), then
    // into the vertex's own list in one allocation of the exact size, the capacity that the
    // general parser's count of fields gives it too.
    static std::vector<triplet> read;
    read.clear();
    const size_t n = static_cast<size_t>(end - s);
    int value[3];
    int k = 0;
    const auto field = [&](size_t from, size_t to) __attribute__((always_inline)) {
        const size_t len = to - from;  // >= 1: no two spaces follow each other
        if (len > 10) return false;
        const uint64_t v = digits_value(s + from, len, limit);
        if (v > 2147483647ull) return false;
        value[k++] = static_cast<int>(v);
        if (k == 3) {
            if (value[2] >= num_workers) return false;
            read.push_back({value[0], value[1], value[2]});
            k = 0;
        }
        return true;
    };
    size_t at = 0;         // the space in front of the field being read
    uint64_t carried = 0;  // the previous block's last byte was a space
    for (size_t o = 0; o < n; o += 64) {
        const ByteClasses c = classify64(s + o, n - o, limit);
        const uint64_t all = n - o >= 64 ? ~0ull : (1ull << (n - o)) - 1;
        if ((c.space | c.digit) != all || (c.space & ((c.space << 1) | carried)) != 0) return false;
        carried = c.space >> 63;
        for (uint64_t sp = o == 0 ? c.space & (c.space - 1) : c.space; sp != 0; sp &= sp - 1) {
            const size_t next = o + static_cast<size_t>(__builtin_ctzll(sp));
            if (!field(at + 1, next)) return false;
            at = next;
        }
    }
    if (at + 1 < n && !field(at + 1, n)) return false;  // else the line ends in a space
    if (k != 0) return false;
    edges.assign(read.begin(), read.end());
    return true;
}

}  // namespace

bool parse_plain_vertex_line(const char* line, size_t len, int init_mode, int my_rank,
                             int num_workers, PRVertex* v) {
    const char* const limit = line + len + 1;  // the NUL behind the line is readable too
    const char* end = line + len;
    if (len > 0 && end[-1] == '\r') end--;  // as the general parser drops it
    const char* p = line;
    double factor_a, factor_b;
    int factor_n;
    if (!plain_int(p, end, limit, ' ', false, v->id) ||
        !plain_int(p, end, limit, ' ', false, v->bid) ||
        !plain_int(p, end, limit, '\t', false, v->wid) || v->wid != my_rank ||
        !plain_factor(p, factor_a) || !plain_factor(p, factor_b) ||
        !plain_int(p, end, limit, ' ', true, factor_n))
        return false;
    const double pr = initial_rank(init_mode, factor_a, factor_b, factor_n);
    if (!std::isfinite(pr)) return false;
    std::vector<triplet>& edges = v->value.edges;
    if (p < end) {
        if (edges_by_classes(p - 1, end, limit, num_workers, edges)) {
            v->value.pr = pr;
            return true;
        }
        // Signs and the like: a field at a time. One space in front of every out-edge field
        // (and perhaps one at the end) is the general parser's count of fields, so the list
        // gets the same capacity.
        edges.reserve(static_cast<size_t>(std::count(p - 1, end, ' ')) / 3);
        while (p < end) {
            triplet e;
            if (!plain_int(p, end, limit, ' ', false, e.vid) ||
                !plain_int(p, end, limit, ' ', false, e.bid) ||
                !plain_int(p, end, limit, ' ', true, e.wid) || e.wid < 0 || e.wid >= num_workers) {
                std::vector<triplet>().swap(edges);
                return false;
            }
            edges.push_back(e);
        }
    }
    v->value.pr = pr;
    return true;
}
