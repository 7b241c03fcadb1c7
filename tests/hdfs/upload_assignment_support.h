// Test support for the upload and the input assignment: the core tests' fresh namespace per
// test, and one table runner that checks every form of a dispatch against the same lists.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <hdfs.h>
#include <hdfs_faults.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/workers.h"
#include "tests/hdfs/core_support.h"

// The namespace fixture of the core tests, with a second directory for local files outside it.
class TempNamespace : public NamespaceTest {
protected:
    std::string scratch;  // local files outside the namespace

    void SetUp() override {
        NamespaceTest::SetUp();
        scratch = base + "/local";
        std::filesystem::create_directories(root);
        std::filesystem::create_directories(scratch);
    }

    std::string inNamespace(const std::string& hdfsPath) const { return local(hdfsPath); }
    static void writeLocal(const std::string& path, const std::string& bytes) {
        writeFile(path, bytes);
    }
    static std::string readLocal(const std::string& path) { return readFile(path); }
    // Sparse, so sizes beyond 32 bits cost no disk.
    void makeSizedFile(const std::string& hdfsPath, off_t size) const {
        std::string path = inNamespace(hdfsPath);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << path;
        ASSERT_EQ(ftruncate(fd, size), 0) << path;
        close(fd);
    }
    // Entry names of a namespace directory, sorted.
    std::vector<std::string> entries(const std::string& hdfsDir) const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(inNamespace(hdfsDir)))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// ---- Assignment tables ----

using Lists = std::vector<std::vector<std::string>>;

struct SizedFile {
    std::string path;  // as the listing names it
    off_t size;
};

struct AssignCase {
    const char* label;
    int workers;
    std::vector<SizedFile> files;
    std::vector<std::string> dirs;  // listed in this order; created even when empty
    Lists expected;
};

struct DispatchForms {
    Lists* (*oneDir)(const char*);
    std::vector<std::string>* (*counted)(const char*, int);
    Lists* (*severalDirs)(const std::vector<std::string>&);
};

// How names of equal size may differ between the expected and the actual lists.
enum class Ties { SameSizeInterchangeable, ExactNames };

class AssignmentTest : public TempNamespace {
protected:
    void build(const AssignCase& c) const {
        for (const std::string& d : c.dirs) std::filesystem::create_directories(inNamespace(d));
        for (const SizedFile& f : c.files) makeSizedFile(f.path, f.size);
    }

    static void expectLists(const AssignCase& c, const Lists& got, Ties ties) {
        ASSERT_EQ(got.size(), c.expected.size());
        if (ties == Ties::ExactNames) {
            EXPECT_EQ(got, c.expected);
            return;
        }
        // Equal-size files may be swapped: compare the sizes list by list, and the names as a
        // whole (each file once per listing of its directory).
        std::map<std::string, off_t> sizeOf;
        for (const SizedFile& f : c.files) sizeOf[f.path] = f.size;
        auto sizes = [&](const Lists& lists) {
            std::vector<std::vector<off_t>> out;
            for (const auto& list : lists) {
                out.emplace_back();
                for (const auto& name : list) out.back().push_back(sizeOf.at(name));
            }
            return out;
        };
        auto allNames = [](const Lists& lists) {
            std::vector<std::string> out;
            for (const auto& list : lists) out.insert(out.end(), list.begin(), list.end());
            std::sort(out.begin(), out.end());
            return out;
        };
        EXPECT_EQ(sizes(got), sizes(c.expected));
        EXPECT_EQ(allNames(got), allNames(c.expected));
    }

    // Every form that can take the case's directories must give the expected lists.
    void runCases(const std::vector<AssignCase>& cases, const DispatchForms& forms, Ties ties) {
        for (size_t i = 0; i < cases.size(); ++i) {
            const AssignCase& c = cases[i];
            SCOPED_TRACE(c.label);
            // Each case in its own namespace, so files of one never show in another.
            std::string caseRoot = base + "/case" + std::to_string(i);
            std::filesystem::create_directories(caseRoot);
            setenv("HDFS_LOCAL_ROOT", caseRoot.c_str(), 1);
            root = caseRoot;
            build(c);
            _num_workers = c.workers;
            if (c.dirs.size() == 1) {
                const char* dir = c.dirs[0].c_str();
                {
                    SCOPED_TRACE("one directory");
                    Lists* got = forms.oneDir(dir);
                    expectLists(c, *got, ties);
                    delete got;
                }
                {
                    SCOPED_TRACE("one directory and a count");
                    _num_workers = 0;  // the counted form must not look at it
                    std::vector<std::string>* got = forms.counted(dir, c.workers);
                    expectLists(c, Lists(got, got + c.workers), ties);
                    delete[] got;
                    _num_workers = c.workers;
                }
            }
            {
                SCOPED_TRACE("several directories");
                Lists* got = forms.severalDirs(c.dirs);
                expectLists(c, *got, ties);
                delete got;
            }
        }
        _num_workers = 0;
    }
};
