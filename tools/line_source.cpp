// Line splitting over a large fread buffer: memchr finds the line ends, and a partial line
// at the end of the buffer is moved to its front before the next read.
#include "tools/line_source.h"

#include <cerrno>
#include <cstring>

namespace tools {

LineSource::LineSource(std::FILE* file, size_t chunk_bytes, size_t max_line_bytes)
    : file_(file), buf_(chunk_bytes + 1), max_line_(max_line_bytes) {}

bool LineSource::next(const char** begin, const char** end) {
    if (too_long_) return false;
    for (;;) {
        char* data = buf_.data();
        if (pos_ < len_) {
            char* nl = static_cast<char*>(std::memchr(data + pos_, '\n', len_ - pos_));
            if (nl != nullptr) {
                if (static_cast<size_t>(nl - data) - pos_ > max_line_) return stop_too_long();
                *begin = data + pos_;
                *end = nl;
                pos_ = static_cast<size_t>(nl - data) + 1;
                ++line_;
                return true;
            }
        }
        // The unfinished line is already too long: no need to read (and hold) the rest.
        if (len_ - pos_ > max_line_) return stop_too_long();
        if (eof_) {
            if (pos_ >= len_) return false;
            // Last line without a line end.
            data[len_] = '\n';
            *begin = data + pos_;
            *end = data + len_;
            pos_ = len_;
            ++line_;
            return true;
        }
        if (!refill()) eof_ = true;
    }
}

bool LineSource::stop_too_long() {
    too_long_ = true;
    ++line_;
    return false;
}

// Keeps the unfinished line, reads more after it; false when nothing more can be read.
bool LineSource::refill() {
    const size_t rest = len_ - pos_;
    offset_ += pos_;
    if (rest > 0 && pos_ > 0) std::memmove(buf_.data(), buf_.data() + pos_, rest);
    pos_ = 0;
    len_ = rest;
    const size_t capacity = buf_.size() - 1;
    if (len_ == capacity) buf_.resize(capacity * 2 + 1);
    const size_t room = buf_.size() - 1 - len_;
    const size_t got = std::fread(buf_.data() + len_, 1, room, file_);
    len_ += got;
    if (got == 0) {
        if (std::ferror(file_)) error_ = errno != 0 ? errno : EIO;
        return false;
    }
    return true;
}

}  // namespace tools
