// A private temporary directory for a fuzz target's files, made on first use and removed
// when the fuzzer exits, so runs in parallel never see each other's files.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

inline const std::string& fuzz_temp_dir() {
    // Never destroyed: the exit handler that removes the directory runs after static
    // destructors would have.
    static const std::string& dir = *new std::string([] {
        const char* tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) abort();
        atexit([] { std::filesystem::remove_all(fuzz_temp_dir()); });
        return pattern;
    }());
    return dir;
}
