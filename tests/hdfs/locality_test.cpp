// Assignment by locality: the home worker read from names, the worked examples as one table
// run through all three forms (names compared exactly, since the home pass depends on them),
// out-of-range home workers, and the refusals shared with the assignment by size.
#include "hdfs/locality.h"

#include <gtest/gtest.h>

#include "upload_assignment_support.h"

namespace {

// The cast comes before the shift, so the arithmetic runs in off_t and 3 * GiB does not overflow
// an int.
constexpr off_t GiB = off_t(1) << 30;

// One overloaded name fills all three slots; the type of each slot picks the overload, so changing
// a signature breaks this line first.
const DispatchForms kLocality{dispatchLocality, dispatchLocality, dispatchLocality};

// A missing character gives back the text's start, not null. A match at index 0 gives the same
// pointer, as "/abc" shows, so a caller cannot tell the two apart from the result alone.
TEST(Rfind, LastOccurrenceOrTheTextItself) {
    const char* path = "/a/b/c";
    EXPECT_EQ(rfind(path, '/'), path + 4);
    const char* plain = "abc";
    EXPECT_EQ(rfind(plain, '/'), plain);
    const char* empty = "";
    EXPECT_EQ(rfind(empty, '/'), empty);
    const char* first = "/abc";
    EXPECT_EQ(rfind(first, '/'), first);
}

TEST(HomeWorker, ReadFromTheBaseName) {
    // The number follows the first underscore of the base name and ends at the first character
    // that is not a digit: part_7_2 gives 7, not 2. A leading space or sign is accepted, so -2
    // comes back negative and the caller has to range-check it. With no digits there the result is
    // 0, the same as a real home 0.
    const std::vector<std::pair<const char*, long long>> cases = {
        {"/in/part_7", 7},
        {"/in/part_7_2", 7},
        {"/in/part_007.txt", 7},
        {"/in/part-00007", 0},
        {"/in/part_", 0},
        {"/in/part__7", 0},
        {"/in/part_x7", 0},
        {"/data_3/input", 0},
        {"/in/part_ 12", 12},
        {"/in/part_+3_1", 3},
        {"/in/part_-2", -2},
        {"part_5", 5},
        {"7", 7},
    };
    for (const auto& [name, home] : cases) EXPECT_EQ(homeWorker(name), home) << name;
    // Beyond 32 bits it must not wrap onto a real worker number.
    EXPECT_GT(homeWorker("/in/part_4294967296"), 2147483647LL);
    // This number does not fit in 64 bits either; it still has to come out large and positive.
    EXPECT_GT(homeWorker("/in/part_99999999999999999999999"), 2147483647LL);
}

using LocalityTest = AssignmentTest;

// Expected lists follow from target = total size / workers, rounded down. Files are tried largest
// first and stay home while load plus size is at most the target; the rest then go to the least
// loaded worker, the lowest number on a tie. First case: 140 / 2 = 70, part_0_a makes 50, part_0_b
// would make 90 and is deferred, worker 1 reaches 50, and the tie sends part_0_b to worker 0.
TEST_F(LocalityTest, HomeWorkerWithinTheMeanLoad) {
    // Each row holds label, worker count, files with sizes, directories to assign, and one
    // expected list per worker. In the row without underscores the target is 14 / 2 = 7: 6 stays,
    // 4 and 3 would overshoot, 1 fits exactly, then 4 and 3 both go to worker 1.
    const std::vector<AssignCase> cases = {
        {"deferred file meets a load tie and goes to worker 0",
         2,
         {{"/in/part_0_a", 50}, {"/in/part_0_b", 40}, {"/in/part_1_a", 30}, {"/in/part_1_b", 20}},
         {"/in"},
         {{"/in/part_0_a", "/in/part_0_b"}, {"/in/part_1_a", "/in/part_1_b"}}},
        {"deferred names follow the home names, sizes rising again",
         2,
         {{"/in/part_0_a", 50}, {"/in/part_0_b", 45}, {"/in/part_1_a", 10}, {"/in/part_1_b", 5}},
         {"/in"},
         {{"/in/part_0_a"}, {"/in/part_1_a", "/in/part_1_b", "/in/part_0_b"}}},
        {"reaching the target exactly still fits",
         2,
         {{"/in/part_0", 5}, {"/in/part_1", 5}},
         {"/in"},
         {{"/in/part_0"}, {"/in/part_1"}}},
        {"the target drops the remainder",
         2,
         {{"/in/part_0_a", 4}, {"/in/part_0_b", 3}},
         {"/in"},
         {{"/in/part_0_b"}, {"/in/part_0_a"}}},
        {"an empty file stays home, a file above the target is deferred",
         2,
         {{"/in/part_0_big", 10}, {"/in/part_0_empty", 0}},
         {"/in"},
         {{"/in/part_0_empty", "/in/part_0_big"}, {}}},
        {"one worker keeps everything",
         1,
         {{"/in/part-00000", 2}, {"/in/part-00001", 3}, {"/in/part_0_x", 1}},
         {"/in"},
         {{"/in/part-00001", "/in/part-00000", "/in/part_0_x"}}},
        {"3 GiB files stay home",
         2,
         {{"/big/part_0", 3 * GiB}, {"/big/part_1", 3 * GiB}},
         {"/big"},
         {{"/big/part_0"}, {"/big/part_1"}}},
        {"no underscore: all home 0, a smaller file fits after a larger did not",
         2,
         {{"/in/part-00000", 6},
          {"/in/part-00001", 4},
          {"/in/part-00002", 3},
          {"/in/part-00003", 1}},
         {"/in"},
         {{"/in/part-00000", "/in/part-00003"}, {"/in/part-00001", "/in/part-00002"}}},
        {"an underscore in the directory name does not count",
         4,
         {{"/data_3/input", 1}, {"/data_3/part_3", 3}},
         {"/data_3"},
         {{"/data_3/input"}, {"/data_3/part_3"}, {}, {}}},
        // Out-of-range homes go through the deferred pass; were any read as worker 0 (or
        // indexed past the workers) the 4-byte file would stay on worker 0.
        {"home worker equal to W",
         2,
         {{"/in/part_1", 10}, {"/in/part_2", 4}},
         {"/in"},
         {{"/in/part_1"}, {"/in/part_2"}}},
        {"negative home worker",
         2,
         {{"/in/part_1", 10}, {"/in/part_-1", 4}},
         {"/in"},
         {{"/in/part_1"}, {"/in/part_-1"}}},
        {"home worker beyond 32 bits",
         2,
         {{"/in/part_1", 10}, {"/in/part_4294967296", 4}},
         {"/in"},
         {{"/in/part_1"}, {"/in/part_4294967296"}}},
        {"subdirectories are skipped",
         2,
         {{"/in/part_1", 3}, {"/in/part_0_a", 3}, {"/in/part_0/part_0", 100}},
         {"/in"},
         {{"/in/part_0_a"}, {"/in/part_1"}}},
        {"empty directory", 3, {}, {"/in"}, {{}, {}, {}}},
        {"the total covers every directory",
         2,
         {{"/a/part_0", 6}, {"/b/part_0", 5}, {"/b/part_1", 2}},
         {"/a", "/b"},
         {{"/a/part_0"}, {"/b/part_1", "/b/part_0"}}},
        {"a directory named twice counts twice",
         2,
         {{"/a/part_0", 5}, {"/a/part_1", 5}},
         {"/a", "/a"},
         {{"/a/part_0", "/a/part_0"}, {"/a/part_1", "/a/part_1"}}},
        {"no directories at all", 2, {}, {}, {{}, {}}},
    };
    runCases(cases, kLocality, Ties::ExactNames);
}

using LocalityDeathTest = TempNamespace;

TEST_F(LocalityDeathTest, RefusalsAndListingFailure) {
    // The path in these calls does not exist, so getting this message shows that the worker count
    // is checked before any listing.
    const std::string zero =
        "Cannot assign files to 0 workers: the worker count must be at least 1!\n";
    _num_workers = 0;
    EXPECT_EXIT(dispatchLocality("/nope"), testing::ExitedWithCode(255), testing::Eq(zero));
    EXPECT_EXIT(dispatchLocality(std::vector<std::string>{"/nope"}), testing::ExitedWithCode(255),
                testing::Eq(zero));
    EXPECT_EXIT(dispatchLocality("/nope", 0), testing::ExitedWithCode(255), testing::Eq(zero));

    // A valid count gets past the first refusal, so the listing failure is reached.
    _num_workers = 2;
    std::filesystem::create_directories(inNamespace("/in"));
    EXPECT_EXIT(dispatchLocality("/nope"), testing::ExitedWithCode(255),
                testing::Eq("Failed to list directory /nope!\n"));
    // The first directory lists fine, so the message must name the second one.
    EXPECT_EXIT(dispatchLocality(std::vector<std::string>{"/in", "/nope"}),
                testing::ExitedWithCode(255), testing::Eq("Failed to list directory /nope!\n"));
    // The count is a global that outlives the test, so it is put back to 0 for the tests that
    // follow.
    _num_workers = 0;
}

using LocalityOutput = TempNamespace;

TEST_F(LocalityOutput, NothingOnStandardOutput) {
    makeSizedFile("/in/part_0", 3);
    _num_workers = 2;
    testing::internal::CaptureStdout();
    // The caller owns the returned assignment and deletes it, here while output is still being
    // captured.
    delete dispatchLocality("/in");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    _num_workers = 0;
}

}  // namespace
