// The paths that end the whole job: the master's refusal of the job's directories or of
// part files made for another worker count, a message to a worker that does not exist, a message of
// a kind the compute mode never exchanges and an input line the application rejects. Each ends the
// process, so the test application runs as `mpiexec -n K engine_scenario <scenario>` in a
// fresh namespace, and the job must end on its own with a non-zero status and its line on
// standard error; a job still running after kHangLimit counts as hung and is killed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr auto kHangLimit = std::chrono::seconds(60);

struct JobRun {
    bool hung = false;
    int status = 0;  // exit status, or 128 + signal
    std::string out, err;
};

using testsupport::read_file;

bool has_line(const std::string& text, const std::string& line) {
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (l == line) return true;
    return false;
}

class JobFault : public ::testing::Test {
protected:
    testsupport::TempDir dir{"engine-fault"};
    std::string base = dir.path();
    std::string root = base + "/ns";

    void SetUp() override { fs::create_directories(root); }

    void put(const std::string& hdfs_path, const std::string& content) const {
        fs::create_directories(fs::path(root + hdfs_path).parent_path());
        std::ofstream(root + hdfs_path, std::ios::binary) << content;
    }

    // Part files for `workers` workers, two vertices each in one block.
    void put_parts(int workers, int skip = -1) const {
        fs::create_directories(root + "/job/input");
        for (int r = 0; r < workers; r++)
            if (r != skip)
                put("/job/input/part_" + std::to_string(r),
                    std::to_string(r * 100) + " " + std::to_string(r) + "\n" +
                        std::to_string(r * 100 + 1) + " " + std::to_string(r) + "\n");
    }

