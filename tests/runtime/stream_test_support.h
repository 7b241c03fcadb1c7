// Helpers shared by the codec tests: a receiver-side read stream over a write stream's
// bytes, and a bit-exact comparison for every type that has a codec (doubles compare by
// their bytes, so -0.0 and NaN payloads must survive a round trip too).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/serialization.h"

namespace stream_test {

// A read stream over a copy of the bytes, owning its buffer as a received payload does.
inline obinstream reader_for(const std::vector<char>& bytes) {
    char* b = new char[bytes.size()];
    if (!bytes.empty()) std::memcpy(b, bytes.data(), bytes.size());
    return obinstream(b, bytes.size());
}
inline obinstream reader_for(const ibinstream& m) { return reader_for(m.buf); }

inline std::vector<unsigned char> bytes_of(const ibinstream& m) {
    return std::vector<unsigned char>(m.buf.begin(), m.buf.end());
}

inline bool same(char a, char b) { return a == b; }
inline bool same(bool a, bool b) { return a == b; }
inline bool same(int a, int b) { return a == b; }
inline bool same(uint64_t a, uint64_t b) { return a == b; }
inline bool same(double a, double b) { return std::memcmp(&a, &b, sizeof(double)) == 0; }
inline bool same(const std::string& a, const std::string& b) { return a == b; }
inline bool same(const doublepair& a, const doublepair& b) {
    return a.flag == b.flag && same(a.value, b.value);
}
inline bool same(const intpair& a, const intpair& b) {
    return a.first == b.first && a.second == b.second;
}
inline bool same(const inttriplet& a, const inttriplet& b) {
    return a.first == b.first && a.second == b.second && a.third == b.third;
}
inline bool same(const vwpair& a, const vwpair& b) { return a.v == b.v && a.w == b.w; }
template <class K, class M>
bool same(const msgpair<K, M>& a, const msgpair<K, M>& b) {
    return same(a.key, b.key) && same(a.msg, b.msg);
}
template <class T>
bool same(const std::vector<T>& a, const std::vector<T>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (!same(a[i], b[i])) return false;
    return true;
}

inline double double_from_bits(uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

}  // namespace stream_test
