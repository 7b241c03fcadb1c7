// The job against a namespace whose entries are not what they seem: an input part file
// that is a FIFO or a device, and a mount below the output directory that the start of
// the job would delete. Each ends the job non-zero with a line naming the entry, without
// hanging and without touching anything beyond the namespace's own file system.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/e2e/job_runner.h"
#include "tests/pagerank/test_graph.h"
#include "tests/support/case_name.h"

namespace {

using e2e::describe;
using e2e::ProgramRun;
using e2e::Store;
namespace fs = std::filesystem;

// An input part file that is no file. A maker returns non-zero, with errno set, where the
// kind cannot be made here.
struct NotAFile {
    const char* label;
    int (*make)(const std::string& path);
};

// Opening it for reading would wait for a writer that never comes.
int makeFifo(const std::string& path) { return mkfifo(path.c_str(), 0644); }

// /dev/null's numbers: it would read as an empty part file.
int makeCharacterDevice(const std::string& path) {
    return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3));
}

class FileLayerInput : public ::testing::TestWithParam<NotAFile> {};

TEST_P(FileLayerInput, PartFileThatIsNoFileEndsTheJob) {
    const NotAFile& k = GetParam();
    const prtest::PartitionedGraph g =
        prtest::partition(prtest::make_graph(prtest::shape(200, false, 0.0, 71)), 2, 72);
    Store store;
    store.write_input(g);
    const std::string part = store.root() + "/pagerank/input/part_0";
    fs::remove(part);
    if (k.make(part) != 0) {
        const int why = errno;
        GTEST_SKIP() << "SKIPPED: a " << k.label << " cannot be made here: " << std::strerror(why);
    }
    const ProgramRun run = store.run(2);
    EXPECT_FALSE(run.timed_out) << describe(run);
    EXPECT_NE(run.status, 0) << describe(run);
    EXPECT_NE(run.err.find("/pagerank/input"), std::string::npos) << describe(run);
    EXPECT_NE(run.err.find("part_0"), std::string::npos) << describe(run);
    EXPECT_EQ(run.out.find("Dump Time"), std::string::npos) << describe(run);
}

INSTANTIATE_TEST_SUITE_P(, FileLayerInput,
                         ::testing::Values(NotAFile{"FIFO", makeFifo},
                                           NotAFile{"character device", makeCharacterDevice}),
                         [](const ::testing::TestParamInfo<NotAFile>& info) {
                             return testsupport::case_name(info.param.label);
                         });

// A directory mounted below /pagerank/output: the master's delete refuses to cross into
// it, so the job ends before anything there or beside it is deleted. The mount lives in a
// private mount namespace of this test process, which the job's processes inherit.
TEST(FileLayer, MountBelowTheOutputEndsTheJobAndDeletesNothing) {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        const int why = errno;
        GTEST_SKIP() << "SKIPPED: no private mount namespace here: " << std::strerror(why);
    }
    const prtest::PartitionedGraph g =
        prtest::partition(prtest::make_graph(prtest::shape(100, false, 0.0, 73)), 2, 74);
    Store store;
    store.write_input(g);
    const std::string output = store.root() + "/pagerank/output";
    const std::string outside = store.root() + "/../mounted";
    fs::create_directories(outside);
    std::ofstream(outside + "/keep") << "not the job's\n";
    fs::create_directories(output + "/sub");
    std::ofstream(output + "/part_0") << "an earlier result\n";
    ASSERT_EQ(mount(outside.c_str(), (output + "/sub").c_str(), nullptr, MS_BIND, nullptr), 0)
        << std::strerror(errno);
    const ProgramRun run = store.run(2);
    umount2((output + "/sub").c_str(), MNT_DETACH);
    EXPECT_FALSE(run.timed_out) << describe(run);
    EXPECT_NE(run.status, 0) << describe(run);
    EXPECT_NE(run.err.find("Error deleting /pagerank/output! /pagerank/output/sub is a mount "
                           "point, and a delete does not cross into another file system\n"),
              std::string::npos)
        << describe(run);
    EXPECT_EQ(e2e::read_file(outside + "/keep"), "not the job's\n");
    EXPECT_EQ(e2e::read_file(output + "/part_0"), "an earlier result\n");
}

}  // namespace
