// The line is drawn with a carriage return and an erase to the end of the line, and at most
// a few times a second, so a fast reader spends next to nothing on it.
#include "tools/progress.h"

#include <unistd.h>

#include <cstdlib>

namespace tools {
namespace {

constexpr double kRedrawSeconds = 0.2;

// "12,345,678"
std::string grouped(uint64_t n) {
    std::string digits = std::to_string(n);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

}  // namespace

Progress::Progress(std::FILE* stream) : stream_(stream), terminal_(isatty(fileno(stream)) == 1) {
    // Only the tests shorten the one-second wait, to see the line on a small input.
    if (const char* after = std::getenv("MAKE_INPUT_PROGRESS_AFTER")) {
        delay_seconds_ = std::strtod(after, nullptr);
    }
}

void Progress::begin(const std::string& what, const char* unit, uint64_t total) {
    active_ = terminal_;
    shown_ = false;
    what_ = what;
    unit_ = unit;
    total_ = total;
    start_ = std::chrono::steady_clock::now();
    last_draw_ = 0.0;
}

void Progress::end(uint64_t count, uint64_t done) {
    if (active_ && shown_) {
        draw(count, done, true);
        std::fputc('\n', stream_);
        std::fflush(stream_);
    }
    active_ = false;
}

void Progress::stop() {
    if (active_ && shown_) {
        std::fputc('\n', stream_);
        std::fflush(stream_);
    }
    active_ = false;
}

void Progress::draw(uint64_t count, uint64_t done, bool last) {
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    if (!last) {
        if (elapsed < delay_seconds_) return;
        if (shown_ && elapsed - last_draw_ < kRedrawSeconds) return;
    }
    last_draw_ = elapsed;
    shown_ = true;
    const double rate = elapsed > 0 ? static_cast<double>(count) / elapsed : 0.0;
    std::fprintf(stream_, "\rmake-input: %s: %s %s, %.2f M %s/s", what_.c_str(),
                 grouped(count).c_str(), unit_, rate / 1e6, unit_);
    if (total_ > 0) {
        const double share = static_cast<double>(done) / static_cast<double>(total_);
        std::fprintf(stream_, ", %d%%", static_cast<int>(100.0 * (share < 1.0 ? share : 1.0)));
    }
    std::fputs("\033[K", stream_);
    std::fflush(stream_);
}

}  // namespace tools
