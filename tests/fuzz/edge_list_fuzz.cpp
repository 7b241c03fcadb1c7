// Fuzz target: make-input's edge-list reader on arbitrary file contents. A small model of
// the format (a byte-order mark skipped, comment and blank lines skipped, two 32-bit ids,
// anything after them ignored, a carriage return only at a line's end, at least one edge)
// says which edges the file holds or on which line it first goes wrong; the reader must return
// exactly those edges, or an error naming the file and that line.
// Both the reader and the line source under it run with tiny buffers, so lines that straddle a
// refill are common; the line source's lines must equal a plain split of the bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "plain_split.h"
#include "tests/support/temp_dir.h"
#include "tools/edge_list_reader.h"
#include "tools/line_source.h"

namespace {

[[noreturn]] void mismatch(const std::string& what) {
    std::fprintf(stderr, "edge-list reader disagrees with the model: %s\n", what.c_str());
    std::abort();
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// An id at line[i]: an optional '-', digits, then a blank or the end. False when malformed.
bool model_id(const std::string& line, size_t& i, int32_t& out) {
    bool negative = false;
    if (i < line.size() && line[i] == '-') {
        negative = true;
        i++;
    }
    size_t digits = 0;
    int64_t v = 0;
    bool too_big = false;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; i++, digits++) {
        v = v * 10 + (line[i] - '0');
        if (v > (int64_t{1} << 32)) too_big = true, v = int64_t{1} << 32;
    }
    if (digits == 0) return false;
    if (negative) v = -v;
    if (too_big || v > INT32_MAX || v < INT32_MIN) return false;
    if (i < line.size() && !blank(line[i])) return false;
    out = static_cast<int32_t>(v);
    return true;
}

// The model: the edges, or the number of the first bad line (0 when none).
uint64_t model(const std::string& bytes, tools::RawEdges* edges) {
    std::vector<std::string> lines = plain_split(bytes);
    // A UTF-8 byte-order mark in front of the first line is skipped.
    if (!lines.empty() && lines[0].rfind("\xEF\xBB\xBF", 0) == 0) lines[0].erase(0, 3);
    for (size_t n = 0; n < lines.size(); n++) {
        const std::string& line = lines[n];
        // A carriage return only as the line's last byte.
        const size_t cr = line.find('\r');
        if (cr != std::string::npos && cr + 1 != line.size()) return n + 1;
        size_t i = 0;
        while (i < line.size() && blank(line[i])) i++;
        if (i == line.size() || line[i] == '#' || line[i] == '%') continue;
        int32_t src, dst;
        if (!model_id(line, i, src)) return n + 1;
        while (i < line.size() && blank(line[i])) i++;
        if (!model_id(line, i, dst)) return n + 1;
        edges->src.push_back(src);
        edges->dst.push_back(dst);
    }
    return 0;
}

void check_line_source(const std::string& path, const std::string& bytes, size_t chunk) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) mismatch("cannot reopen the file");
    tools::LineSource source(file, chunk);
    std::vector<std::string> got;
    const char* begin;
    const char* end;
    while (source.next(&begin, &end)) {
        if (*end != '\n') mismatch("a line view without its '\\n' sentinel");
        got.emplace_back(begin, end);
        if (source.line_number() != got.size()) mismatch("line number");
    }
    std::fclose(file);
    if (got != plain_split(bytes)) mismatch("line source lines differ from a plain split");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t chunk = 1 + data[0] % 32;  // small buffers put lines across refills
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string path = testsupport::process_temp_dir() + "/edges.txt";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) mismatch("cannot write the file");
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);

    tools::RawEdges want;
    const uint64_t bad_line = model(bytes, &want);
    tools::RawEdges got;
    std::string error;
    const bool ok = tools::read_edge_list(path, &got, &error, chunk);
    if (bad_line == 0 && want.src.empty()) {
        if (ok) mismatch("accepted a file without edges");
        if (error != path + ": holds no edges (an edge list needs at least one \"src dst\" line)")
            mismatch("error '" + error + "' for a file without edges");
    } else if (bad_line == 0) {
        if (!ok) mismatch("refused a good file: " + error);
        if (got.src != want.src || got.dst != want.dst) mismatch("edges differ");
    } else {
        if (ok) mismatch("accepted a file whose line " + std::to_string(bad_line) + " is bad");
        const std::string where = path + ":" + std::to_string(bad_line) + ": ";
        if (error.rfind(where, 0) != 0)
            mismatch("error '" + error + "' does not start with " + where);
    }
    check_line_source(path, bytes, chunk);
    return 0;
}
