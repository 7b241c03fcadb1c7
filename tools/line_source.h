// Reads a text file line by line through one large buffer filled with fread. Lines are
// handed out as views into that buffer, so reading allocates nothing per line; only a line
// longer than the buffer makes it grow, and a line longer than a fixed limit stops the
// reading, so that a file without line ends cannot take memory in proportion to its size.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

namespace tools {

class LineSource {
public:
    // The most bytes a line may hold, its '\n' not counted.
    static constexpr size_t kMaxLineBytes = size_t{1} << 20;

    // Reads from file, which the caller opened and closes.
    explicit LineSource(std::FILE* file, size_t chunk_bytes = size_t{8} << 20,
                        size_t max_line_bytes = kMaxLineBytes);

    // Sets [*begin, *end) to the next line without its '\n' and returns true; returns false
    // at the end of the file, on a read error or at a line longer than the limit. **end is
    // always '\n', so parsers may stop on it. The view stays valid until the next call.
    bool next(const char** begin, const char** end);

    // The reading stopped at a line longer than the limit; line_number() is that line's.
    bool too_long() const { return too_long_; }
    size_t max_line_bytes() const { return max_line_; }

    // Bytes the buffer holds now: bounded by the chunk size and twice the limit.
    size_t buffer_bytes() const { return buf_.size(); }

    // Number of the line last returned, counting from 1.
    uint64_t line_number() const { return line_; }

    // errno of a failed read, 0 when the file was read to its end.
    int read_error() const { return error_; }

    // Bytes of the file handed out so far, line ends included.
    uint64_t bytes_consumed() const { return offset_ + pos_; }

private:
    bool refill();
    bool stop_too_long();

    std::FILE* file_;
    std::vector<char> buf_;  // one byte beyond the data is kept for the '\n' sentinel
    uint64_t offset_ = 0;    // file offset of buf_[0]
    size_t pos_ = 0;
    size_t len_ = 0;
    size_t max_line_;
    bool eof_ = false;
    bool too_long_ = false;
    int error_ = 0;
    uint64_t line_ = 0;
};

}  // namespace tools
