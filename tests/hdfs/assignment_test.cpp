// Assignment by size: the worked examples as one table run through all three forms, the
// failures that end the process, and reportAssignment's exact output.
#include "hdfs/assignment.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "upload_assignment_support.h"

namespace {

// Checks how files are spread over workers by feeding directories to the dispatch calls and
// comparing the resulting lists, the fatal messages or the printed report. The calls given no
// worker count read the global _num_workers, so tests that use it set it first and put it back to
// 0, since later tests run in the same process. Calls that must end the process run inside
// EXPECT_EXIT, in a child, so the test program survives them. The report tests capture stdout or,
// for flushing, send it to a file.
constexpr off_t GiB = off_t(1) << 30;

// One overloaded name fills all three slots, and each slot's type selects its overload: one
// directory, a directory with a worker count, or a vector of directories.
const DispatchForms kRan{dispatchRan, dispatchRan, dispatchRan};

TEST_F(AssignmentTest, LargestFirstToTheLeastLoaded) {
    // A row gives its name, worker count, files with sizes, directories to assign and the expected
    // list per worker, in order of assignment. In the first row 10, 8 and 6 open the three
    // workers, 4 joins the 6, and 2 joins the 8, so each total is 10.
    const std::vector<AssignCase> cases = {
        {"every total 10",
         3,
         {{"/in/f10", 10}, {"/in/f8", 8}, {"/in/f6", 6}, {"/in/f4", 4}, {"/in/f2", 2}},
         {"/in"},
         {{"/in/f10"}, {"/in/f8", "/in/f2"}, {"/in/f6", "/in/f4"}}},
        {"equal loads go to the lower worker",
         2,
         {{"/in/a", 5}, {"/in/b", 5}, {"/in/c", 5}},
         {"/in"},
         {{"/in/a", "/in/b"}, {"/in/c"}}},
        {"empty files raise no total",
         3,
         {{"/in/five", 5}, {"/in/e1", 0}, {"/in/e2", 0}},
         {"/in"},
         {{"/in/five"}, {"/in/e1", "/in/e2"}, {}}},
        {"more workers than files",
         5,
         {{"/in/one", 1}, {"/in/three", 3}, {"/in/two", 2}},
         {"/in"},
         {{"/in/three"}, {"/in/two"}, {"/in/one"}, {}, {}}},
        {"one worker takes all, largest first",
         1,
         {{"/in/one", 1}, {"/in/three", 3}, {"/in/two", 2}},
         {"/in"},
         {{"/in/three", "/in/two", "/in/one"}}},
        // A 32-bit size or load would turn 3 GiB negative and reorder everything.
        {"sizes beyond 32 bits",
         2,
         {{"/big/g1a", GiB}, {"/big/g3", 3 * GiB}, {"/big/g1b", GiB}, {"/big/g2", 2 * GiB}},
         {"/big"},
         {{"/big/g3", "/big/g1a"}, {"/big/g2", "/big/g1b"}}},
        {"subdirectories are skipped, not descended into",
         2,
         {{"/in/small", 5}, {"/in/sub/huge", 100}, {"/in/sub/deeper/x", 7}},
         {"/in"},
         {{"/in/small"}, {}}},
        {"only subdirectories", 2, {{"/in/sub/x", 7}}, {"/in"}, {{}, {}}},
        {"empty directory", 3, {}, {"/in"}, {{}, {}, {}}},
        {"one sort over several directories",
         2,
         {{"/a/p", 1}, {"/b/q", 9}, {"/a/r", 5}},
         {"/a", "/b"},
         {{"/b/q"}, {"/a/r", "/a/p"}}},
        {"a directory named twice counts twice",
         2,
         {{"/a/x", 5}, {"/a/y", 3}},
         {"/a", "/a"},
         {{"/a/x", "/a/y"}, {"/a/x", "/a/y"}}},
        {"no directories at all", 2, {}, {}, {{}, {}}},
    };
    // Rows with equal sizes fix how many such files a worker gets, not which: of three 5-byte
    // files, worker 0 takes the first and third in whatever order the sort leaves them.
    runCases(cases, kRan, Ties::SameSizeInterchangeable);
}

using AssignmentDeathTest = TempNamespace;

TEST_F(AssignmentDeathTest, MissingDirectoryIsAListingFailure) {
    std::filesystem::create_directories(inNamespace("/in"));
    // A valid count is needed here, because it is checked before listing and 0 would produce the
    // other message.
    _num_workers = 2;
    EXPECT_EXIT(dispatchRan("/nope"), testing::ExitedWithCode(255),
                testing::Eq("Failed to list directory /nope!\n"));
    EXPECT_EXIT(dispatchRan("/nope", 2), testing::ExitedWithCode(255),
                testing::Eq("Failed to list directory /nope!\n"));
    // Earlier directories listed fine; the message names the one that failed.
    EXPECT_EXIT(dispatchRan(std::vector<std::string>{"/in", "/nope", "/gone"}),
                testing::ExitedWithCode(255), testing::Eq("Failed to list directory /nope!\n"));
    _num_workers = 0;
}

TEST_F(AssignmentDeathTest, WorkerCountBelowOneIsRefusedBeforeListing) {
    // The directory is missing too: the worker count must be the reason given.
    const std::string zero =
        "Cannot assign files to 0 workers: the worker count must be at least 1!\n";
    _num_workers = 0;
    EXPECT_EXIT(dispatchRan("/nope"), testing::ExitedWithCode(255), testing::Eq(zero));
    EXPECT_EXIT(dispatchRan(std::vector<std::string>{"/nope"}), testing::ExitedWithCode(255),
                testing::Eq(zero));
    // With a valid global, only the argument can cause the refusals below; a form that read the
    // global instead would fail on the missing directory.
    _num_workers = 4;
    EXPECT_EXIT(dispatchRan("/nope", 0), testing::ExitedWithCode(255), testing::Eq(zero));
    EXPECT_EXIT(dispatchRan("/nope", -3), testing::ExitedWithCode(255),
                testing::Eq("Cannot assign files to -3 workers: the worker count must be at "
                            "least 1!\n"));
    _num_workers = 0;
}

TEST(ReportAssignment, PrintsHeadersAndNamesExactly) {
    _num_workers = 3;
    // The percent signs must come out unchanged, which fails if a name is ever used as a format
    // string.
    Lists lists = {{"/in/a", "/in/b"}, {}, {"/in/100%d_%s"}};
    testing::internal::CaptureStdout();
    reportAssignment(&lists);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "====== Rank 0 ======\n/in/a\n/in/b\n"
              "====== Rank 1 ======\n"
              "====== Rank 2 ======\n/in/100%d_%s\n");

