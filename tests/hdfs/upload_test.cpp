// Upload of a local file: the part files that given local contents must produce (one table,
// with the size boundaries), the refusal of put, putf's replacement, the part-file names of a
// LineWriter with a worker number, and the failures that end the process.
#include "hdfs/upload.h"

#include <gtest/gtest.h>

#include "hdfs/connections.h"
#include "hdfs/line_writer.h"
#include "upload_assignment_support.h"

namespace {

constexpr int kBound = 8388607;  // a part file may grow past this only by a newline

class UploadTest : public TempNamespace {
protected:
    std::string localFile(const std::string& name, const std::string& bytes) const {
        std::string path = scratch + "/" + name;
        writeLocal(path, bytes);
        return path;
    }

    // The directory holds exactly the given part files, byte for byte.
    void expectParts(const std::string& hdfsDir, const std::vector<std::string>& parts) const {
        std::vector<std::string> names;
        for (size_t i = 0; i < parts.size(); ++i) names.push_back("part_" + std::to_string(i));
        std::sort(names.begin(), names.end());
        ASSERT_EQ(entries(hdfsDir), names);
        for (size_t i = 0; i < parts.size(); ++i) {
            std::string got = readLocal(inNamespace(hdfsDir + "/part_" + std::to_string(i)));
            // Sizes first: a diff of 8 MiB strings is unreadable.
            ASSERT_EQ(got.size(), parts[i].size()) << "part_" << i;
            EXPECT_TRUE(got == parts[i]) << "part_" << i << " differs";
        }
    }
};

TEST_F(UploadTest, LocalContentsToPartFiles) {
    const std::string fill(kBound - 608, 'f');  // with its newline: 8,388,000 bytes
    const std::string fits(607, 'a'), over(608, 'o');
    const std::string maxLine(kBound, 'm'), longLine(kBound + 1, 'L');
    struct Case {
        const char* label;
        std::string local;
        std::vector<std::string> parts;
    };
    const std::vector<Case> cases = {
        {"empty file", "", {""}},
        {"last line without newline", "a\nb", {"a\nb\n"}},
        {"empty lines", "\n\nx\n\n\ny\n\n", {"\n\nx\n\n\ny\n\n"}},
        {"only a newline", "\n", {"\n"}},
        {"carriage returns and NULs kept",
         std::string("a\r\nb\0c\r\n", 8),
         {std::string("a\r\nb\0c\r\n", 8)}},
        {"8,388,000 + 607 fills the part to exactly 8 MiB",
         fill + "\n" + fits + "\nx\n",
         {fill + "\n" + fits + "\n", "x\n"}},
        {"8,388,000 + 608 starts a new part",
         fill + "\n" + over + "\nx\n",
         {fill + "\n", over + "\nx\n"}},
        {"a first line of 8,388,607 bytes fits part_0", maxLine + "\n\n", {maxLine + "\n", "\n"}},
        {"a longer first line leaves part_0 empty",
         longLine + "\nnext\n",
         {"", longLine + "\n", "next\n"}},
        {"a long line in the middle gets a part of its own",
         "a\n" + longLine + "\nb",
         {"a\n", longLine + "\n", "b\n"}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].label);
        std::string dir = "/up" + std::to_string(i);
        put(localFile("in" + std::to_string(i), cases[i].local).c_str(), dir.c_str());
        expectParts(dir, cases[i].parts);
    }
}

TEST_F(UploadTest, PutRefusesAnExistingDirectory) {
    writeLocal(inNamespace("/out/keep"), "old\n");
    std::string local = localFile("in", "new\n");
    testing::internal::CaptureStderr();
    put(local.c_str(), "/out");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Output path \"/out\" already exists!\n");
    EXPECT_EQ(entries("/out"), std::vector<std::string>{"keep"});
    EXPECT_EQ(readLocal(inNamespace("/out/keep")), "old\n");
}

