// Edge-list parsing by hand over the line source: from_chars reads each id in place,
// which keeps a 10-million-line file within a second or so.
#include "tools/edge_list_reader.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "tools/line_source.h"

namespace tools {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

const char* skip_blanks(const char* p, const char* end) {
    while (p < end && is_blank(*p)) ++p;
    return p;
}

// The field starting at p, for messages; long fields are cut, and bytes that a terminal
// would not show (a NUL would even end the message) are written as escapes.
std::string field_text(const char* p, const char* end) {
    std::string text;
    for (const char* q = p; q < end && !is_blank(*q) && q - p < 40; ++q) {
        const auto c = static_cast<unsigned char>(*q);
        if (c == 0) {
            text += "\\0";
        } else if (c < 0x20 || c == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            text += hex;
        } else {
            text += static_cast<char>(c);
        }
    }
    return text;
}

// Names a NUL byte in a bad line, which a text edge list never holds: it usually means a
// UTF-16 file or a binary one.
std::string nul_note(const char* begin, const char* end) {
    const void* nul = std::memchr(begin, '\0', static_cast<size_t>(end - begin));
    if (nul == nullptr) return "";
    const long column = static_cast<const char*>(nul) - begin + 1;
    return " (a NUL byte at column " + std::to_string(column) +
           ": the file is not plain text; UTF-16 must be converted to UTF-8)";
}

// Reads one id field at *p; on success advances *p past it, otherwise describes the fault.
bool parse_id(const char** p, const char* end, const char* which, int32_t* id, std::string* what) {
    if (*p == end) {
        *what = std::string("missing ") + which + " vertex id";
        return false;
    }
    auto [ptr, ec] = std::from_chars(*p, end, *id);
    if (ec == std::errc::result_out_of_range) {
        *what = "vertex id '" + field_text(*p, end) + "' is outside the 32-bit range";
        return false;
    }
    if (ec != std::errc() || (ptr < end && !is_blank(*ptr))) {
        *what =
            std::string("expected a ") + which + " vertex id, found '" + field_text(*p, end) + "'";
        return false;
    }
    *p = ptr;
    return true;
}

// A data line: two ids, then anything (extra columns are ignored).
bool parse_edge(const char* p, const char* end, int32_t* src, int32_t* dst, std::string* what) {
    if (!parse_id(&p, end, "source", src, what)) return false;
    p = skip_blanks(p, end);
    return parse_id(&p, end, "destination", dst, what);
}

}  // namespace

namespace {

bool read_edges(const std::string& path, RawEdges* edges, std::string* error, Progress* progress,
                size_t chunk_bytes) {
    const bool from_stdin = path == "-";
    const std::string name = from_stdin ? std::string("<stdin>") : path;
    std::FILE* file = from_stdin ? stdin : std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *error = "cannot open '" + path + "': " + std::strerror(errno);
        return false;
    }
    // A line holds at least 4 bytes ("1 2\n"), so this never reallocates; pages of the
    // reservation that are not filled are never touched.
    struct stat info;
    uint64_t file_bytes = 0;
    if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode)) {
        file_bytes = static_cast<uint64_t>(info.st_size);
        const size_t most = edges->src.size() + static_cast<size_t>(info.st_size) / 4 + 1;
        edges->src.reserve(most);
        edges->dst.reserve(most);
    }
    // The base name keeps the line short: a line that wraps cannot be redrawn in place.
    if (progress != nullptr) {
        progress->begin("reading " + name.substr(name.rfind('/') + 1), "edges", file_bytes);
    }
    const size_t first_edge = edges->src.size();
    LineSource lines(file, chunk_bytes);
    const char* begin;
    const char* end;
    std::string what;
    bool ok = true;
    bool more = lines.next(&begin, &end);
    // Editors on Windows start UTF-8 files with a byte-order mark.
    if (more && end - begin >= 3 && std::memcmp(begin, "\xEF\xBB\xBF", 3) == 0) begin += 3;
    for (; more; more = lines.next(&begin, &end)) {
        if ((lines.line_number() & 0xffff) == 0 && progress != nullptr) {
            progress->update(edges->src.size() - first_edge, lines.bytes_consumed());
        }
        // A carriage return may end a line (CRLF files); anywhere else it is the line end of
        // an old Mac file, whose lines would all read as one.
        if (const void* cr = std::memchr(begin, '\r', static_cast<size_t>(end - begin));
            cr != nullptr && static_cast<const char*>(cr) + 1 != end) {
            *error = name + ":" + std::to_string(lines.line_number()) +
                     ": a carriage return inside the line (column " +
                     std::to_string(static_cast<const char*>(cr) - begin + 1) +
                     "): lines must end in LF or CRLF, not in a lone CR";
            ok = false;
            break;
        }
        const char* p = skip_blanks(begin, end);
        if (p == end || *p == '#' || *p == '%') continue;
        int32_t src = 0, dst = 0;
        if (!parse_edge(p, end, &src, &dst, &what)) {
            *error = name + ":" + std::to_string(lines.line_number()) + ": " + what +
                     nul_note(begin, end);
            ok = false;
            break;
        }
        edges->src.push_back(src);
        edges->dst.push_back(dst);
    }
    if (ok && lines.too_long()) {
        *error = name + ":" + std::to_string(lines.line_number()) + ": the line is longer than " +
                 std::to_string(lines.max_line_bytes()) +
                 " bytes, the most an edge-list line may hold";
        ok = false;
    }
    if (progress != nullptr) {
        if (ok) {
            progress->end(edges->src.size() - first_edge, lines.bytes_consumed());
        } else {
            progress->stop();
        }
    }
    if (ok && lines.read_error() != 0) {
        *error = name + ": read error: " + std::strerror(lines.read_error());
        ok = false;
    }
    // Nothing to rank: refused here, as any other unusable list, not left for the job to
    // find an input without vertices.
    if (ok && edges->src.size() == first_edge) {
        *error = name + ": holds no edges (an edge list needs at least one \"src dst\" line)";
        ok = false;
    }
    if (!from_stdin) std::fclose(file);
    return ok;
}

}  // namespace

bool read_edge_list(const std::string& path, RawEdges* edges, std::string* error,
                    size_t chunk_bytes) {
    return read_edges(path, edges, error, nullptr, chunk_bytes);
}

bool read_edge_list(const std::string& path, RawEdges* edges, std::string* error,
                    Progress* progress) {
    return read_edges(path, edges, error, progress, size_t{8} << 20);
}

}  // namespace tools
