// The stream codecs: the exact bytes peers exchange, round trips of every codec, and the
// read rules (replace, resize, no alignment) that the exchanges depend on.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "runtime/serialization.h"
#include "stream_test_support.h"

namespace {

using stream_test::bytes_of;
using stream_test::double_from_bits;
using stream_test::reader_for;
using stream_test::same;

using VMsg = msgpair<int, double>;
using BMsg = msgpair<int, char>;

// ---- exact bytes ---------------------------------------------------------------------------

struct ByteExample {
    // Becomes the test's name suffix through the generator at the end of the table, so it must be
    // unique there and hold only letters, digits and underscores.
    std::string name;
    // Writes a whole value into the stream it is given. Hiding the value's type behind a
    // std::function lets rows of different types share one table.
    std::function<void(ibinstream&)> write;
    std::vector<unsigned char> bytes;
};
// googletest finds this overload by argument-dependent lookup and prints the case's name instead
// of dumping the struct's raw bytes.
void PrintTo(const ByteExample& c, std::ostream* os) { *os << c.name; }

class EncodedBytes : public testing::TestWithParam<ByteExample> {};

// Pins the format itself. A round trip still passes when the writer and the reader change in the
// same way, but this comparison does not.
TEST_P(EncodedBytes, MatchByteForByte) {
    ibinstream m;
    GetParam().write(m);
    EXPECT_EQ(bytes_of(m), GetParam().bytes);
}

// An empty string or vector is its 8-byte element count and nothing else.
const std::vector<unsigned char> kZeroCount = {0, 0, 0, 0, 0, 0, 0, 0};

// The empty first argument leaves the test names without a prefix. Expected bytes are
// little-endian, with the low byte of each number first.
INSTANTIATE_TEST_SUITE_P(
    , EncodedBytes,
    testing::Values(
        ByteExample{"empty_int_vector", [](ibinstream& m) { m << std::vector<int>{}; }, kZeroCount},
        ByteExample{"empty_string", [](ibinstream& m) { m << std::string(); }, kZeroCount},
        ByteExample{"empty_vertex_list", [](ibinstream& m) { m << std::vector<VMsg>{}; },
                    kZeroCount},
        ByteExample{"empty_block_list", [](ibinstream& m) { m << std::vector<BMsg>{}; },
                    kZeroCount},
        ByteExample{"vertex_list_key7_half",
                    [](ibinstream& m) {
                        // Count 1 in 8 bytes, key 7 in 4, then 0.5, whose bits are
                        // 0x3FE0000000000000 and so end in E0 3F. That makes 20 bytes, with no
                        // padding between key and message.
                        m << std::vector<VMsg>{{7, 0.5}};
                    },
                    {0x01, 0, 0, 0, 0, 0, 0, 0, 0x07, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xE0, 0x3F}},
        ByteExample{"block_list_key300_one",
                    [](ibinstream& m) {
                        // 300 is 0x012C, so the key is 2C 01 00 00. The one-byte message follows
                        // directly, giving 8 + 4 + 1 = 13 bytes.
                        m << std::vector<BMsg>{{300, 1}};
                    },
                    {0x01, 0, 0, 0, 0, 0, 0, 0, 0x2C, 0x01, 0, 0, 0x01}},
        ByteExample{"doublepair_true_one",
                    [](ibinstream& m) {
                        // The flag takes one byte and the double starts right after it, 9 bytes in
                        // all, where copying the struct whole would bring its padding along.
                        m << doublepair{true, 1.0};
                    },
                    {0x01, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        ByteExample{"doublepair_false_one",
                    [](ibinstream& m) {
                        // The double is written even when the flag is false, so the encoded size
                        // does not depend on the flag.
                        m << doublepair{false, 1.0};
                    },
                    {0x00, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        ByteExample{"string_abc",
                    [](ibinstream& m) { m << std::string("abc"); },
                    {0x03, 0, 0, 0, 0, 0, 0, 0, 0x61, 0x62, 0x63}},
        ByteExample{"bools", [](ibinstream& m) { m << true << false; }, {0x01, 0x00}},
        ByteExample{"negative_int", [](ibinstream& m) { m << -2; }, {0xFE, 0xFF, 0xFF, 0xFF}},
        ByteExample{"uint64",
                    [](ibinstream& m) { m << uint64_t{0x0102030405060708}; },
                    {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
        ByteExample{"intpair_fields_in_order",
                    [](ibinstream& m) {
                        m << intpair{1, -1};
                    },
                    {0x01, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        ByteExample{"vwpair_fields_in_order",
                    [](ibinstream& m) {
                        m << vwpair{2, 3};
                    },
                    {0x02, 0, 0, 0, 0x03, 0, 0, 0}},
        ByteExample{"inttriplet_fields_in_order",
                    [](ibinstream& m) {
                        m << inttriplet{1, 2, 3};
                    },
                    {0x01, 0, 0, 0, 0x02, 0, 0, 0, 0x03, 0, 0, 0}},
        ByteExample{"int_vector",
                    [](ibinstream& m) {
                        // The count is of elements, not bytes: 2 here, followed by 8 bytes of
                        // data.
                        m << std::vector<int>{1, -1};
                    },
                    {0x02, 0, 0, 0, 0, 0, 0, 0, 0x01, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        ByteExample{"double_vector",
                    [](ibinstream& m) { m << std::vector<double>{-2.0}; },
                    {0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xC0}}),
    [](const testing::TestParamInfo<ByteExample>& info) { return info.param.name; });

// ---- round trips of every codec --------------------------------------------------------------

struct RoundTrip {
    std::string name;
    // Worked out by hand for each case and checked twice: against the size after writing and
    // against the read position after decoding.
    uint64_t wire_bytes;
    std::function<void(ibinstream&)> write;
    // Decodes one value and compares it with what was written.
    std::function<bool(obinstream&)> read_back;
};
void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.name; }

// Builds a case from one value. Both lambdas capture their own copy, so the case stays valid after
// the argument is gone, and T appears only inside them.
template <class T>
RoundTrip round_trip(std::string name, T value, uint64_t wire_bytes) {
    return RoundTrip{std::move(name), wire_bytes, [value](ibinstream& m) { m << value; },
                     [value](obinstream& m) {
                         // Value-initialized, so a field the codec fails to set reads as zero
                         // rather than garbage. For cases that are themselves zero or empty, the
                         // read position is what shows that decoding took place.
                         T got{};
                         m >> got;
                         // Plain == would not do for all cases: a NaN never equals itself, and
                         // -0.0 equals 0.0.
                         return same(got, value);
                     }};
}

class CodecRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(CodecRoundTrip, DecodesWhatWasWrittenAndConsumesExactlyItsBytes) {
    const RoundTrip& c = GetParam();
    ibinstream m;
    c.write(m);
    EXPECT_EQ(m.size(), c.wire_bytes);
    obinstream in = reader_for(m);
    EXPECT_TRUE(c.read_back(in));
    // A codec that consumed too few or too many bytes could still return the right value here, but
    // would shift everything read after it.
    EXPECT_EQ(in.index, c.wire_bytes);
}

std::vector<RoundTrip> round_trip_cases() {
    // All exponent bits and the top fraction bit are set, which makes a quiet NaN; the low bits
    // 0x123 are a payload that must survive the trip.
    const double quiet_nan_with_payload = double_from_bits(0x7FF8000000000123ull);
    // Bit pattern 1 is the smallest positive double, which would become zero if subnormals were
    // flushed.
    const double subnormal = double_from_bits(1);
    // Sizes are spelled as count plus elements. In string_vector the outer count takes 8 bytes,
    // the empty string 8 for its own count, and "xy" 8 + 2, so 26 in total.
    return {
        round_trip("char", 'q', 1),
        round_trip("char_high_bit", static_cast<char>(0xFF), 1),
        round_trip("bool_true", true, 1),
        round_trip("bool_false", false, 1),
        round_trip("int_min", INT_MIN, 4),
        round_trip("int_max", INT_MAX, 4),
        round_trip("uint64_max", std::numeric_limits<uint64_t>::max(), 8),
        round_trip("double_negative_zero", -0.0, 8),
        round_trip("double_subnormal", subnormal, 8),
        round_trip("double_nan_payload", quiet_nan_with_payload, 8),
        round_trip("string_empty", std::string(), 8),
        round_trip("string_with_nul_and_high_bytes", std::string("a\0\xff", 3), 11),
        round_trip("int_vector_empty", std::vector<int>{}, 8),
        round_trip("int_vector", std::vector<int>{INT_MIN, -1, 0, INT_MAX}, 8 + 16),
        round_trip("double_vector_empty", std::vector<double>{}, 8),
        round_trip("double_vector", std::vector<double>{1.5, -0.0, 1e300}, 8 + 24),
        round_trip("vertex_message", VMsg{-7, 0.5}, 12),
        round_trip("block_message", BMsg{INT_MIN, static_cast<char>(0x80)}, 5),
        round_trip("vertex_list_empty", std::vector<VMsg>{}, 8),
        round_trip("vertex_list", std::vector<VMsg>{{-1, -2.5}, {INT_MAX, 1e-300}, {0, 0.0}},
                   8 + 3 * 12),
        round_trip("block_list_empty", std::vector<BMsg>{}, 8),
        round_trip("block_list", std::vector<BMsg>{{300, 1}, {-5, static_cast<char>(0xFF)}},
                   8 + 2 * 5),
        round_trip("doublepair_true", doublepair{true, -1.25}, 9),
        round_trip("doublepair_false", doublepair{false, 0.0}, 9),
        round_trip("intpair", intpair{-1, 2}, 8),
        round_trip("inttriplet", inttriplet{1, -2, INT_MIN}, 12),
        round_trip("vwpair", vwpair{INT_MAX, -3}, 8),
        round_trip("doublepair_vector", std::vector<doublepair>{{true, 2.0}, {false, -3.0}},
                   8 + 2 * 9),
        round_trip("string_vector", std::vector<std::string>{"", "xy"}, 8 + 8 + 10),
        // Lists whose key or message is not a plain number go element by element, each
        // field through its own codec.
        round_trip("string_key_list", std::vector<msgpair<std::string, double>>{{"ab", 1.0}},
                   8 + (8 + 2) + 8),
        round_trip("bool_message_list", std::vector<msgpair<int, bool>>{{3, true}, {4, false}},
                   8 + 2 * 5),
        round_trip("doublepair_message_list",
                   std::vector<msgpair<int, doublepair>>{{-1, {true, 0.5}}}, 8 + 4 + 9),
    };
}

INSTANTIATE_TEST_SUITE_P(, CodecRoundTrip, testing::ValuesIn(round_trip_cases()),
                         [](const testing::TestParamInfo<RoundTrip>& info) {
                             return info.param.name;
                         });

// Reading into a pointer makes the reader allocate the object, and the caller then owns it and
// must delete it.
TEST(ReadIntoPointer, AllocatesOneNewObjectPerRead) {
    ibinstream m;
    m << doublepair{true, 2.5} << doublepair{false, -1.0};
    obinstream in = reader_for(m);
    // Both pointers start null, so the checks below show that the read assigned them, and
    // ASSERT_NE stops the test before a null one is dereferenced.
    doublepair* a = nullptr;
    doublepair* b = nullptr;
    in >> a >> b;
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_TRUE(same(*a, doublepair{true, 2.5}));
    EXPECT_TRUE(same(*b, doublepair{false, -1.0}));
    // Two doublepairs of 9 bytes each; the pointers themselves take no space in the stream.
    EXPECT_EQ(in.index, 18u);
    delete a;
    delete b;
}

// ---- sequences of values ---------------------------------------------------------------------

TEST(StreamSequence, ChainedWritesReadBackInOrderUpToTheByteCount) {
    const int x = -5;
    const std::string y = "chain";
    const std::vector<VMsg> z = {{3, 0.25}, {-3, 4.0}};
    // Bit 40 lies beyond 32 bits, so a codec that cut the value to an int would yield 0.
    const uint64_t w = 1ull << 40;
    ibinstream m;
    m << x << y << z << w;
    // 4 for the int, 13 for the string, 32 for the two-message list and 8 for the last integer: 57
    // bytes, with nothing between the values.
    ASSERT_EQ(m.size(), 4u + (8 + 5) + (8 + 24) + 8);

    obinstream in = reader_for(m);
    EXPECT_EQ(in.size, m.size());
    EXPECT_EQ(in.index, 0u);
    int rx = 0;
    std::string ry;
    std::vector<VMsg> rz;
    uint64_t rw = 0;
    in >> rx >> ry >> rz >> rw;
    EXPECT_EQ(rx, x);
    EXPECT_EQ(ry, y);
    EXPECT_TRUE(same(rz, z));
    EXPECT_EQ(rw, w);
    EXPECT_EQ(in.index, m.size());
}

// A stream carrying many small lists (one per worker, or a vector of lists) must grow
// geometrically; growing by exactly what each list needs copies the stream every time.
TEST(StreamSequence, ManySmallListsGrowTheBufferGeometrically) {
    ibinstream m;
    int growths = 0;
    size_t capacity = m.buf.capacity();
    for (int i = 0; i < 100000; i++) {
        m << std::vector<VMsg>{{i, 1.0}};
        // A change of capacity stands for one reallocation, and each reallocation copies all bytes
        // written so far.
        if (m.buf.capacity() != capacity) {
            growths++;
            capacity = m.buf.capacity();
        }
    }
    EXPECT_EQ(m.size(), 100000u * (8 + 12));
    // The stream ends at 2,000,000 bytes. Doubling from one byte gets there in 21 steps and growth
    // by half in about 36, so 64 leaves room for either, while exact growth would reallocate for
    // nearly every list.
    EXPECT_LE(growths, 64);
}

// A doublepair is 9 bytes, so everything after it sits at odd offsets; nothing may assume
// alignment when it copies values out.
TEST(StreamSequence, ValuesAfterADoublepairDecodeAtOddOffsets) {
    // Its 9 bytes put the double at offset 9, the int at 17 and the vertex list at 21.
    const doublepair first{true, 0.5};
    const double d = -1.0 / 3.0;
    const int i = -123456;
    const std::vector<VMsg> vlist = {{-9, 1e-9}, {9, -1e9}};
    const std::vector<BMsg> blist = {{1 << 20, 'z'}};
    const doublepair last{false, 7.0};
    const std::string s = "odd";

    ibinstream m;
    m << first << d << i << vlist << blist << last << s;

    obinstream in = reader_for(m);
    doublepair rfirst{}, rlast{};
    double rd = 0;
    int ri = 0;
    std::vector<VMsg> rvlist;
    std::vector<BMsg> rblist;
    std::string rs;

    in >> rfirst;
    // The position is checked after each read, so a wrong size is reported at the codec that
    // caused it and not at the end.
    EXPECT_EQ(in.index, 9u);
    in >> rd;
    EXPECT_EQ(in.index, 17u);
    in >> ri;
    EXPECT_EQ(in.index, 21u);
    in >> rvlist;
    EXPECT_EQ(in.index, 21u + 8 + 24);
    in >> rblist;
    // The vertex list ended at 53; the block list adds its count and one 5-byte message, reaching
    // 66.
    EXPECT_EQ(in.index, 53u + 8 + 5);
    in >> rlast >> rs;
    // The second doublepair brings the position to 75 and the string's 8 + 3 bytes to 86, the end
    // of the stream.
    EXPECT_EQ(in.index, m.size());

    EXPECT_TRUE(same(rfirst, first));
    EXPECT_TRUE(same(rd, d));
    EXPECT_EQ(ri, i);
    EXPECT_TRUE(same(rvlist, vlist));
    EXPECT_TRUE(same(rblist, blist));
    EXPECT_TRUE(same(rlast, last));
    EXPECT_EQ(rs, s);
}

// ---- reading replaces the target -------------------------------------------------------------

template <class T>
T element(int i);
template <>
int element<int>(int i) {
    return -1000 * i - 1;
}
template <>
double element<double>(int i) {
    return 0.5 + i;
}
template <>
VMsg element<VMsg>(int i) {
    return VMsg{-i, i * 0.25};
}
template <>
BMsg element<BMsg>(int i) {
    // The cast is required: braces reject narrowing a non-constant int to char.
    return BMsg{i * 1000, static_cast<char>('a' + i)};
}
template <>
doublepair element<doublepair>(int i) {
    // Odd indices give true, so a list of two or more holds both flag values.
    return doublepair{i % 2 == 1, -1.0 * i};
}

// Holds the elements numbered first to first + n - 1, so lists built from distant starting points
// share no element.
template <class E>
std::vector<E> list_of(int n, int first) {
    std::vector<E> v;
    for (int i = 0; i < n; i++) v.push_back(element<E>(first + i));
    return v;
}

template <class E>
class VectorRead : public testing::Test {};
using VectorElements = testing::Types<int, double, VMsg, BMsg, doublepair>;
// The alias keeps the commas of the type list out of the macro's arguments. The suite must be
// declared before its first TYPED_TEST.
TYPED_TEST_SUITE(VectorRead, VectorElements);

TYPED_TEST(VectorRead, TargetHoldsExactlyTheDecodedElements) {
    struct Case {
        int written;
        int held;
    };
    // Covers shrinking (2 into 5), growing (5 into 2), emptying (0 into 3), filling an empty
    // target (3 into 0) and overwriting at equal size.
    for (Case c : {Case{2, 5}, Case{5, 2}, Case{0, 3}, Case{3, 0}, Case{4, 4}}) {
        SCOPED_TRACE(testing::Message() << c.written << " read into " << c.held);
        const std::vector<TypeParam> written = list_of<TypeParam>(c.written, 1);
        // Old elements are numbered from 50 and written ones from 1, so a leftover cannot pass for
        // a decoded element.
        std::vector<TypeParam> target = list_of<TypeParam>(c.held, 50);
        ibinstream m;
        m << written;
        obinstream in = reader_for(m);
        in >> target;
        EXPECT_TRUE(same(target, written));
        EXPECT_EQ(in.index, m.size());
    }
}

TEST(StringRead, ReplacesTheTargetNeverAppends) {
    struct Case {
        std::string written, held;
    };
    // A shorter string must drop the old tail, a longer one must extend the target, and an empty
    // one must clear it.
    for (const Case& c : {Case{"abc", "previous content"}, Case{"longer than before", "x"},
                          Case{"", "not empty"}}) {
        ibinstream m;
        m << c.written;
        obinstream in = reader_for(m);
        std::string target = c.held;
        in >> target;
        EXPECT_EQ(target, c.written);
    }
}

TEST(MessageOrder, ComparesKeysAloneAsSignedInts) {
    // The messages run opposite to the keys, so a comparison that looked at messages would give
    // the reverse answer.
    EXPECT_TRUE(VMsg(-1, 9.0) < VMsg(1, 0.0));
    EXPECT_FALSE(VMsg(1, 0.0) < VMsg(-1, 9.0));
    // Equal keys are equivalent whatever the messages, so a stable sort keeps their order.
    EXPECT_FALSE(BMsg(4, 'a') < BMsg(4, 'b'));
    // Together with the line above, neither is less than the other, which is how a sort recognizes
    // equivalent elements.
    EXPECT_FALSE(BMsg(4, 'b') < BMsg(4, 'a'));
    // INT_MIN must sort first. Comparing as unsigned would put the negative keys last, and
    // comparing by subtraction would overflow on 2 and INT_MIN.
    std::vector<VMsg> v = {{2, 1.0}, {-3, 2.0}, {2, 3.0}, {INT_MIN, 4.0}, {2, 5.0}};
    std::stable_sort(v.begin(), v.end());
    // The three messages with key 2 keep their input order 1.0, 3.0, 5.0.
    EXPECT_TRUE(
        same(v, std::vector<VMsg>{{INT_MIN, 4.0}, {-3, 2.0}, {2, 1.0}, {2, 3.0}, {2, 5.0}}));
}

}  // namespace
