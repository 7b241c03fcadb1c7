// The reference the line-reading fuzz targets compare against: a file's lines by the
// plainest possible reading, so that any cleverness in the readers shows as a difference.
#pragma once

#include <string>
#include <vector>

// The lines of a file: split at '\n', a last line without one counts, no empty line after
// a final '\n'.
inline std::vector<std::string> plain_split(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t nl = bytes.find('\n', start);
        if (nl == std::string::npos) nl = bytes.size();
        lines.push_back(bytes.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}
