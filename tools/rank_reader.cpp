// Output-line parsing with from_chars: exact, locale-free, and it reads the id and the rank
// in place in the line buffer without copying a field.
#include "tools/rank_reader.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "tools/line_source.h"

namespace tools {
namespace {

// Counting '\r' as a blank lets a line with a CRLF ending parse: the '\r' left after the rank is
// skipped with the trailing blanks.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Quotes the field at p for an error message, cut at 40 characters so a line without blanks can't
// flood it. Gives "" when p is already at a blank or at end.
std::string field_text(const char* p, const char* end) {
    const char* q = p;
    while (q < end && !is_blank(*q) && q - p < 40) ++q;
    return std::string(p, q);
}

// Parses one line; on failure returns what is wrong.
std::string parse_line(const char* p, const char* end, RankEntry* entry) {
    if (p == end) return "empty line";
    auto [after_id, id_ec] = std::from_chars(p, end, entry->id);
    if (id_ec == std::errc::result_out_of_range) {
        return "vertex id '" + field_text(p, end) + "' is outside the 32-bit range";
    }
    // from_chars succeeds on a numeric prefix, so "12abc" yields 12 and stops at 'a'; the
    // character after the id must therefore be a blank. A leading blank fails here too, as
    // from_chars skips none.
    if (id_ec != std::errc() || (after_id < end && !is_blank(*after_id))) {
        return "expected a vertex id, found '" + field_text(p, end) + "'";
    }
    p = after_id;
    while (p < end && is_blank(*p)) ++p;
    if (p == end) return "missing rank after the vertex id";
    // The default format also accepts "nan" and "inf", so diverged ranks are read as values, while
    // "1e400" is out of range.
    auto [after_rank, rank_ec] = std::from_chars(p, end, entry->rank);
    if (rank_ec == std::errc::result_out_of_range) {
        return "rank '" + field_text(p, end) + "' is outside the range of a double";
    }
    if (rank_ec != std::errc() || (after_rank < end && !is_blank(*after_rank))) {
        return "expected a rank, found '" + field_text(p, end) + "'";
    }
    p = after_rank;
    while (p < end && is_blank(*p)) ++p;
    if (p != end) return "unexpected text after the rank: '" + field_text(p, end) + "'";
    return "";
}

// An input part file's line starts "id bid wid<TAB>": three integers before its first tab,
// where an output line has one.
bool looks_like_input_line(const char* p, const char* end) {
    const char* tab = static_cast<const char*>(std::memchr(p, '\t', static_cast<size_t>(end - p)));
    if (tab == nullptr) return false;
    int fields = 0;
    for (const char* q = p; q < tab;) {
        while (q < tab && *q == ' ') ++q;
        // Spaces before the tab are no field: "7 \t 1.5e-01" counts 1, while "7 0 1\t1 1 1" counts
        // 3.
        if (q == tab) break;
        int value;
        auto [after, ec] = std::from_chars(q, tab, value);
        if (ec != std::errc() || (after < tab && *after != ' ')) return false;
        ++fields;
        q = after;
    }
    return fields == 3;
}

}  // namespace

bool read_rank_file(const std::string& path, std::vector<RankEntry>* out, std::string* error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *error = "cannot open '" + path + "': " + std::strerror(errno);
        return false;
    }
    LineSource lines(file, size_t{1} << 20);
    const char* begin;
    const char* end;
    bool ok = true;
    while (lines.next(&begin, &end)) {
        RankEntry entry;
        const std::string what = parse_line(begin, end, &entry);
        if (!what.empty()) {
            *error = path + ":" + std::to_string(lines.line_number()) + ": " + what;
            // Tested only on a line already refused. "7 0 1\t1 1 1" gets there because 7 and 0
            // parse as id and rank and the 1 is left over.
            if (looks_like_input_line(begin, end)) {
                *error +=
                    " (this is an input part file's line; gather-ranks reads the job's output "
                    "part files, e.g. $HDFS_LOCAL_ROOT/pagerank/output)";
            }
            ok = false;
            break;
        }
        // Entries read before a bad line stay in *out when the call returns false.
        out->push_back(entry);
    }
    // The loop also ends on a failed read, which would otherwise pass for the end of the file.
    // Testing ok first keeps a parse error from being overwritten.
    if (ok && lines.read_error() != 0) {
        *error = path + ": read error: " + std::strerror(lines.read_error());
        ok = false;
    }
    std::fclose(file);
    return ok;
}

}  // namespace tools
