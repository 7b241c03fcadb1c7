// A payload that ends before its values do is corrupted: the read must end the process with
// one line naming the stream's size and the read position, never read past the buffer.
// Death tests, so this binary never starts MPI.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "runtime/serialization.h"
#include "stream_test_support.h"

namespace {

using stream_test::reader_for;
using VMsg = msgpair<int, double>;
using BMsg = msgpair<int, char>;

// One row of the table: write fills a stream with fewer bytes than read will ask for, and message
// is the report that the failing read must print. The test runs them in that order, so read has to
// follow the layout write chose up to the point where the bytes run out.
struct Overread {
    std::string name;
    std::function<void(ibinstream&)> write;  // the truncated payload
    std::function<void(obinstream&)> read;   // what the reader expects to find in it
    std::string message;                     // regular expression for the stderr line
};
// gtest finds this overload by argument type and prints the case name instead of dumping the
// struct's raw bytes.
void PrintTo(const Overread& c, std::ostream* os) { *os << c.name; }

// The arguments are spliced in as regular expression text, so a caller can pass a pattern where
// the exact number doesn't matter. The fixed words on both sides of each number keep "4" from
// matching inside "24".
std::string line(const char* reading, const char* at, const char* size) {
    return std::string("Corrupted message payload: reading ") + reading + " bytes at position " +
           at + " of a " + size + "-byte stream";
}

class OverreadEndsTheJob : public testing::TestWithParam<Overread> {};

// The payload is built outside the death statement and read inside it, so only the child process
// ends. A read that returns normally fails the test, as does any other exit status or a different
// message.
TEST_P(OverreadEndsTheJob, WithExitStatus255AndTheStreamPosition) {
    const Overread& c = GetParam();
    ibinstream m;
    c.write(m);
    EXPECT_EXIT(
        {
            obinstream in = reader_for(m);
            c.read(in);
        },
        testing::ExitedWithCode(255), c.message);
}

// The empty first argument leaves the test names without a prefix. The last argument names each
// test after its row, so row names must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    , OverreadEndsTheJob,
    testing::Values(
        Overread{"int_from_three_bytes", [](ibinstream& m) { m << 'a' << 'b' << 'c'; },
                 [](obinstream& in) {
                     int v;
                     in >> v;
                 },
                 line("4", "0", "3")},
        Overread{"double_after_an_int",
                 [](ibinstream& m) { m << 1 << 'a' << 'b' << 'c' << 'd' << 'e' << 'f'; },
                 [](obinstream& in) {
                     // The int is read whole and moves the position to 4; the double then needs 8
                     // bytes and finds 6.
                     int i;
                     double d;
                     in >> i >> d;
                 },
                 line("8", "4", "10")},
        Overread{"past_the_end_of_a_consumed_stream",
                 [](ibinstream& m) {
                     // The pair takes 9 bytes, so reading it back uses up the stream exactly and
                     // even a single char must then fail.
                     m << doublepair{true, 1.0};
                 },
                 [](obinstream& in) {
                     doublepair p;
                     char c;
                     in >> p >> c;
                 },
                 line("1", "9", "9")},
        Overread{"truncated_count", [](ibinstream& m) { m << 5 << 'x'; },
                 [](obinstream& in) {
                     // The count itself takes 8 bytes, so the read fails before any element is
                     // considered.
                     std::vector<int> v;
                     in >> v;
                 },
                 line("8", "0", "5")},
        Overread{"string_longer_than_the_rest",
                 [](ibinstream& m) { m << uint64_t{10} << 'a' << 'b' << 'c'; },
                 [](obinstream& in) {
                     std::string s;
                     in >> s;
                 },
                 line("10", "8", "11")},
        Overread{"int_vector_count_beyond_the_rest",
                 [](ibinstream& m) { m << uint64_t{3} << 1 << 2; },
                 [](obinstream& in) {
                     // The elements are requested as one block: 3 * 4 = 12 bytes, with 8 left.
                     std::vector<int> v;
                     in >> v;
                 },
                 line("12", "8", "16")},
        Overread{"double_vector_partial_element",
                 [](ibinstream& m) { m << uint64_t{1} << 1 << 'a' << 'b' << 'c'; },
                 [](obinstream& in) {
                     std::vector<double> v;
                     in >> v;
                 },
                 line("8", "8", "15")},
        Overread{"vertex_list_one_message_short",
                 [](ibinstream& m) {
                     // Each message takes 12 bytes, so two need 24 and only 12 follow the count.
                     m << uint64_t{2} << VMsg{1, 1.0};
                 },
                 [](obinstream& in) {
                     std::vector<VMsg> v;
                     in >> v;
                 },
                 line("24", "8", "20")},
        Overread{"block_list_partial_message", [](ibinstream& m) { m << uint64_t{1} << 300; },
                 [](obinstream& in) {
                     // A message here is 4 + 1 = 5 bytes; the 300 supplies just the first 4.
                     std::vector<BMsg> v;
                     in >> v;
                 },
                 line("5", "8", "12")},
        // A count whose byte size passes 2^64 must neither slip through the check nor be
        // reported as a wrapped (here zero) byte count.
        Overread{"vertex_list_huge_count",
                 [](ibinstream& m) {
                     m << (uint64_t{1} << 62) << VMsg{1, 1.0};
                 },
                 [](obinstream& in) {
                     std::vector<VMsg> v;
                     in >> v;
                 },
                 line("[1-9][0-9]*", "8", "20")},
        Overread{"int_vector_huge_count", [](ibinstream& m) { m << (uint64_t{1} << 62) << 1; },
                 [](obinstream& in) {
                     // 2^62 * 4 is 2^64, which wraps to 0 in 64 bits; the pattern's leading [1-9]
                     // rejects a reported 0.
                     std::vector<int> v;
                     in >> v;
                 },
                 line("[1-9][0-9]*", "8", "12")},
        Overread{"element_list_runs_out",
                 [](ibinstream& m) {
                     m << uint64_t{5} << doublepair{true, 1.0};
                 },
                 [](obinstream& in) {
                     // These elements are read one at a time: the first ends at 8 + 9 = 17, and
                     // the second fails there. The pattern leaves the size of that failing read
                     // open.
                     std::vector<doublepair> v;
                     in >> v;
                 },
                 line("[0-9]+", "17", "17")},
        Overread{"element_list_huge_count", [](ibinstream& m) { m << uint64_t{~0ull}; },
                 [](obinstream& in) {
                     // The expected line can appear only if the first element read fails before
                     // storage for the full count is requested, since a vector of that length
                     // would throw instead.
                     std::vector<doublepair> v;
                     in >> v;
                 },
                 line("[0-9]+", "8", "8")}),
    [](const testing::TestParamInfo<Overread>& info) { return info.param.name; });

}  // namespace
