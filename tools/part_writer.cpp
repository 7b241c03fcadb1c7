// Part-file output. Every vertex's triple "id bid wid" is formatted once into a text table,
// so an out-edge costs one copy from that table instead of three integer conversions, and
// lines go out through one large buffer flushed with fwrite only when nearly full.
#include "tools/part_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "tools/int_format.h"

namespace tools {
namespace fs = std::filesystem;
namespace {

constexpr size_t kBufferBytes = size_t{4} << 20;
constexpr size_t kMaxItem = 64;  // longest piece put between room checks: one triple

// One output buffer, reused for every file.
class FileOut {
public:
    FileOut() : buf_(kBufferBytes) {}

    void start(std::FILE* file) {
        file_ = file;
        pos_ = 0;
        failed_ = false;
    }
    // Position to write up to kMaxItem bytes at.
    char* reserve() {
        if (kBufferBytes - pos_ < kMaxItem) flush();
        return buf_.data() + pos_;
    }
    void commit(char* end) { pos_ = static_cast<size_t>(end - buf_.data()); }
    void flush() {
        if (pos_ > 0 && std::fwrite(buf_.data(), 1, pos_, file_) != pos_) failed_ = true;
        pos_ = 0;
    }
    bool failed() const { return failed_; }

private:
    std::vector<char> buf_;
    std::FILE* file_ = nullptr;
    size_t pos_ = 0;
    bool failed_ = false;
};

// "a b c"
char* put_triple(char* out, int32_t a, int32_t b, int32_t c) {
    out = format_int(out, a);
    *out++ = ' ';
    out = format_int(out, b);
    *out++ = ' ';
    return format_int(out, c);
}

// The triples of all vertices in fixed-size slots: vertex v's text starts at
// text[v * stride] and is len[v] bytes long. Copies always move kCopy bytes, a constant the
// compiler turns into a few vector moves; a call to memcpy per edge would cost more than
// the rest of the line's work.
constexpr size_t kCopy = 40;  // >= the longest triple, 35 bytes

struct TripleText {
    std::vector<char> text;
    std::vector<uint8_t> len;
    size_t stride = 0;
    const char* at(uint32_t v) const { return text.data() + v * stride; }
};

TripleText format_triples(const Graph& g, const Placement& p) {
    const size_t n = g.ids.size();
    TripleText t;
    t.len.resize(n);
    char one[kMaxItem];
    size_t longest = 0;
    for (size_t v = 0; v < n; ++v) {
        t.len[v] = static_cast<uint8_t>(put_triple(one, g.ids[v], p.block[v], p.worker[v]) - one);
        longest = std::max<size_t>(longest, t.len[v]);
    }
    t.stride = (longest + 7) / 8 * 8;
    t.text.resize(n * t.stride + kCopy);  // the last copy reads past the last slot
    for (size_t v = 0; v < n; ++v)
        put_triple(&t.text[v * t.stride], g.ids[v], p.block[v], p.worker[v]);
    return t;
}

// Writes worker w's lines to path; false with *error on failure.
bool write_one(const std::string& path, int32_t w, const Csr& csr, const Placement& p,
               const TripleText& triples, FileOut* out, Progress* progress, std::string* error) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        *error = "cannot create '" + path + "': " + std::strerror(errno);
        return false;
    }
    out->start(file);
    for (uint64_t i = p.file_begin[w]; i < p.file_begin[w + 1]; ++i) {
        if ((i & 0xffff) == 0 && i != 0 && progress != nullptr) progress->update(i, i);
        const uint32_t v = p.order[i];
        char* o = out->reserve();
        std::memcpy(o, triples.at(v), kCopy);
        o += triples.len[v];
        std::memcpy(o, "\t1 1 1", 6);
        out->commit(o + 6);
        for (uint64_t e = csr.offsets[v]; e < csr.offsets[v + 1]; ++e) {
            const uint32_t t = csr.targets[e];
            o = out->reserve();
            *o = ' ';
            std::memcpy(o + 1, triples.at(t), kCopy);
            out->commit(o + 1 + triples.len[t]);
        }
        o = out->reserve();
        *o++ = '\n';
        out->commit(o);
    }
    out->flush();
    const bool write_failed = out->failed();
    const int write_errno = errno;
    if (std::fclose(file) != 0 || write_failed) {
        *error =
            "cannot write '" + path + "': " + std::strerror(write_failed ? write_errno : errno);
        return false;
    }
    return true;
}

// Removes part_<n> for n >= workers, the part files of an earlier input with more workers.
int remove_stale(const std::string& dir, int32_t workers) {
    int removed = 0;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("part_", 0) != 0 || name.size() == 5 || name.size() > 15) continue;
        const std::string digits = name.substr(5);
        if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
        if (digits.size() > 1 && digits[0] == '0') continue;
        if (std::stoll(digits) < workers) continue;
        std::error_code rm;
        if (fs::remove(entry.path(), rm)) ++removed;
    }
    return removed;
}

}  // namespace

WriteResult write_part_files(const std::string& dir, const Graph& g, const Csr& csr,
                             const Placement& p, Progress* progress) {
    WriteResult result;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir)) {
        result.error = "cannot create directory '" + dir + "'" + (ec ? ": " + ec.message() : "");
        return result;
    }
    const std::string tmp_suffix = ".tmp." + std::to_string(static_cast<long>(getpid()));
    std::vector<std::string> written;
    FileOut out;
    const TripleText triples = format_triples(g, p);
    const uint64_t vertices = g.ids.size();
    if (progress != nullptr) progress->begin("writing part files", "vertices", vertices);
    for (int32_t w = 0; w < p.workers; ++w) {
        const std::string tmp = dir + "/.part_" + std::to_string(w) + tmp_suffix;
        written.push_back(tmp);
        if (!write_one(tmp, w, csr, p, triples, &out, progress, &result.error)) {
            if (progress != nullptr) progress->stop();
            for (const std::string& t : written) std::remove(t.c_str());
            return result;
        }
    }
    if (progress != nullptr) progress->end(vertices, vertices);
    for (int32_t w = 0; w < p.workers; ++w) {
        const std::string final_path = dir + "/part_" + std::to_string(w);
        if (std::rename(written[w].c_str(), final_path.c_str()) != 0) {
            result.error = "cannot rename '" + written[w] + "' to '" + final_path +
                           "': " + std::strerror(errno);
            for (size_t t = static_cast<size_t>(w); t < written.size(); ++t) {
                std::remove(written[t].c_str());
            }
            return result;
        }
    }
    result.stale_removed = remove_stale(dir, p.workers);
    result.ok = true;
    return result;
}

}  // namespace tools
