// The whole of a local file as bytes, empty when it cannot be read: tests compare it with
// the text expected, so a missing file shows as a mismatch. Header only, so that the fuzz
// tree can use it too.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace testsupport {

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace testsupport
