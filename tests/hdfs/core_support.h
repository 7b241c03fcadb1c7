// Shared by the tests of the stand-in and the core file layer: a fresh namespace per test
// (HDFS_LOCAL_ROOT in a temporary directory, removed afterwards), fault counters reset, and
// small helpers to look at the local files behind it.
#pragma once

#include <gtest/gtest.h>
#include <hdfs.h>
#include <hdfs_faults.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"

// The root cause of this thread's last failure, "" when the library knows no more than errno.
inline std::string rootCause() {
    const char* cause = hdfsGetLastExceptionRootCause();
    return cause != nullptr ? cause : "";
}

class NamespaceTest : public ::testing::Test {
protected:
    testsupport::TempDir dir{"hdfs-core"};
    std::string base = dir.path();    // removed after the test
    std::string root = base + "/ns";  // the namespace: HDFS path /x is root + "/x"

    void SetUp() override {
        setenv("HDFS_LOCAL_ROOT", root.c_str(), 1);
        hdfs_faults_reset();
    }
    void TearDown() override {
        hdfs_faults_reset();
        unsetenv("HDFS_LOCAL_ROOT");
    }

    std::string local(const std::string& hdfsPath) const { return root + hdfsPath; }

    static void writeFile(const std::string& path, const std::string& bytes) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string readFile(const std::string& path) { return testsupport::read_file(path); }
    static bool exists(const std::string& path) { return std::filesystem::exists(path); }
};
