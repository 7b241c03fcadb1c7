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

    // Starts a piece of work: what it is ("reading edges.txt"), the noun counted ("edges")
    // and how much there is to do (the file's bytes when reading, the count otherwise), 0
    // when that is unknown (a pipe).
    void begin(const std::string& what, const char* unit, uint64_t total);

    // The count so far and how much of the total is done. Cheap enough to call every few
    // thousand items.
    void update(uint64_t count, uint64_t done) {
        if (active_) draw(count, done, false);
    }

    // Ends the work: when a line was drawn, draws the final figures and ends the line.
    void end(uint64_t count, uint64_t done);

    // Ends failed work: a line drawn is ended as it stands, so the error starts on its own.
    void stop();

private:
    void draw(uint64_t count, uint64_t done, bool last);

    std::FILE* stream_;
    bool terminal_;
    bool active_ = false;
    bool shown_ = false;
    double delay_seconds_ = 1.0;
    std::string what_;
    const char* unit_ = "";
    uint64_t total_ = 0;
    std::chrono::steady_clock::time_point start_;
    double last_draw_ = 0.0;
};

}  // namespace tools
