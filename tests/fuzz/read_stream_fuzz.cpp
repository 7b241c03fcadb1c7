// Fuzz target: the read stream decoding arbitrary payloads as a sequence of the types that
// travel between workers (both message lists, the PageRank aggregate, the block vectors,
// strings and the element-wise vectors). The input's first bytes choose the types, the rest
// is the payload. An independent byte-level model says whether each value fits and what it
// holds; the stream must agree, and every value that does not fit must end in the bounds
// check's error, never in a read past the buffer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime/serialization.h"

namespace {

using VMsg = msgpair<int, double>;
using BMsg = msgpair<int, char>;

[[noreturn]] void mismatch(const char* what) {
    std::fprintf(stderr, "read stream disagrees with the model: %s\n", what);
    std::abort();
}

// The model: the payload as plain bytes and a read position, nothing shared with the stream.
struct Model {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;

    size_t left() const { return size - pos; }
    bool take(void* out, size_t n) {
        if (left() < n) return false;
        if (n != 0) std::memcpy(out, data + pos, n);
        pos += n;
        return true;
    }
    template <class T>
    T get() {
        T v;
        if (!take(&v, sizeof(T))) mismatch("the model read past its end");
        return v;
    }
    // A count of elements of `width` bytes each that all fit.
    bool fitting_count(uint64_t width) {
        uint64_t n;
        if (!take(&n, 8)) return false;
        pos -= 8;
        return n <= (left() - 8) / width;
    }
};

// Whether a value of this kind fits in what is left of the payload.
bool fits(int kind, Model m) {
    switch (kind) {
        case 0:
            return m.fitting_count(12);
        case 1:
            return m.fitting_count(5);
        case 2:
            return m.left() >= 18;  // two aggregates of 9 bytes
        case 3:
            return m.fitting_count(4);
        case 4:
            return m.fitting_count(8);
        case 5:
            return m.fitting_count(1);
        case 6:
            return m.fitting_count(8);
        default: {
            uint64_t n;
            if (!m.take(&n, 8)) return false;
            for (uint64_t j = 0; j < n; j++) {
                uint64_t len;
                if (!m.take(&len, 8) || len > m.left()) return false;
                m.pos += len;
            }
            return true;
        }
    }
}

bool same_double(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Decodes one value of this kind (which must fit) and compares it with the model's bytes.
// A pointer read allocates before it decodes, so `p` is the caller's to delete either way.
void decode_and_compare(int kind, obinstream& in, Model& m, doublepair*& p) {
    switch (kind) {
        case 0: {
            std::vector<VMsg> got(3, VMsg{9, 9.0});  // replaced, never extended
            in >> got;
            if (got.size() != m.get<uint64_t>()) mismatch("vertex list length");
            for (const VMsg& e : got)
                if (e.key != m.get<int>() || !same_double(e.msg, m.get<double>()))
                    mismatch("vertex message");
            return;
        }
        case 1: {
            std::vector<BMsg> got(7, BMsg{1, 'x'});
            in >> got;
            if (got.size() != m.get<uint64_t>()) mismatch("block list length");
            for (const BMsg& e : got)
                if (e.key != m.get<int>() || e.msg != m.get<char>()) mismatch("block message");
            return;
        }
        case 2: {
            doublepair got;
            in >> got;
            in >> p;
            for (const doublepair* d :
                 {static_cast<const doublepair*>(&got), static_cast<const doublepair*>(p)})
                if (d->flag != (m.get<char>() != 0) || !same_double(d->value, m.get<double>()))
                    mismatch("aggregate");
            return;
        }
        case 3: {
            std::vector<int> got(5, 1);
            in >> got;
            if (got.size() != m.get<uint64_t>()) mismatch("int vector length");
            for (int e : got)
                if (e != m.get<int>()) mismatch("int vector");
            return;
        }
        case 4: {
            std::vector<double> got(2, 1.0);
            in >> got;
            if (got.size() != m.get<uint64_t>()) mismatch("double vector length");
            for (double e : got)
                if (!same_double(e, m.get<double>())) mismatch("double vector");
            return;
        }
        case 5: {
            std::string got = "stale";
            in >> got;
            if (got.size() != m.get<uint64_t>()) mismatch("string length");
            for (char c : got)
                if (c != m.get<char>()) mismatch("string");
            return;
        }
        case 6: {
            std::vector<intpair> got;
            in >> got;
            if (got.size() != m.get<uint64_t>()) mismatch("pair vector length");
            for (const intpair& e : got)
                if (e.first != m.get<int>() || e.second != m.get<int>()) mismatch("int pair");
            return;
        }
        default: {
            std::vector<std::string> got(1, "stale");
            in >> got;
            if (got.size() != m.get<uint64_t>()) mismatch("string vector length");
            for (const std::string& s : got) {
                if (s.size() != m.get<uint64_t>()) mismatch("string length in a vector");
                for (char c : s)
                    if (c != m.get<char>()) mismatch("string in a vector");
            }
            return;
        }
    }
}

constexpr int kKinds = 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // First byte: how many values (1 to 4) are read; then one kind byte per value.
    const size_t values = 1 + data[0] % 4;
    if (size < 1 + values) return 0;
    const uint8_t* kinds = data + 1;
    const uint8_t* payload = data + 1 + values;
    const size_t payload_size = size - 1 - values;

    // Exactly the payload's bytes, so any read past them is a heap overflow ASan reports.
    char* buf = new char[payload_size];
    if (payload_size != 0) std::memcpy(buf, payload, payload_size);
    obinstream in(buf, payload_size);
    Model model{payload, payload_size};
    for (size_t i = 0; i < values; i++) {
        const int kind = kinds[i] % kKinds;
        const bool expected = fits(kind, model);
        doublepair* p = nullptr;
        std::unique_ptr<doublepair> owned;
        try {
            decode_and_compare(kind, in, model, p);
            owned.reset(p);
        } catch (const fatal_error& e) {
            delete p;
            if (e.message.rfind("Corrupted message payload", 0) != 0) mismatch("unexpected error");
            if (expected) mismatch("the stream refused a value that fits");
            return 0;
        }
        if (!expected) mismatch("the stream decoded a value that does not fit");
        if (in.index != model.pos) mismatch("read position");
    }
    return 0;
}
