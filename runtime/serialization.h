// The write stream (ibinstream) and read stream (obinstream) with the codec of every type
// that crosses between workers. Values are stored as their native little-endian bytes,
// back to back, with no tags or padding. Vectors of int and double move as one block;
// message lists element by element, so a vertex message is 12 bytes and a block message 5.
//
// Reads are bounds-checked once per value or per block: a payload that ends early is a
// corrupted message, and ends the job with a clear line instead of reading past the buffer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "runtime/fatal.h"
#include "runtime/value_types.h"

class ibinstream {
public:
    std::vector<char> buf;

    uint64_t size() const { return buf.size(); }
    char* data() { return buf.data(); }
    const char* data() const { return buf.data(); }

    void raw_bytes(const void* p, size_t n) {
        const char* c = static_cast<const char*>(p);
        buf.insert(buf.end(), c, c + n);
    }
    // Room for n more bytes. Grows at least twofold, so many small appends to one stream
    // stay linear in its length.
    void reserve_more(size_t n) {
        const size_t need = buf.size() + n;
        if (need > buf.capacity()) buf.reserve(std::max(need, 2 * buf.capacity()));
    }
};

class obinstream {
public:
    char* buf = nullptr;
    uint64_t size = 0;
    uint64_t index = 0;

    obinstream() = default;
    // Takes ownership of b, an array allocated with new char[].
    obinstream(char* b, uint64_t n) : buf(b), size(n), index(0) {}
    ~obinstream() { delete[] buf; }

    obinstream(const obinstream&) = delete;
    obinstream& operator=(const obinstream&) = delete;
    obinstream(obinstream&& o) noexcept : buf(o.buf), size(o.size), index(o.index) {
        o.buf = nullptr;
        o.size = o.index = 0;
    }
    obinstream& operator=(obinstream&& o) noexcept {
        if (this != &o) {
            delete[] buf;
            buf = o.buf;
            size = o.size;
            index = o.index;
            o.buf = nullptr;
            o.size = o.index = 0;
        }
        return *this;
    }

    uint64_t remaining() const { return index <= size ? size - index : 0; }

    // Ends the job unless n more bytes are there to read.
    void require(uint64_t n) const {
        if (n > remaining()) overread(n);
    }

    // Reads n bytes that require() has already vouched for.
    void take_unchecked(void* dst, size_t n) {
        if (n != 0) std::memcpy(dst, buf + index, n);  // an empty vector's data() may be null
        index += n;
    }

    void raw_bytes(void* dst, size_t n) {
        require(n);
        take_unchecked(dst, n);
    }

    // Ends the job for n elements of `width` bytes each, the byte count held from wrapping.
    [[noreturn]] void overread(uint64_t n, uint64_t width) const {
        overread(n > UINT64_MAX / width ? UINT64_MAX : n * width);
    }

    [[noreturn]] void overread(uint64_t n) const {
        fatal(
            "Corrupted message payload: reading %llu bytes at position %llu of a %llu-byte "
            "stream\n",
            static_cast<unsigned long long>(n), static_cast<unsigned long long>(index),
            static_cast<unsigned long long>(size));
    }
};

// ---- scalars and plain structs: their bytes, field by field -------------------------------

template <class T>
inline void write_pod(ibinstream& m, const T& v) {
    static_assert(std::is_trivially_copyable<T>::value, "plain value expected");
    m.raw_bytes(&v, sizeof(T));
}

template <class T>
inline void read_pod(obinstream& m, T& v) {
    static_assert(std::is_trivially_copyable<T>::value, "plain value expected");
    m.raw_bytes(&v, sizeof(T));
}

// Types whose codec is their own bytes, so a message list of them can be copied field by
// field. bool is left out: its codec reads any non-zero byte as true.
template <class T>
struct is_wire_scalar
    : std::integral_constant<bool, std::is_same<T, int>::value || std::is_same<T, char>::value ||
                                       std::is_same<T, double>::value ||
                                       std::is_same<T, uint64_t>::value> {};

template <class T, std::enable_if_t<is_wire_scalar<T>::value, int> = 0>
inline ibinstream& operator<<(ibinstream& m, T v) {
    write_pod(m, v);
    return m;
}
template <class T, std::enable_if_t<is_wire_scalar<T>::value, int> = 0>
inline obinstream& operator>>(obinstream& m, T& v) {
    read_pod(m, v);
    return m;
}
// Any other number or enum would silently take bool's codec (or change width): it has to be
// converted to one of the scalars above on purpose.
template <class T, std::enable_if_t<(std::is_arithmetic<T>::value || std::is_enum<T>::value) &&
                                        !is_wire_scalar<T>::value && !std::is_same<T, bool>::value,
                                    int> = 0>
ibinstream& operator<<(ibinstream& m, T v) = delete;

inline ibinstream& operator<<(ibinstream& m, bool b) {
    char c = b ? 1 : 0;
    write_pod(m, c);
    return m;
}
inline obinstream& operator>>(obinstream& m, bool& b) {
    char c;
    read_pod(m, c);
    b = (c != 0);
    return m;
}

