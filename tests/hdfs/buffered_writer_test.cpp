// BufferedWriter in both forms: the files left by a writer that gets no text, the spill
// threshold at 8,388,607 / 8,388,608 pending bytes, rolling part files that hold whole texts
// in order, worker number -1, and every failure line as a death test with status 255.
#include "hdfs/buffered_writer.h"

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core_support.h"
#include "hdfs/connections.h"

namespace {

using ::testing::Eq;
using ::testing::ExitedWithCode;

// Holds one connection, fs, for the length of a test. The tests build writers in inner scopes,
// because part of what they check is done by the writer's destructor, and then look at the local
// files behind the namespace and at the operation counters.
class BufferedWriterTest : public NamespaceTest {
protected:
    hdfsFS fs = nullptr;
    // The base set-up comes first: it points HDFS_LOCAL_ROOT at this test's directory, and
    // getHdfsFS() connects to the root named there.
    void SetUp() override {
        NamespaceTest::SetUp();
        fs = getHdfsFS();
    }
    // Reverse order of SetUp: the connection goes while its namespace is still configured.
    void TearDown() override {
        hdfsDisconnect(fs);
        NamespaceTest::TearDown();
    }
    // Names of the entries directly in an HDFS directory. Directory iteration has no fixed order,
    // so they are sorted as text, which would put part_2_10 before part_2_2.
    std::vector<std::string> entries(const std::string& hdfsDir) const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(local(hdfsDir)))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(BufferedWriterTest, NoTextLeavesAnEmptyFile) {
    { BufferedWriter single("/single", fs); }
    EXPECT_EQ(hdfs_call_count(HdfsOp::Write), 1);  // the destructor's write of 0 bytes
    EXPECT_TRUE(exists(local("/single")));
    EXPECT_EQ(readFile(local("/single")), "");

    // Counting restarts here, so the 1 expected below is the second writer's own write.
    hdfs_faults_reset();
    { BufferedWriter multi("/out", fs, 3); }
    EXPECT_EQ(hdfs_call_count(HdfsOp::Write), 1);
    EXPECT_EQ(entries("/out"), std::vector<std::string>{"part_3_0"});
    EXPECT_EQ(readFile(local("/out/part_3_0")), "");
}

TEST_F(BufferedWriterTest, SpillsOnlyAboveEightMiBMinusOne) {
    struct {
        int pending;
        // Writes expected right after spillIfFull(), before the destructor adds its own.
        int writes;
    } cases[] = {{PART_SIZE_LIMIT - 1, 0}, {PART_SIZE_LIMIT, 1}, {PART_SIZE_LIMIT + 100, 1}};
    for (auto c : cases) {
        SCOPED_TRACE(c.pending);
        // Clears the files of the previous case, so entries() lists just what this one leaves.
        std::filesystem::remove_all(root);
        std::string text(c.pending, 'p');
        hdfs_faults_reset();
        {
            BufferedWriter single("/single", fs);
            // The length comes from the terminating NUL here; the multi-file half passes it
            // explicitly, so both append forms meet the threshold.
            single.append(text.c_str());
            single.spillIfFull();
            EXPECT_EQ(hdfs_call_count(HdfsOp::Write), c.writes);
            EXPECT_EQ(std::filesystem::file_size(local("/single")), c.writes ? c.pending : 0u);
            // A spill takes the whole buffer, not just the first PART_SIZE_LIMIT bytes: with 100
            // bytes over, nothing stays pending.
            EXPECT_EQ(single.pending.size(), c.writes ? 0u : size_t(c.pending));
        }
        // The destructor has written what was still pending, so the total is the same whether or
        // not a spill came first.
        EXPECT_EQ(std::filesystem::file_size(local("/single")), size_t(c.pending));

        hdfs_faults_reset();
        {
            BufferedWriter multi("/out", fs, 0);
            multi.append(text.data(), c.pending);
            multi.spillIfFull();
            EXPECT_EQ(hdfs_call_count(HdfsOp::Write), c.writes);
            // partNum is the number the next part file will get: 1 once part 0 is open, 2 after
            // one spill.
            EXPECT_EQ(multi.partNum, 1 + c.writes);
            // Part 0 is flushed and closed only when the spill moves on to part 1.
            EXPECT_EQ(hdfs_call_count(HdfsOp::Flush), c.writes);
        }
        std::vector<std::string> parts = {"part_0_0"};
        // A spill opens the next part at once, so part_0_1 exists even though no text follows.
        if (c.writes) parts.push_back("part_0_1");
        EXPECT_EQ(entries("/out"), parts);
        EXPECT_EQ(std::filesystem::file_size(local("/out/part_0_0")), size_t(c.pending));
    }
}

// Texts of varied lengths, each marked so a misplaced byte shows, appended the way the dump
// does: spillIfFull before every append.
std::vector<std::string> texts() {
    std::vector<std::string> out;
    size_t total = 0;
    // Stops at the first total of at least four limits, 33,554,432 bytes, which is what guarantees
    // several part files.
    for (int i = 0; total < 4 * size_t(PART_SIZE_LIMIT); ++i) {
        // Lengths run from 1 to 300,000 without a simple pattern: i = 0 gives 1, i = 1 gives
        // 7,920, i = 37 gives 293,004 and i = 38 wraps round to 923.
        size_t len = 1 + (i * 7919) % 300000;
        std::string t = std::to_string(i) + ":" + std::string(len, 'a' + i % 26) + "\n";
        total += t.size();
        out.push_back(t);
    }
    return out;
}

TEST_F(BufferedWriterTest, RollingPartFilesHoldWholeTextsInOrder) {
    const std::vector<std::string> all = texts();
    std::set<size_t> boundaries = {0};  // offsets between two texts
    size_t longest = 0;
    std::string expected;
    for (const std::string& t : all) {
        expected += t;
        boundaries.insert(expected.size());
        longest = std::max(longest, t.size());
    }
    {
        BufferedWriter multi("/out", fs, 2);
        for (const std::string& t : all) {
            // Since the check precedes the append, a text is added whole even when it takes the
            // buffer past the limit; the spill waits for the next round.
            multi.spillIfFull();
            multi.append(t.c_str());
        }
    }
    std::vector<std::string> names = entries("/out");
    // Three parts hold less than 3 * (PART_SIZE_LIMIT + longest), about 26.1 million bytes, while
    // the texts come to at least 33.5 million, so a fourth is needed.
    ASSERT_GE(names.size(), 4u);
    std::string joined;
    for (size_t k = 0; k < names.size(); ++k) {
        SCOPED_TRACE(k);
        std::string name = "part_2_" + std::to_string(k);
        ASSERT_TRUE(exists(local("/out/" + name)));  // numbered without gaps
        std::string part = readFile(local("/out/" + name));
        // The last part is exempt: the destructor writes whatever remains, however little.
        if (k + 1 < names.size()) {
            EXPECT_GE(part.size(), size_t(PART_SIZE_LIMIT));
            // Before its last text a part was still below the limit, so it can pass the limit by
            // less than one longest text.
            EXPECT_LT(part.size(), PART_SIZE_LIMIT + longest);
        }
        joined += part;
        // The running total after a part is an offset in the whole output; it must be one where a
        // text ends.
        EXPECT_EQ(boundaries.count(joined.size()), 1u) << "a text straddles two part files";
    }
    // A plain comparison, since EXPECT_EQ would print both strings of over 33 million bytes on a
    // failure.
    EXPECT_TRUE(joined == expected);

    // The single-file writer stays on its one file.
    hdfs_faults_reset();
    {
        BufferedWriter single("/one", fs);
        for (const std::string& t : all) {
            single.spillIfFull();
            single.append(t.c_str());
        }
    }
    // Both forms spill at the same points. Each spill is one write and the destructor adds the
    // last, which matches one write per part file above.
    EXPECT_EQ(hdfs_call_count(HdfsOp::Write), static_cast<int>(names.size()));
    EXPECT_TRUE(readFile(local("/one")) == joined);
}

TEST_F(BufferedWriterTest, WorkerNumberMinusOneNeverMovesOn) {
    std::string text(PART_SIZE_LIMIT, 'q');
    {
        BufferedWriter writer("/out", fs, -1);
        // Nothing is pending yet, so this call must leave the file as it is.
        writer.spillIfFull();
        writer.append(text.c_str());
        // The buffer is exactly at the limit. With a worker number of 0 or more this would open
        // the next part; here "tail" must land in the same file.
        writer.spillIfFull();
        writer.append("tail");
        writer.spillIfFull();
    }
    EXPECT_EQ(entries("/out"), std::vector<std::string>{"part_0"});
    EXPECT_EQ(readFile(local("/out/part_0")), text + "tail");
}

struct WriterDeath {
    const char* label;
    HdfsOp failing;
    // Which call of that operation fails, counted from 1 after the reset.
    int nth;
    // Runs in the death test's child process, so the writer's whole life, destructor included,
    // happens there.
    std::function<void(hdfsFS)> use;
    std::string stderrText;
};

TEST_F(BufferedWriterTest, FailuresEndTheProcessWithOneLine) {
    // Static, so the lambda below can use it without a capture.
    static const std::string full(PART_SIZE_LIMIT, 'x');
    // Exactly the limit, so one call goes through write, flush and close of the current part and
    // the opening of the next.
    auto spillOnce = [](BufferedWriter& w) {
        w.append(full.c_str());
        w.spillIfFull();
    };
    const std::vector<WriterDeath> cases = {
        {"write fails in a spill", HdfsOp::Write, 1,
         [&](hdfsFS fs) {
             BufferedWriter w("/out", fs, 0);
             spillOnce(w);
         },
         "Failed to write file! /out/part_0_0: Input/output error\n"},
        {"write fails in the destructor", HdfsOp::Write, 1,
         [](hdfsFS fs) { BufferedWriter w("/file", fs); },
         "Failed to write file! /file: Input/output error\n"},
        {"flush fails moving on: names the part file", HdfsOp::Flush, 1,
         [&](hdfsFS fs) {
             BufferedWriter w("/out/dir", fs, 4);
             spillOnce(w);
         },
         "Failed to 'flush' /out/dir/part_4_0: Input/output error\n"},
        {"flush fails in the multi-file destructor", HdfsOp::Flush, 1,
         [](hdfsFS fs) { BufferedWriter w("/out/dir", fs, 4); },
         "Failed to 'flush' /out/dir/part_4_0: Input/output error\n"},
        {"flush fails in the single-file destructor", HdfsOp::Flush, 1,
         [](hdfsFS fs) { BufferedWriter w("/out/file", fs); },
         "Failed to 'flush' /out/file: Input/output error\n"},
        // The close is where HDFS acknowledges the last blocks: a failure names the file.
        {"close fails moving on: names the part file", HdfsOp::Close, 1,
         [&](hdfsFS fs) {
             BufferedWriter w("/out/dir", fs, 4);
             spillOnce(w);
         },
         "Failed to close /out/dir/part_4_0! Input/output error\n"},
        {"close fails in the multi-file destructor", HdfsOp::Close, 2,
         [&](hdfsFS fs) {
             // The first close is part_4_0's, during the spill; the second is the destructor's, on
             // part_4_1.
             BufferedWriter w("/out/dir", fs, 4);
             spillOnce(w);
         },
         "Failed to close /out/dir/part_4_1! Input/output error\n"},
        {"close fails in the single-file destructor", HdfsOp::Close, 1,
         [](hdfsFS fs) { BufferedWriter w("/out/file", fs); },
         "Failed to close /out/file! Input/output error\n"},
        {"close fails for worker number -1", HdfsOp::Close, 1,
         [](hdfsFS fs) { BufferedWriter w("/out/dir", fs, -1); },
         "Failed to close /out/dir/part_0! Input/output error\n"},
        {"single file cannot be opened", HdfsOp::Open, 1,
         [](hdfsFS fs) { BufferedWriter w("/file", fs); },
         "Failed to open /file for writing! Input/output error\n"},
        {"first part file cannot be opened", HdfsOp::Open, 1,
         [](hdfsFS fs) { BufferedWriter w("/out", fs, 7); },
         "Failed to open /out/part_7_0 for writing! Input/output error\n"},
        {"next part file cannot be opened", HdfsOp::Open, 2,
         [&](hdfsFS fs) {
             // The constructor's open of part_7_0 is the first and succeeds; the spill's is the
             // second.
             BufferedWriter w("/out", fs, 7);
             spillOnce(w);
         },
         "Failed to open /out/part_7_1 for writing! Input/output error\n"},
    };
    for (const WriterDeath& c : cases) {
        SCOPED_TRACE(c.label);
        hdfs_faults_reset();
        // Armed after the reset, which would clear it. The child inherits the fault, and the
        // parent's copy stays armed until the next round resets it.
        hdfs_fail_nth(c.failing, c.nth);
        // A writer that survives reaches exit(0), and status 0 fails the expectation. Eq compares
        // the whole of standard error, so an extra line fails it too.
        EXPECT_EXIT(
            {
                c.use(fs);
                std::exit(0);
            },
            ExitedWithCode(255), Eq(c.stderrText));
    }
}

}  // namespace
