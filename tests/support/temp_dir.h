// A private directory for one test's files: made fresh under $TMPDIR (or /tmp), removed
// with its contents when its owner goes. Tests and fuzz runs go on in parallel, so none
// shares a directory with another. Header only, so that the fuzz tree can use it too.
#pragma once

#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace testsupport {

class TempDir {
public:
    // The name starts with tag, which says whose directory a leftover one was.
    explicit TempDir(const std::string& tag = "test") {
        const char* tmp = getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + tag + "-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            // Nothing the test does could succeed without it.
            std::fprintf(stderr, "cannot make a temporary directory %s: %s\n", pattern.c_str(),
                         std::strerror(errno));
            std::exit(255);
        }
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// One directory for the whole process, made on first use and removed as it exits: for code
// that has no fixture to own one (fuzz targets).
inline const std::string& process_temp_dir() {
    static const TempDir dir("proc");
    return dir.path();
}

}  // namespace testsupport