TEST_F(UploadTest, PutfReplacesTheOldContent) {
    writeLocal(inNamespace("/out/part_0"), "old old old old\n");
    writeLocal(inNamespace("/out/part_1"), "old\n");
    writeLocal(inNamespace("/out/sub/other"), "x\n");
    std::string local = localFile("in", "new\n");
    testing::internal::CaptureStderr();
    putf(local.c_str(), "/out");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    expectParts("/out", {"new\n"});
    // And on a directory that does not exist yet.
    putf(local.c_str(), "/fresh/out");
    expectParts("/fresh/out", {"new\n"});
}

TEST_F(UploadTest, WorkerNumberInPartNames) {
    std::filesystem::create_directories(inNamespace("/w"));
    hdfsFS fs = getHdfsFS();
    {
        LineWriter writer("/w", fs, 3);
        const std::string line(kBound, 'z');
        writer.putLine(line.data(), static_cast<int>(line.size()));
        writer.putLine("next", 4);
        EXPECT_EQ(writer.partNum, 2);
        EXPECT_EQ(writer.partBytes, 5);
    }
    hdfsDisconnect(fs);
    EXPECT_EQ(entries("/w"), (std::vector<std::string>{"part_3_0", "part_3_1"}));
    EXPECT_EQ(readLocal(inNamespace("/w/part_3_1")), "next\n");
}

using UploadDeathTest = UploadTest;

TEST_F(UploadDeathTest, FailuresEndTheProcessWithTheirMessage) {
    // Writes of "a\nb\n": line a, its newline, line b, its newline.
    struct Case {
        HdfsOp op;
        int nth;
        std::string message;
        const char* leftInPart0;  // what the part file holds after the failure
    };
    const std::vector<Case> cases = {
        {HdfsOp::Write, 1, "Failed to write file! /up/part_0: Input/output error\n", ""},
        {HdfsOp::Write, 2, "Failed to create a new line! /up/part_0: Input/output error\n", "a"},
        {HdfsOp::Write, 3, "Failed to write file! /up/part_0: Input/output error\n", "a\n"},
        {HdfsOp::Write, 4, "Failed to create a new line! /up/part_0: Input/output error\n", "a\nb"},
        {HdfsOp::Flush, 1, "Failed to 'flush' /up/part_0: Input/output error\n", nullptr},
        // Close 1 is the local file's, which was only read.
        {HdfsOp::Close, 2, "Failed to close /up/part_0! Input/output error\n", "a\nb\n"},
    };
    std::string local = localFile("in", "a\nb\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message + " at call " + std::to_string(c.nth));
        EXPECT_EXIT(
            {
                hdfs_fail_nth(c.op, c.nth);
                put(local.c_str(), "/up");
            },
            testing::ExitedWithCode(255), testing::Eq(c.message));
        // What was written before the failure stays.
        if (c.leftInPart0 != nullptr) {
            EXPECT_EQ(readLocal(inNamespace("/up/part_0")), c.leftInPart0);
        }
        std::filesystem::remove_all(inNamespace("/up"));
    }
}

// Moving on from a full part file flushes and closes it before part_1 is opened.
TEST_F(UploadDeathTest, FailureWhenMovingToTheNextPart) {
    std::string local = localFile("in", std::string(kBound, 'a') + "\nb\n");
    const std::pair<HdfsOp, std::string> cases[] = {
        {HdfsOp::Flush, "Failed to 'flush' /up/part_0: Input/output error\n"},
        {HdfsOp::Close, "Failed to close /up/part_0! Input/output error\n"},
    };
    for (const auto& [op, message] : cases) {
        SCOPED_TRACE(message);
        EXPECT_EXIT(
            {
                hdfs_fail_nth(op, 1);
                put(local.c_str(), "/up");
            },
            testing::ExitedWithCode(255), testing::Eq(message));
        EXPECT_EQ(entries("/up"), (std::vector<std::string>{"part_0"}));
        std::filesystem::remove_all(inNamespace("/up"));
    }
}

TEST_F(UploadDeathTest, MissingLocalFileLeavesTheNewDirectoryEmpty) {
    std::string missing = scratch + "/missing";
    EXPECT_EXIT(
        put(missing.c_str(), "/up"), testing::ExitedWithCode(255),
        testing::Eq("Failed to open " + missing + " for reading! No such file or directory\n"));
    EXPECT_TRUE(entries("/up").empty());
}

}  // namespace
