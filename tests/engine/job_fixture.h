// Fixture for engine tests that run a whole job under mpiexec: a fresh namespace of the
// local HDFS stand-in per test (the master makes the directory, every rank learns its
// path by broadcast), this rank's input part file, and a job run with this rank's
// standard output captured. A process holds one worker at a time, and the worker's
// destructor is a barrier, so after run_job every rank's dump is complete.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <mpi.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "hdfs_faults.h"
#include "runtime/workers.h"
#include "tests/engine/test_app.h"
#include "tests/support/read_file.h"
#include "tests/support/shared_temp_dir.h"

namespace enginetest {

using testsupport::read_file;

inline std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Redirects file descriptor 1, so printf and std::cout are both caught.
class StdoutCapture {
public:
    explicit StdoutCapture(const std::string& path) : path_(path) {
        std::fflush(stdout);
        std::cout.flush();
        saved_ = dup(1);
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        close(fd);
    }
    std::string finish() {
        std::fflush(stdout);
        std::cout.flush();
        dup2(saved_, 1);
        close(saved_);
        return read_file(path_);
    }

private:
    std::string path_;
    int saved_;
};

struct JobOutcome {
    std::string out;       // this rank's standard output during the job
    int final_step = -1;   // global_step_num after run
    bool agg_set = false;  // global_agg non-null after run
    SumFinal agg{0.0, 0};  // its value
};

class EngineJobTest : public ::testing::Test {
protected:
    std::unique_ptr<testsupport::SharedTempDir> dir_;
    std::string base;  // removed in TearDown
    std::string root;  // the namespace: HDFS path /x is root + "/x"

    void SetUp() override {
        dir_ = std::make_unique<testsupport::SharedTempDir>("engine-test");
        base = dir_->path();
        root = base + "/ns";
        std::error_code ignored;  // ranks race to create the same directory
        std::filesystem::create_directories(root + "/job/input", ignored);
        ASSERT_TRUE(std::filesystem::is_directory(root + "/job/input"));
        setenv("HDFS_LOCAL_ROOT", root.c_str(), 1);
        reset_app();
        // A job ended by force-terminate leaves its control byte set, and the next worker
        // of this process would see it in its superstep 1.
        clearBits();
    }

    void TearDown() override { dir_.reset(); }

    static WorkerParams job_params() {
        WorkerParams p;
        p.input_path = "/job/input";
        p.output_path = "/job/output";
        return p;
    }

    // The master lists the input directory as the job starts, so every rank's part file
    // must be there before any rank starts its job.
    static void all_parts_written() { MPI_Barrier(MPI_COMM_WORLD); }

    // This rank's part file, one line per entry.
    void write_part(const std::vector<std::string>& lines) const {
        std::ofstream out(root + "/job/input/part_" + std::to_string(_my_rank), std::ios::binary);
        for (const std::string& l : lines) out << l << '\n';
    }

    // Lines "<id> <bid>" with ids rank * id_base + i.
    void write_part_bids(const std::vector<int>& bids, int id_base = 100) const {
        std::vector<std::string> lines;
        for (size_t i = 0; i < bids.size(); i++)
            lines.push_back(std::to_string(_my_rank * id_base + static_cast<int>(i)) + " " +
                            std::to_string(bids[i]));
        write_part(lines);
    }

    // Builds a worker, lets the test configure it, runs the job and destroys the worker.
    template <class AggregatorT = SumAggregator, class Configure>
    JobOutcome run_job(Configure configure, const WorkerParams& params = job_params()) {
        all_parts_written();
        JobOutcome o;
        StdoutCapture capture(base + "/stdout_" + std::to_string(_my_rank));
        {
            TWorker<AggregatorT> worker;
            configure(worker);
            worker.run(params);
            o.final_step = global_step_num;
            if (global_agg != nullptr) {
                o.agg_set = true;
                o.agg = *final_aggregate<SumFinal>();
            }
        }
        o.out = capture.finish();
        // Every phase that touches files opens its own connection and must close it.
        EXPECT_EQ(hdfs_live_connections(), 0) << "connections left open after the job";
        return o;
    }

    // Records of one kind, optionally of one step.
    static std::vector<ComputeRecord> computes(char kind, int step = -1) {
        std::vector<ComputeRecord> out;
        for (const ComputeRecord& r : records())
            if (r.kind == kind && (step < 0 || r.step == step)) out.push_back(r);
        return out;
    }

    // The master's report line that follows "Superstep <step> done", or "" when missing.
    static std::string message_line(const std::string& out, int step) {
        std::vector<std::string> lines = split_lines(out);
        const std::string head = "Superstep " + std::to_string(step) + " done.";
        for (size_t i = 0; i + 1 < lines.size(); i++)
            if (lines[i].rfind(head, 0) == 0) return lines[i + 1];
        return "";
    }

    static int count_superstep_lines(const std::string& out) {
        int n = 0;
        for (const std::string& l : split_lines(out))
            if (l.rfind("Superstep ", 0) == 0) n++;
        return n;
    }
};

}  // namespace enginetest