    // Every entry of the namespace with its content ("<dir>" for directories).
    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> entries;
        for (const auto& e : fs::recursive_directory_iterator(root))
            entries[e.path().string().substr(root.size())] =
                e.is_directory() ? "<dir>" : read_file(e.path().string());
        return entries;
    }

    // A job that ends through exit(-1) leaves MPI's allocations behind by design, so its
    // leak check is off (`ends_in_failure`); other sanitizer reports still show in stderr.
    JobRun run(int workers, const std::string& scenario, bool ends_in_failure = true) const {
        const std::string out_path = base + "/stdout", err_path = base + "/stderr";
        const std::string n = std::to_string(workers);
        pid_t pid = fork();
        if (pid == 0) {
            setpgid(0, 0);
            int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(err, 2);
            setenv("HDFS_LOCAL_ROOT", root.c_str(), 1);
            setenv("HWLOC_COMPONENTS", "-pci", 1);
            // mpiexec's own limit, should this test's guard below fail to end the job.
            setenv("MPIEXEC_TIMEOUT", "120", 1);
            if (ends_in_failure) {
                const char* asan = getenv("ASAN_OPTIONS");
                setenv("ASAN_OPTIONS",
                       (std::string(asan != nullptr ? asan : "") + ":detect_leaks=0").c_str(), 1);
            }
            execl(MPIEXEC_PATH, MPIEXEC_PATH, "-n", n.c_str(), SCENARIO_EXE, scenario.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        JobRun r;
        if (pid < 0) {
            ADD_FAILURE() << "fork failed";
            return r;
        }
        setpgid(pid, pid);
        int st = 0;
        const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
        while (waitpid(pid, &st, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                r.hung = true;
                kill(-pid, SIGKILL);
                waitpid(pid, &st, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        r.out = read_file(out_path);
        r.err = read_file(err_path);
        return r;
    }
};

// A complete job through the same launcher, so the failures below are the engine's.
TEST_F(JobFault, PlainJobSucceeds) {
    put_parts(2);
    JobRun r = run(2, "run", false);
    ASSERT_FALSE(r.hung);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(root + "/job/output/part_0"));
    EXPECT_TRUE(fs::exists(root + "/job/output/part_1"));
    EXPECT_NE(r.out.find("Dump Time : "), std::string::npos) << r.out;
}

// ---- The master's refusal ----

struct RefusalCase {
    const char* name;
    int workers;
    int parts;           // part_0 .. part_<parts - 1> in the input; -1: no input directory
    int skip;            // a part file left out of those, or -1
    bool output_exists;  // and the job does not overwrite it
    const char* line;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class Refusal : public JobFault, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusal, EndsTheJobAndTouchesNothing) {
    const RefusalCase& c = GetParam();
    if (c.parts < 0)
        put("/job/elsewhere/part_0", "1 1\n");
    else
        put_parts(c.parts, c.skip);
    if (c.output_exists) put("/job/output/part_0", "an earlier result\n");
    const auto before = snapshot();
    JobRun r = run(c.workers, c.output_exists ? "no_overwrite" : "run");
    ASSERT_FALSE(r.hung) << "job hung after the refusal";
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(has_line(r.err, c.line)) << r.err;
    // The master's line alone: a worker without its part file waits for the master.
    EXPECT_EQ(r.err.find("Failed to open"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    EXPECT_EQ(snapshot(), before) << "the refused job changed the namespace";
    EXPECT_EQ(r.out.find("Worker 0:"), std::string::npos) << "the master loaded:\n" << r.out;
    EXPECT_EQ(r.out.find("Load Time"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refusal,
    ::testing::Values(
        RefusalCase{"missing_input_1_worker", 1, -1, -1, false,
                    "Input path \"/job/input\" does not exist!"},
        RefusalCase{"missing_input_4_workers", 4, -1, -1, false,
                    "Input path \"/job/input\" does not exist!"},
        RefusalCase{"existing_output_1_worker", 1, 1, -1, true,
                    "Output path \"/job/output\" already exists!"},
        RefusalCase{"existing_output_4_workers", 4, 4, -1, true,
                    "Output path \"/job/output\" already exists!"},
        RefusalCase{"no_part_files_1_worker", 1, 1, 0, false,
                    "The input /job/input holds no part files, but 1 worker was started"},
        RefusalCase{"missing_part_4_workers", 4, 4, 2, false,
                    "The input /job/input has no part_2, but 4 workers were started"},
        RefusalCase{"missing_last_part_4_workers", 4, 4, 3, false,
                    "The input /job/input holds part files for 3 workers, but 4 were started"},
        RefusalCase{"parts_for_4_on_2_workers", 2, 4, -1, false,
                    "The input /job/input holds part files for 4 workers, but 2 were started"},
        RefusalCase{"parts_for_2_on_3_workers", 3, 2, -1, false,
                    "The input /job/input holds part files for 2 workers, but 3 were started"},
        RefusalCase{"parts_for_2_on_1_worker", 1, 2, -1, true,
                    "The input /job/input holds part files for 2 workers, but 1 was started"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// ---- Failures inside a running job ----

struct FailureCase {
    const char* name;
    int workers;
    const char* scenario;
    bool bad_line;     // the last worker's second input line is not a vertex
    const char* line;  // expected on standard error
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class JobFailure : public JobFault, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(JobFailure, EndsTheWholeJobWithOneLine) {
    const FailureCase& c = GetParam();
    put_parts(c.workers);
    if (c.bad_line) put("/job/input/part_" + std::to_string(c.workers - 1), "5 1\nx 1\n6 1\n");
    JobRun r = run(c.workers, c.scenario);
    ASSERT_FALSE(r.hung) << "job hung after the failure";
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(has_line(r.err, c.line)) << r.err;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    // Each failure happens before the first superstep's report.
    EXPECT_EQ(r.out.find("Superstep 1 done"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JobFailure,
    ::testing::Values(
        FailureCase{"vertex_to_worker_n", 4, "vertex_to_worker_n", false,
                    "Vertex message addressed to worker 4: worker numbers run from 0 to 3"},
        FailureCase{"vertex_to_worker_minus_1", 2, "vertex_to_worker_-1", false,
                    "Vertex message addressed to worker -1: worker numbers run from 0 to 1"},
        FailureCase{"block_to_worker_n", 3, "block_to_worker_n", false,
                    "Block message addressed to worker 3: worker numbers run from 0 to 2"},
        FailureCase{"block_message_in_mode_1", 4, "block_message_in_mode_1", false,
                    "Block messages were posted, but the compute mode (1) exchanges only vertex "
                    "messages"},
        FailureCase{"block_message_in_mode_5", 1, "block_message_in_mode_5", false,
                    "Block messages were posted, but the compute mode (5) exchanges only vertex "
                    "messages"},
        FailureCase{"vertex_message_in_mode_0", 2, "vertex_message_in_mode_0", false,
                    "Vertex messages were posted, but the compute mode (0) exchanges only block "
                    "messages"},
        FailureCase{"malformed_input_line", 2, "run", true,
                    "Malformed input in /job/input/part_1, line 2: expected a vertex id"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// ---- Memory running out ----

// The last worker's allocation fails in one phase: the job ends with one line naming the
// worker and the phase, not with the abort of an uncaught exception.
TEST_F(JobFault, OutOfMemoryNamesTheWorkerAndThePhase) {
    const struct {
        int workers;
        const char* scenario;
        const char* line;
    } cases[] = {
        {3, "out_of_memory_loading", "Worker 2 ran out of memory while loading its part file"},
        {2, "out_of_memory_superstep", "Worker 1 ran out of memory in superstep 2"},
        {4, "out_of_memory_dump", "Worker 3 ran out of memory while dumping its results"},
        {1, "out_of_memory_dump", "Worker 0 ran out of memory while dumping its results"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario + std::string(" on ") + std::to_string(c.workers));
        fs::remove_all(root);
        put_parts(c.workers);
        JobRun r = run(c.workers, c.scenario);
        ASSERT_FALSE(r.hung) << "job hung after the failure";
        EXPECT_NE(r.status, 0) << r.err;
        EXPECT_TRUE(has_line(r.err, c.line)) << r.err;
        EXPECT_EQ(r.err.find("terminate called"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    }
}

}  // namespace
