// LineReader on a table of file contents, each checked for its lines (byte-exact), the
// final lineCap, and the number of reads: one per 65,536-byte chunk and one that finds the
// end, none more once the end is found; the same lines again when the stand-in makes its
// reads short. Death tests cover a read failure and a line at the length limit, lowered
// for the test.
#include "hdfs/line_reader.h"

#include <cstdio>
#include <string>
#include <vector>

#include "core_support.h"
#include "hdfs/connections.h"
#include "hdfs/line_reader_testing.h"

namespace {

using ::testing::Eq;
using ::testing::ExitedWithCode;

std::string run(char c, size_t n) { return std::string(n, c); }

struct ReaderCase {
    const char* label;
    std::string content;
    std::vector<std::string> lines;
    int lineCapAfter;  // 0: not checked
};

std::vector<ReaderCase> cases() {
    const std::string nul("a\0b", 3);
    return {
        {"empty file", "", {}, LINE_BUF_INITIAL},
        {"no final newline", "x\ny", {"x", "y"}, 0},
        {"no empty line after the final newline", "x\n", {"x"}, 0},
        {"empty line kept", "x\n\ny\n", {"x", "", "y"}, 0},
        {"only newlines", "\n\n", {"", ""}, 0},
        {"carriage return kept", "x\r\n", {"x\r"}, 0},
        {"NUL kept", nul + "\n" + nul, {nul, nul}, 0},
        {"exactly one chunk, newline last", run('a', 65535) + "\n", {run('a', 65535)}, 0},
        {"exactly one chunk, no newline", run('a', 65536), {run('a', 65536)}, 0},
        {"empty line across the chunk boundary",
         run('a', 65535) + "\n\ny\n",
         {run('a', 65535), "", "y"},
         0},
        {"empty line ending the first chunk",
         run('a', 65534) + "\n\ny",
         {run('a', 65534), "", "y"},
         0},
        {"empty line in the last chunk",
         run('a', 70000) + "\n\n\nz\n",
         {run('a', 70000), "", "", "z"},
         0},
        {"100,000-byte line over two chunks",
         "s\n" + run('b', 100000) + "\nt",
         {"s", run('b', 100000), "t"},
         131072},
        {"last line without newline ends in the last chunk",
         run('a', 60000) + "\n" + run('b', 10000),
         {run('a', 60000), run('b', 10000)},
         0},
        {"line over four chunks", run('c', 200000) + "\nd", {run('c', 200000), "d"}, 262144},
        {"two chunks exactly, newline last",
         run('e', 65536) + run('f', 65535) + "\n",
         {run('e', 65536) + run('f', 65535)},
         0},
        {"4,095 bytes need no growth", run('g', 4095) + "\n", {run('g', 4095)}, 4096},
        {"4,096 bytes double lineCap", run('g', 4096), {run('g', 4096)}, 8192},
    };
}

class LineReaderTest : public NamespaceTest {};

// How the stand-in hands out the bytes: whole chunks, or in short reads as libhdfs may.
struct ReadMode {
    const char* label;
    int limit;                // at most this many bytes a read; 0: no limit
    unsigned long long seed;  // random lengths; 0: none
};

TEST_F(LineReaderTest, HandsOutTheLinesOfAFile) {
    const ReadMode modes[] = {
        {"full reads", 0, 0},
        {"reads of at most 1,000 bytes", 1000, 0},
        {"reads of one byte less than a chunk", READ_CHUNK_SIZE - 1, 0},
        {"random short reads", 0, 7},
        {"random reads of at most 100 bytes", 100, 11},
    };
    hdfsFS fs = getHdfsFS();
    for (const ReadMode& mode : modes) {
        SCOPED_TRACE(mode.label);
        for (const ReaderCase& c : cases()) {
            SCOPED_TRACE(c.label);
            writeFile(local("/f"), c.content);
            hdfsFile file = getRHandle("/f", fs);
            hdfs_faults_reset();
            hdfs_limit_reads(mode.limit);
            hdfs_random_short_reads(mode.seed);
            std::vector<std::string> got;
            {
                LineReader reader(fs, file);
                for (;;) {
                    reader.nextLine();
                    if (reader.atEnd()) break;
                    char* text = reader.lineText();
                    ASSERT_EQ(text, reader.lineBuf);
                    ASSERT_LT(reader.lineLen, reader.lineCap);
                    ASSERT_EQ(text[reader.lineLen], '\0');
                    got.emplace_back(text, reader.lineLen);
                }
                // Full reads: one a chunk and the one that returns 0 at the end.
                int reads = hdfs_call_count(HdfsOp::Read);
                if (mode.limit == 0 && mode.seed == 0) {
                    const size_t chunks =
                        (c.content.size() + READ_CHUNK_SIZE - 1) / READ_CHUNK_SIZE;
                    EXPECT_EQ(reads, static_cast<int>(chunks) + 1);
                }
                reader.nextLine();  // the end stays the end, with no further read
                EXPECT_TRUE(reader.atEnd());
                EXPECT_EQ(reader.lineLen, 0);
                EXPECT_EQ(hdfs_call_count(HdfsOp::Read), reads);
                if (c.lineCapAfter != 0) {
                    EXPECT_EQ(reader.lineCap, c.lineCapAfter);
                }
            }
            EXPECT_EQ(got, c.lines);
            hdfsCloseFile(fs, file);
        }
    }
    hdfsDisconnect(fs);
}

// The loader tokenizes the line in place; the reader must not care.
TEST_F(LineReaderTest, LineTextIsWritableUntilTheNextLine) {
    writeFile(local("/f"), "one two\nthree\n");
    hdfsFS fs = getHdfsFS();
    hdfsFile file = getRHandle("/f", fs);
    LineReader reader(fs, file);
    reader.nextLine();
    char* text = reader.lineText();
    text[3] = '\0';
    EXPECT_STREQ(text, "one");
    reader.nextLine();
    EXPECT_FALSE(reader.atEnd());
    EXPECT_STREQ(reader.lineText(), "three");
    hdfsCloseFile(fs, file);
    hdfsDisconnect(fs);
}

// Lines handed on before the failure have been used: the child logs each to a file, which
// exit() flushes.
TEST_F(LineReaderTest, ReadFailureEndsTheProcessAfterTheLinesBeforeIt) {
    std::string content;
    while (content.size() < 3 * READ_CHUNK_SIZE) content += "123456789\n";
    writeFile(local("/f"), content);
    const int linesInFirstChunk = READ_CHUNK_SIZE / 10;  // the next one is cut by the chunk end
    struct {
        int failingRead;
        int linesBefore;
    } deaths[] = {{1, 0}, {2, linesInFirstChunk}, {3, 2 * READ_CHUNK_SIZE / 10}};
    hdfsFS fs = getHdfsFS();
    for (auto d : deaths) {
        SCOPED_TRACE(d.failingRead);
        std::string log = base + "/log";
        std::remove(log.c_str());
        hdfsFile file = getRHandle("/f", fs);
        hdfs_faults_reset();
        hdfs_fail_nth(HdfsOp::Read, d.failingRead);
        EXPECT_EXIT(
            {
                std::FILE* out = std::fopen(log.c_str(), "w");
                LineReader reader(fs, file);
                for (reader.nextLine(); !reader.atEnd(); reader.nextLine())
                    std::fprintf(out, "%s\n", reader.lineText());
                std::exit(0);
            },
            ExitedWithCode(255), Eq("Read Failure!\n"));
        std::string logged = readFile(log);
        EXPECT_EQ(logged, content.substr(0, 10 * d.linesBefore));
        hdfsCloseFile(fs, file);
    }
    hdfsDisconnect(fs);
}

// The longest line is limit - 1 bytes: the buffer keeps one byte behind it for the NUL.
// The limit is lowered for the test, so the same path runs without a 1 GiB buffer.
class LineLimitTest : public LineReaderTest {
protected:
    static constexpr int kLimit = 16384;
    void SetUp() override {
        LineReaderTest::SetUp();
        set_line_length_limit(kLimit);
    }
    void TearDown() override {
        set_line_length_limit(0);
        LineReaderTest::TearDown();
    }
};

TEST_F(LineLimitTest, LineJustUnderTheLimitIsHandedOn) {
    writeFile(local("/long"), run('a', kLimit - 1) + "\nb\n");
    hdfsFS fs = getHdfsFS();
    hdfsFile file = getRHandle("/long", fs);
    LineReader reader(fs, file);
    reader.nextLine();
    EXPECT_EQ(reader.lineLen, kLimit - 1);
    EXPECT_EQ(reader.lineCap, kLimit);
    reader.nextLine();
    EXPECT_STREQ(reader.lineText(), "b");
    hdfsCloseFile(fs, file);
    hdfsDisconnect(fs);
}

// A line of exactly the limit, within a chunk and across chunks, and endless NUL bytes with
// no newline through the local connection: each ends the process when the line reaches it,
// naming the file (when the reader knows it) and the line's number.
TEST_F(LineLimitTest, LineReachingTheLimitEndsTheProcess) {
    const std::string limit = "a line must be shorter than " + std::to_string(kLimit) + " bytes!\n";
    writeFile(local("/at_limit"), run('a', kLimit) + "\n");
    writeFile(local("/across_chunks"), "x\n\n" + run('b', 65530) + run('c', 70000) + "\n");
    struct Case {
        const char* path;
        bool named;
        std::string message;
    };
    const Case cases[] = {
        {"/at_limit", true, "Line too long in /at_limit, line 1: " + limit},
        {"/across_chunks", true, "Line too long in /across_chunks, line 3: " + limit},
        {"/across_chunks", false, "Line too long on line 3: " + limit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        hdfsFS fs = getHdfsFS();
        hdfsFile file = getRHandle(c.path, fs);
        EXPECT_EXIT(
            {
                LineReader reader(fs, file, c.named ? c.path : nullptr);
                for (reader.nextLine(); !reader.atEnd(); reader.nextLine()) {
                }
                std::exit(0);
            },
            ExitedWithCode(255), Eq(c.message));
        hdfsCloseFile(fs, file);
        hdfsDisconnect(fs);
    }
    hdfsFS fs = getlocalFS();
    hdfsFile file = getRHandle("/dev/zero", fs);
    EXPECT_EXIT(
        {
            LineReader reader(fs, file, "/dev/zero");
            reader.nextLine();
            std::exit(0);
        },
        ExitedWithCode(255), Eq("Line too long in /dev/zero, line 1: " + limit));
    hdfsCloseFile(fs, file);
    hdfsDisconnect(fs);
}

}  // namespace