inline ibinstream& operator<<(ibinstream& m, const intpair& v) { return m << v.first << v.second; }
inline obinstream& operator>>(obinstream& m, intpair& v) { return m >> v.first >> v.second; }

inline ibinstream& operator<<(ibinstream& m, const vwpair& v) { return m << v.v << v.w; }
inline obinstream& operator>>(obinstream& m, vwpair& v) { return m >> v.v >> v.w; }

inline ibinstream& operator<<(ibinstream& m, const inttriplet& v) {
    return m << v.first << v.second << v.third;
}
inline obinstream& operator>>(obinstream& m, inttriplet& v) {
    return m >> v.first >> v.second >> v.third;
}

inline ibinstream& operator<<(ibinstream& m, const doublepair& v) { return m << v.flag << v.value; }
inline obinstream& operator>>(obinstream& m, doublepair& v) { return m >> v.flag >> v.value; }

template <class K, class M>
inline ibinstream& operator<<(ibinstream& m, const msgpair<K, M>& v) {
    return m << v.key << v.msg;
}
template <class K, class M>
inline obinstream& operator>>(obinstream& m, msgpair<K, M>& v) {
    return m >> v.key >> v.msg;
}

// ---- strings and vectors: an 8-byte count, then the content -------------------------------

inline ibinstream& operator<<(ibinstream& m, const std::string& s) {
    m << static_cast<uint64_t>(s.size());
    m.raw_bytes(s.data(), s.size());
    return m;
}
inline obinstream& operator>>(obinstream& m, std::string& s) {
    uint64_t n;
    m >> n;
    m.require(n);
    s.assign(m.buf + m.index, n);
    m.index += n;
    return m;
}

// Vectors of int and double: one block copy each way.
template <class T>
inline void write_block_vector(ibinstream& m, const std::vector<T>& v) {
    m << static_cast<uint64_t>(v.size());
    m.raw_bytes(v.data(), v.size() * sizeof(T));
}
template <class T>
inline void read_block_vector(obinstream& m, std::vector<T>& v) {
    uint64_t n;
    m >> n;
    if (n > m.remaining() / sizeof(T)) m.overread(n, sizeof(T));
    v.resize(n);
    m.take_unchecked(v.data(), n * sizeof(T));
}

inline ibinstream& operator<<(ibinstream& m, const std::vector<int>& v) {
    write_block_vector(m, v);
    return m;
}
inline obinstream& operator>>(obinstream& m, std::vector<int>& v) {
    read_block_vector(m, v);
    return m;
}
inline ibinstream& operator<<(ibinstream& m, const std::vector<double>& v) {
    write_block_vector(m, v);
    return m;
}
inline obinstream& operator>>(obinstream& m, std::vector<double>& v) {
    read_block_vector(m, v);
    return m;
}

template <class K, class M>
using enable_if_wire_pair = std::enable_if_t<is_wire_scalar<K>::value && is_wire_scalar<M>::value>;

// Message lists of scalar keys and messages: the hot path of every superstep. One capacity
// reservation and one bounds check per list, then field-by-field copies with no alignment gaps.
template <class K, class M, class = enable_if_wire_pair<K, M>>
inline ibinstream& operator<<(ibinstream& m, const std::vector<msgpair<K, M>>& v) {
    constexpr size_t kWire = sizeof(K) + sizeof(M);
    m.reserve_more(sizeof(uint64_t) + v.size() * kWire);
    m << static_cast<uint64_t>(v.size());
    size_t at = m.buf.size();
    m.buf.resize(at + v.size() * kWire);
    char* out = m.buf.data() + at;
    for (const msgpair<K, M>& e : v) {
        std::memcpy(out, &e.key, sizeof(K));
        std::memcpy(out + sizeof(K), &e.msg, sizeof(M));
        out += kWire;
    }
    return m;
}
template <class K, class M, class = enable_if_wire_pair<K, M>>
inline obinstream& operator>>(obinstream& m, std::vector<msgpair<K, M>>& v) {
    constexpr size_t kWire = sizeof(K) + sizeof(M);
    uint64_t n;
    m >> n;
    if (n > m.remaining() / kWire) m.overread(n, kWire);
    v.resize(n);
    const char* in = m.buf + m.index;
    for (msgpair<K, M>& e : v) {
        std::memcpy(&e.key, in, sizeof(K));
        std::memcpy(&e.msg, in + sizeof(K), sizeof(M));
        in += kWire;
    }
    m.index += n * kWire;
    return m;
}

// Any other vector: the count, then each element through its own codec.
template <class T>
inline ibinstream& operator<<(ibinstream& m, const std::vector<T>& v) {
    m << static_cast<uint64_t>(v.size());
    for (const T& e : v) m << e;
    return m;
}
template <class T>
inline obinstream& operator>>(obinstream& m, std::vector<T>& v) {
    uint64_t n;
    m >> n;
    // Every element takes at least one byte, so a count beyond the rest is corrupt.
    if (n > m.remaining()) m.overread(n);
    v.resize(n);
    for (T& e : v) m >> e;
    return m;
}

// Reading into a pointer allocates the value; the caller owns and deletes it.
template <class T>
inline obinstream& operator>>(obinstream& m, T*& p) {
    p = new T;
    m >> *p;
    return m;
}
