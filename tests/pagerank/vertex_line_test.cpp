// The PageRank input line: the accepted forms and how each field is cut and read, and
// every malformed form with the message that ends the job. Runs without MPI.
#include "apps/pagerank/vertex_line.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "apps/pagerank/pr_worker.h"
#include "tests/support/case_name.h"

namespace {

// An expected out-edge, with its numbers in the order a line spells them. Being a plain aggregate
// of the test's own, it lets the tables write edges as {8, 3, 1} without leaning on the parser's
// edge type.
struct Edge {
    int vid, bid, wid;
};

// One accepted line and the vertex it must give. The expected wid does double duty: the test also
// passes it as the reading worker's rank, because a line owned by another worker is refused.
struct GoodLine {
    // Also becomes the test's name after punctuation and spaces turn into underscores, so two rows
    // must differ in their letters or digits.
    const char* what;
    std::string line;
    int init_mode;
    int id, bid, wid;
    // Compared for exact equality, so a row has to write its product in the same order as the
    // parser multiplies; a rounding difference in the last bit fails the test.
    double pr;
    std::vector<Edge> edges;
};

class ParseVertexLine : public testing::TestWithParam<GoodLine> {};

TEST_P(ParseVertexLine, ReadsEveryField) {
    const GoodLine& c = GetParam();
    // The parser is handed a mutable pointer, so it works on a copy and the shared test parameter
    // stays as it was.
    std::string text = c.line;
    PRVertex v;
    // A worker count of 4 makes 0 to 3 the valid out-edge worker ids, which rows with an edge such
    // as 6 2 3 depend on.
    const char* error = parse_vertex_line(text.data(), text.size(), c.init_mode, c.wid, 4, &v);
    // A null return means the line was accepted. The message is streamed only if the assertion
    // fails, so a null pointer never reaches the stream.
    ASSERT_EQ(error, nullptr) << error;
    EXPECT_EQ(v.id, c.id);
    EXPECT_EQ(v.bid, c.bid);
    EXPECT_EQ(v.wid, c.wid);
    EXPECT_EQ(v.value.pr, c.pr);
    EXPECT_TRUE(v.active);
    // This has to be fatal: the loop below indexes the parsed edges up to the expected count and
    // would run past the end of a shorter list.
    ASSERT_EQ(v.value.edges.size(), c.edges.size());
    for (size_t i = 0; i < c.edges.size(); i++) {
        EXPECT_EQ(v.value.edges[i].vid, c.edges[i].vid) << "edge " << i;
        EXPECT_EQ(v.value.edges[i].bid, c.edges[i].bid) << "edge " << i;
        EXPECT_EQ(v.value.edges[i].wid, c.edges[i].wid) << "edge " << i;
    }
}

// The edges written as "8 3 1 9 4 0" in the rows that vary only spaces, tabs and the line ending.
// Sharing one list shows that the layout must not change what is read.
const std::vector<Edge> kTwoEdges = {{8, 3, 1}, {9, 4, 0}};

INSTANTIATE_TEST_SUITE_P(
    , ParseVertexLine,
    testing::Values(
        GoodLine{"plain", "7 3 1\t0.5 2 4 8 3 1 9 4 0", 0, 7, 3, 1, 1.0, kTwoEdges},
        GoodLine{"extra spaces before, between and after fields",
                 "   7   3 1\t  0.5    2  4   8  3   1 9 4  0    ", 0, 7, 3, 1, 1.0, kTwoEdges},
        GoodLine{"spaces around the worker id", "7 3    1   \t0.5 2 4 8 3 1 9 4 0", 0, 7, 3, 1, 1.0,
                 kTwoEdges},
        // Fields 4 on are split on spaces only, so the tab after the first is part of field 4.
        GoodLine{"two tabs after the worker id", "7 3 1\t\t0.5 2 4 8 3 1 9 4 0", 0, 7, 3, 1, 1.0,
                 kTwoEdges},
        GoodLine{"tabs before the worker id", "7 3 \t\t1\t0.5 2 4 8 3 1 9 4 0", 0, 7, 3, 1, 1.0,
                 kTwoEdges},
        GoodLine{"carriage return after the last edge", "7 3 1\t0.5 2 4 8 3 1 9 4 0\r", 0, 7, 3, 1,
                 1.0, kTwoEdges},
        GoodLine{"carriage return after the six leading fields",
                 "7 3 1\t0.5 2 4\r",
                 0,
                 7,
                 3,
                 1,
                 1.0,
                 {}},
        GoodLine{"no out-edges", "5 5 0\t1 1 1", 0, 5, 5, 0, 1.0, {}},
        GoodLine{"a neighbour listed twice keeps both edges",
                 "5 5 0\t1 1 1 6 2 3 6 2 3",
                 0,
                 5,
                 5,
                 0,
                 1.0,
                 {{6, 2, 3}, {6, 2, 3}}},
        GoodLine{"negative ids", "-7 -3 0\t1 1 1 -8 -2 0", 0, -7, -3, 0, 1.0, {{-8, -2, 0}}},
        GoodLine{"the 32-bit limits themselves",
                 "2147483647 -2147483648 0\t1 1 1 -2147483648 0 3",
                 0,
                 2147483647,
                 -2147483648,
                 0,
                 1.0,
                 {{-2147483648, 0, 3}}},
        // Only spaces separate the fields after the tab; a tab inside one is read past.
        GoodLine{"a tab inside a later field", "7 3 1\t0.5\t 2 4", 0, 7, 3, 1, 1.0, {}},
        GoodLine{"signs, leading zeros and other decimal forms",
                 "+7 -0 1\t.25 4. +0012 -8 +3 01",
                 0,
                 7,
                 0,
                 1,
                 1.0,
                 {{-8, 3, 1}}},
        GoodLine{"exponents and a negative factor", "7 3 1\t-5E-1 2e0 4", 0, 7, 3, 1, -1.0, {}},
        // initMode chooses the initial rank from factorA, factorB and factorN; 3, 0.1 and
        // 0.7 make the order of the two products visible in the last bit.
        GoodLine{"initMode 0: A x B", "1 0 0\t0.1 0.7 3", 0, 1, 0, 0, 0.1 * 0.7, {}},
        GoodLine{"initMode 1: N x A", "1 0 0\t0.1 0.7 3", 1, 1, 0, 0, 3.0 * 0.1, {}},
        GoodLine{"initMode 2: (N x A) x B", "1 0 0\t0.1 0.7 3", 2, 1, 0, 0, (3.0 * 0.1) * 0.7, {}},
        GoodLine{"initMode 3: B", "1 0 0\t0.1 0.7 3", 3, 1, 0, 0, 0.7, {}},
        GoodLine{"initMode -1: B", "1 0 0\t0.1 0.7 3", -1, 1, 0, 0, 0.7, {}},
        GoodLine{"initMode 0: 0.5 x 2", "1 0 0\t0.5 2 3", 0, 1, 0, 0, 1.0, {}},
        GoodLine{"initMode 1: 3 x 0.5", "1 0 0\t0.5 2 3", 1, 1, 0, 0, 1.5, {}}),
    [](const testing::TestParamInfo<GoodLine>& info) {
        return testsupport::case_name(info.param.what);
    });

// Each number field is one whole number of its kind: an integer is an optional sign and
// digits, a factor a finite decimal number whose value is strtod's. Anything else in the
// field is refused, however a prefix of it would read, and the refusal quotes the field.
struct NumberCase {
    const char* text;
    const char* refusal;           // null: accepted
    const char* quoted = nullptr;  // the field as the refusal quotes it, when not text
};

// Where a number field stands on a line, and where its value shows after parsing.
struct NumberField {
    const char* name;  // as a refusal names it
    const char* before;
    const char* after;
    int init_mode;  // one under which the field's value shows in the rank
    double (*value)(const PRVertex&);
};

double rank_of(const PRVertex& v) { return v.value.pr; }

// Parses c.text in field f of a worker 1 line of two workers; expected is the value the
// field must read as.
void expect_number(const NumberCase& c, const NumberField& f, double expected) {
    SCOPED_TRACE(std::string(f.name) + " \"" + c.text + "\"");
    std::string line = f.before + std::string(c.text) + f.after;
    PRVertex v;
    const char* error = parse_vertex_line(line.data(), line.size(), f.init_mode, 1, 2, &v);
    if (c.refusal == nullptr) {
        ASSERT_EQ(error, nullptr) << error;
        EXPECT_EQ(f.value(v), expected);
    } else {
        ASSERT_NE(error, nullptr) << "accepted";
        const char* quoted = c.quoted != nullptr ? c.quoted : c.text;
        EXPECT_EQ(std::string(error), std::string(f.name) + " \"" + quoted + "\" " + c.refusal);
    }
}

TEST(ParseVertexLineNumbers, IntegerFieldIsSignAndDigitsOnly) {
    // The id, an out-edge's vid and the factorN field are each read the same way; factorN
    // shows as the rank under initMode 1 (N x A, with A = 1).
    const NumberField fields[] = {
        {"field 1 (id)", "", " 0 1\t1 1 1", 0,
         [](const PRVertex& v) { return static_cast<double>(v.id); }},
        {"field 7 (vid of out-edge 1)", "5 0 1\t1 1 1 ", " 0 1", 0,
         [](const PRVertex& v) { return static_cast<double>(v.value.edges.at(0).vid); }},
        {"field 6 (factorN)", "5 0 1\t1 1 ", "", 1, rank_of},
    };
    const NumberCase cases[] = {
        {"0", nullptr},
        {"+7", nullptr},
        {"-0", nullptr},
        {"007", nullptr},
        {"2147483647", nullptr},
        {"-2147483648", nullptr},
        {"12abc", "is not an integer"},
        {"x500", "is not an integer"},
        {"abc", "is not an integer"},
        {"-", "is not an integer"},
        {"+", "is not an integer"},
        {"--5", "is not an integer"},
        {"+-5", "is not an integer"},
        {"\v5", "is not an integer", "\\x0b5"},
        {"5\f", "is not an integer", "5\\x0c"},
        {"1e5", "is not an integer"},
        {"1.0", "is not an integer"},
        {"0x10", "is not an integer"},
        {"- 3", "is not an integer", "-"},  // the space ends the field
        {"\x80\xff", "is not an integer", "\\x80\\xff"},
        {"2147483648", "is outside the 32-bit range"},
        {"-2147483649", "is outside the 32-bit range"},
        {"99999999999999999999", "is outside the 32-bit range"},
        {"-99999999999999999999", "is outside the 32-bit range"},
        {"99999999999999999999x", "is not an integer"},
    };
    for (const NumberCase& c : cases)
        for (const NumberField& f : fields)
            expect_number(c, f, static_cast<double>(std::strtol(c.text, nullptr, 10)));
}

TEST(ParseVertexLineNumbers, FactorIsAFiniteDecimalNumber) {
    // Either factor shows as the rank under initMode 0 (A x B), the other one being 1.
    const NumberField fields[] = {
        {"field 4 (factorA)", "5 0 1\t", " 1 1", 0, rank_of},
        {"field 5 (factorB)", "5 0 1\t1 ", " 1", 0, rank_of},
    };
    const NumberCase cases[] = {
        {"1", nullptr},
        {"-2.5", nullptr},
        {"+.5", nullptr},
        {"5.", nullptr},
        {"1e3", nullptr},
        {"1E-3", nullptr},
        {"2.5e+2", nullptr},
        {"0.1", nullptr},
        {"1e308", nullptr},
        {"1e-400", nullptr},  // underflows to 0, which is finite
        {"nan", "is not a finite decimal number"},
        {"NAN", "is not a finite decimal number"},
        {"inf", "is not a finite decimal number"},
        {"-infinity", "is not a finite decimal number"},
        {"1e309", "is not a finite decimal number"},
        {"-1e400", "is not a finite decimal number"},
        {"0x1p3", "is not a finite decimal number"},
        {"1e", "is not a finite decimal number"},
        {"e5", "is not a finite decimal number"},
        {".", "is not a finite decimal number"},
        {"-", "is not a finite decimal number"},
        {"1..2", "is not a finite decimal number"},
        {"1.2.3", "is not a finite decimal number"},
        {"1,5", "is not a finite decimal number"},
        {"500abc", "is not a finite decimal number"},
        {"1e5x", "is not a finite decimal number"},
    };
    for (const NumberCase& c : cases)
        for (const NumberField& f : fields) expect_number(c, f, std::strtod(c.text, nullptr));
}

// Checks plain double arithmetic and calls no parser. 3.0 * 0.1 already rounds to
// 0.30000000000000004 before 0.7 comes in, while the other grouping rounds 0.1 * 0.7 first.
TEST(ParseVertexLineMode2, DiffersFromTheOtherProductOrder) {
    // Guards the initMode table above: it only proves the order if the orders differ.
    EXPECT_NE((3.0 * 0.1) * 0.7, 3.0 * (0.1 * 0.7));
}

// One refused line. Its message is used in two ways, as a substring of the returned error and as
// an escaped pattern against the output of a dying process, so it must be one contiguous piece of
// the text.
struct BadLine {
    const char* what;
    std::string line;
    const char* message;  // part of the text that says what is wrong
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in BadLine's namespace.
// Without it, a parameter would be printed as the raw bytes of the struct.
void PrintTo(const BadLine& c, std::ostream* os) { *os << c.what; }

// Two tests share this fixture, so each row runs twice: once on the parser's return value and once
// through the worker, in a process that must end.
class MalformedVertexLine : public testing::TestWithParam<BadLine> {};

// The text as a regular expression that matches just it.
std::string literal(const std::string& text) {
    std::string re;
    for (char c : text) {
        // Escaping turns "field 1 (id)" into "field 1 \(id\)"; unescaped, the parentheses would
        // form a group and the pattern would no longer match the real message. The inputs come
        // from C strings and so hold no NUL, which strchr would match as its terminator.
        if (std::strchr(".[]{}()\\*+?^$|", c) != nullptr) re += '\\';
        re += c;
    }
    return re;
}

// Two workers, so worker id 2 is out of range; the lines are worker 1's.
constexpr int kWorkers = 2;
// The table's messages spell out "worker 1's" and "names worker 2", so changing either constant
// means changing those rows. With rank 1, the line "7 3 0" names a worker that exists and is still
// refused as someone else's.
constexpr int kRank = 1;

// Parses a line as the loader does, with the part file, the line number and the length.
struct LoadingWorker : PRWorker {
    // toVertex receives only a pointer, so the position and length have to be stored in the worker
    // before the call.
    PRVertex* parse(std::string& text) {
        load_path = "/in/part_1";
        load_line = 3;
        // The length is taken from the string rather than from a terminator, so a line with a NUL
        // byte inside is still presented whole.
        load_line_length = static_cast<int>(text.size());
        return toVertex(text.data());
    }
};

TEST_P(MalformedVertexLine, IsRefusedWithItsMessage) {
    const BadLine& c = GetParam();
    std::string text = c.line;
    PRVertex v;
    const char* error = parse_vertex_line(text.data(), text.size(), 0, kRank, kWorkers, &v);
    // Must be fatal, since building a std::string from a null pointer below would be undefined.
    ASSERT_NE(error, nullptr) << "accepted: \"" << c.line << "\"";
    EXPECT_NE(std::string(error).find(c.message), std::string::npos) << error;
}

TEST_P(MalformedVertexLine, EndsTheProcessThroughToVertex) {
    const BadLine& c = GetParam();
    // The statement runs in a child process, so the worker count and rank it sets do not leak into
    // other tests. If the line were accepted, the child would reach exit(0), and the mismatch with
    // 255 would fail the test. The pattern is matched against the child's stderr and also proves
    // that path and line number are reported.
    EXPECT_EXIT(
        {
            _num_workers = kWorkers;
            _my_rank = kRank;
            LoadingWorker worker;
            std::string text = c.line;
            worker.parse(text);
            std::exit(0);
        },
        testing::ExitedWithCode(255),
        "^Malformed input in /in/part_1, line 3: .*" + literal(c.message));
}

INSTANTIATE_TEST_SUITE_P(
    , MalformedVertexLine,
    testing::Values(
        BadLine{"empty", "", "empty line"},
        BadLine{"only spaces", "    ", "fewer than six leading fields"},
        BadLine{"one field", "7", "fewer than six leading fields"},
        BadLine{"five fields", "7 3 1\t0.5 2", "fewer than six leading fields"},
        BadLine{"five fields and a carriage return", "7 3 1\t0.5 2\r",
                "fewer than six leading fields"},
        BadLine{"a lone carriage return", "\r", "empty line"},
        BadLine{"no tab", "7 3 1 0.5 2 4", "no tab after the third field"},
        // Tabs separate nothing but the third field from the fourth.
        BadLine{"tab after the first field", "7\t3 1\t0.5 2 4", "no tab after the third field"},
        BadLine{"tab between out-edge fields", "7 3 1\t0.5 2 4\t8 3 1",
                "field 6 (factorN) \"4\\x098\" is not an integer"},
        BadLine{"one out-edge field", "7 3 1\t0.5 2 4 8", "not a multiple of three"},
        BadLine{"two out-edge fields", "7 3 1\t0.5 2 4 8 3", "not a multiple of three"},
        BadLine{"four out-edge fields", "7 3 1\t0.5 2 4 8 3 1 9", "not a multiple of three"},
        BadLine{"id beyond 32 bits", "4294967296 3 1\t0.5 2 4", "outside the 32-bit range"},
        BadLine{"id just past the limit", "2147483648 3 1\t0.5 2 4", "outside the 32-bit range"},
        BadLine{"worker id beyond 32 bits", "7 3 99999999999\t0.5 2 4", "outside the 32-bit range"},
        BadLine{"factorN beyond 32 bits", "7 3 1\t0.5 2 -2147483649", "outside the 32-bit range"},
        BadLine{"edge block id beyond 32 bits", "7 3 1\t0.5 2 4 8 -2147483649 1",
                "outside the 32-bit range"},
        BadLine{"edge worker id at the worker count", "7 3 1\t0.5 2 4 9 4 0 8 3 2",
                "names worker 2"},
        BadLine{"negative edge worker id", "7 3 1\t0.5 2 4 8 3 -1", "names worker -1"},
        BadLine{"edge worker id of a larger worker count", "7 3 1\t0.5 2 4 8 3 7",
                "names worker 7; workers run from 0 to 1, so the part files were probably "
                "made for more workers"},
        BadLine{"factors whose product overflows", "7 3 1\t1e200 1e200 4",
                "the initial rank factorA * factorB = 1e+200 * 1e+200 is not a finite number"},
        BadLine{"factors of both signs whose product overflows", "7 3 1\t-2e154 1.5e154 4 8 3 1",
                "factorA * factorB = -2e+154 * 1.5e+154 is not a finite number"},
        BadLine{"letters in the id", "x500 3 1\t0.5 2 4",
                "field 1 (id) \"x500\" is not an integer"},
        BadLine{"letters after the block id", "500 3abc 1\t0.5 2 4",
                "field 2 (bid) \"3abc\" is not an integer"},
        BadLine{"letters in an out-edge", "7 3 1\t0.5 2 4 zz qq 0",
                "field 7 (vid of out-edge 1) \"zz\" is not an integer"},
        BadLine{"bytes after the tab", "7 3 1\t\x9c\x01R\xff 2 4",
                "field 4 (factorA) \"\\x9c\\x01R\\xff\" is not a finite decimal number"},
        BadLine{"nan factor", "7 3 1\tnan 1 1", "field 4 (factorA) \"nan\" is not a finite"},
        BadLine{"inf factor", "7 3 1\t1 inf 1", "field 5 (factorB) \"inf\" is not a finite"},
        BadLine{"a NUL byte in the last field", std::string("7 3 1\t0.5 2 4 8 3 1 9 4\0 0", 26),
                "field 11 (bid of out-edge 2) holds a NUL byte (byte 24 of the line)"},
        BadLine{"a NUL byte in the first field", std::string("\0 3 1\t0.5 2 4", 13),
                "field 1 (id) holds a NUL byte (byte 1 of the line)"},
        BadLine{"a NUL byte that would cut the out-edges short",
                std::string("7 3 1\t0.5 2 4 8\0 3 1", 20),
                "field 7 (vid of out-edge 1) holds a NUL"},
        BadLine{"the vertex of another worker", "7 3 0\t0.5 2 4",
                "vertex 7 belongs to worker 0, but this part file is worker 1's"},
        BadLine{"a worker id beyond the workers", "7 3 5\t0.5 2 4",
                "vertex 7 belongs to worker 5, but this part file is worker 1's"}),
    [](const testing::TestParamInfo<BadLine>& info) {
        return testsupport::case_name(info.param.what);
    });

// Only a worker id above the range hints at part files made for more workers; a negative
// one is plainly wrong.
TEST(MalformedVertexLineHint, OnlyForAWorkerIdAboveTheRange) {
    std::string text = "7 3 1\t0.5 2 4 8 3 -1";
    PRVertex v;
    const char* error = parse_vertex_line(text.data(), text.size(), 0, kRank, kWorkers, &v);
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error, "out-edge to vertex 8 names worker -1; workers run from 0 to 1");
}

}  // namespace