    // The vector form prints _num_workers lists, whatever the vector holds beyond them.
    _num_workers = 2;
    testing::internal::CaptureStdout();
    reportAssignment(&lists);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "====== Rank 0 ======\n/in/a\n/in/b\n====== Rank 1 ======\n");

    Lists nothing(3);
    _num_workers = 3;
    testing::internal::CaptureStdout();
    reportAssignment(&nothing);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "====== Rank 0 ======\n====== Rank 1 ======\n====== Rank 2 ======\n");
    _num_workers = 0;

    // The global is 0 again, so the eleven headers can only come from the count argument.
    std::vector<std::string> array[11];
    array[10] = {"x"};
    testing::internal::CaptureStdout();
    reportAssignment(array, 11);
    std::string want;
    for (int w = 0; w < 10; ++w) want += "====== Rank " + std::to_string(w) + " ======\n";
    want += "====== Rank 10 ======\nx\n";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), want);
}

// The report is flushed line by line, so what a worker printed is out even if the process
// ends without flushing (a fatal error elsewhere, or _exit).
TEST_F(AssignmentTest, ReportLinesAreOutBeforeTheProcessEnds) {
    const std::string out_path = base + "/report";
    std::vector<std::string> array[2] = {{"/in/a"}, {"/in/b"}};
    // Text still buffered at the fork would be copied into the child and could end up in the
    // report file.
    std::fflush(stdout);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(1);
        // The report is far smaller than this 64 KiB buffer, so it reaches the file only if
        // reportAssignment flushes.
        std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);  // a pipe's or file's buffering
        reportAssignment(array, 2);
        // Unlike exit, _exit leaves stdio buffers unwritten, so a missing flush shows up as
        // missing lines.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(readLocal(out_path), "====== Rank 0 ======\n/in/a\n====== Rank 1 ======\n/in/b\n");
}

}  // namespace
