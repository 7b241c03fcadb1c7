// Reads a text file line by line through one large buffer filled with fread. Lines are
// handed out as views into that buffer, so reading allocates nothing per line; only a line
// longer than the buffer makes it grow.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

namespace tools {

class LineSource {
public:
    // Reads from file, which the caller opened and closes.
    explicit LineSource(std::FILE* file, size_t chunk_bytes = size_t{8} << 20);

    // Sets [*begin, *end) to the next line without its '\n' and returns true; returns false
    // at the end of the file or on a read error. **end is always '\n', so parsers may stop
    // on it. The view stays valid until the next call.
    bool next(const char** begin, const char** end);

    // Number of the line last returned, counting from 1.
    uint64_t line_number() const { return line_; }

    // errno of a failed read, 0 when the file was read to its end.
    int read_error() const { return error_; }

    // Bytes of the file handed out so far, line ends included.
    uint64_t bytes_consumed() const { return offset_ + pos_; }

private:
    bool refill();

    std::FILE* file_;
    std::vector<char> buf_;  // one byte beyond the data is kept for the '\n' sentinel
    uint64_t offset_ = 0;    // file offset of buf_[0]
    size_t pos_ = 0;
    size_t len_ = 0;
    bool eof_ = false;
    int error_ = 0;
    uint64_t line_ = 0;
};

}  // namespace tools
