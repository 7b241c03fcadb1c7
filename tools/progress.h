// A progress line for long work, redrawn in place on a terminal. It stays silent for work
// that ends within a second and whenever the stream is not a terminal, so logs and pipes
// get only the tool's summary.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace tools {

class Progress {
public:
    // Draws on stream, and only when it is a terminal.
    explicit Progress(std::FILE* stream);

    // Starts a piece of work: what is read (for the line), the noun counted ("edges") and
    // the size of the input in bytes, 0 when it is unknown (a pipe).
    void begin(const std::string& what, const char* unit, uint64_t total_bytes);

    // The counts so far. Cheap enough to call every few thousand items.
    void update(uint64_t count, uint64_t bytes) {
        if (active_) draw(count, bytes, false);
    }

    // Ends the work: when a line was drawn, draws the final counts and ends the line.
    void end(uint64_t count, uint64_t bytes);

private:
    void draw(uint64_t count, uint64_t bytes, bool last);

    std::FILE* stream_;
    bool terminal_;
    bool active_ = false;
    bool shown_ = false;
    double delay_seconds_ = 1.0;
    std::string what_;
    const char* unit_ = "";
    uint64_t total_bytes_ = 0;
    std::chrono::steady_clock::time_point start_;
    double last_draw_ = 0.0;
};

}  // namespace tools
