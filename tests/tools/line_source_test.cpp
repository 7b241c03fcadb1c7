// The line source's limit on a line: a line longer than it stops the reading at that line,
// with memory bounded by the buffer and the limit, however long the line runs on.
#include "tools/line_source.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Read {
    std::vector<std::string> lines;
    bool too_long;
    unsigned long long line_number;
    size_t most_buffer_bytes;
};

// Reads text through a line source of chunk bytes and a limit of max bytes a line.
Read read_all(const std::string& text, size_t chunk, size_t max) {
    std::FILE* file = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), file);
    std::rewind(file);
    tools::LineSource source(file, chunk, max);
    Read r{{}, false, 0, source.buffer_bytes()};
    const char* begin;
    const char* end;
    while (source.next(&begin, &end)) {
        r.lines.emplace_back(begin, end);
        r.most_buffer_bytes = std::max(r.most_buffer_bytes, source.buffer_bytes());
    }
    r.most_buffer_bytes = std::max(r.most_buffer_bytes, source.buffer_bytes());
    r.too_long = source.too_long();
    r.line_number = source.line_number();
    std::fclose(file);
    return r;
}

TEST(LineSourceLimit, LinesUpToTheLimitAreReadLongerOnesStopTheReading) {
    const size_t max = 100;
    const std::string at_limit(max, 'a'), beyond(max + 1, 'b');
    const struct {
        const char* what;
        std::string text;
        size_t chunk;
        std::vector<std::string> lines;  // read before the reading ends
        bool too_long;
        unsigned long long line_number;
    } cases[] = {
        {"at the limit, small chunks", "x\n" + at_limit + "\ny", 7, {"x", at_limit, "y"}, false, 3},
        {"at the limit without a line end", at_limit, 7, {at_limit}, false, 1},
        {"beyond, inside one chunk", "x\n" + beyond + "\ny\n", 4096, {"x"}, true, 2},
        {"beyond, across refills", "x\n" + beyond + "\ny\n", 7, {"x"}, true, 2},
        {"beyond, at the end of the file", "x\n" + beyond, 7, {"x"}, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Read r = read_all(c.text, c.chunk, max);
        EXPECT_EQ(r.lines, c.lines);
        EXPECT_EQ(r.too_long, c.too_long);
        EXPECT_EQ(r.line_number, c.line_number);
    }
}

// A file of one endless line holds no more than about twice the limit in memory.
TEST(LineSourceLimit, AnEndlessLineTakesBoundedMemory) {
    const Read r = read_all(std::string(size_t{8} << 20, '7'), 64, 1000);
    EXPECT_TRUE(r.lines.empty());
    EXPECT_TRUE(r.too_long);
    EXPECT_EQ(r.line_number, 1u);
    EXPECT_LE(r.most_buffer_bytes, 2 * 1000 + 1u);
}

}  // namespace
