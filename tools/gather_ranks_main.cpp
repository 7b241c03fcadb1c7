// gather-ranks: collects the output part files of a job into one list of "id rank" lines,
// highest rank first, for people to read. The order is total (NaN ranks last, ties by
// ascending id), so the same output files always give the same list.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tools/int_format.h"
#include "tools/rank_reader.h"
#include "tools/strict_number.h"

namespace fs = std::filesystem;

namespace {

// Goes out through fputs, never as a format string. The --top bound quoted here repeats the limits
// passed to parse_int_arg in main, so the two change together.
const char kUsage[] =
    "usage: gather-ranks [--top N] [-o FILE] PATH...\n"
    "\n"
    "Reads the output part files of a PageRank job (lines \"id \\t rank\") and writes\n"
    "\"id rank\" lines sorted by rank, highest first (ties by ascending id, NaN last).\n"
    "A PATH that is a directory stands for every regular file under it, e.g.\n"
    "\"$HDFS_LOCAL_ROOT/pagerank/output\".\n"
    "\n"
    "  --top N          keep only the first N lines, 0 .. 9223372036854775807\n"
    "  -o, --out FILE   write to FILE instead of standard output\n"
    "  -h, --help       show this text\n";

int fail(const std::string& message) {
    std::fprintf(stderr, "gather-ranks: %s\n", message.c_str());
    return 1;
}

// For mistakes on the command line, adding a pointer to --help; fail() serves everything that goes
// wrong after parsing. Both give exit status 1.
int usage_error(const std::string& message) {
    std::fprintf(stderr, "gather-ranks: %s (see gather-ranks --help)\n", message.c_str());
    return 1;
}

// Rank descending, NaN after every number, then id ascending.
bool ranks_before(const tools::RankEntry& x, const tools::RankEntry& y) {
    // NaN has to be settled before the numeric comparison: it compares unequal to everything and
    // never greater, which would break the strict weak ordering std::sort requires. With exactly
    // one NaN, x goes first when y is the NaN.
    const bool xnan = std::isnan(x.rank), ynan = std::isnan(y.rank);
    if (xnan != ynan) return ynan;
    // Two NaNs skip this test and fall through to the id, as equal ranks do: (id 9, 0.5) and (id
    // 3, 0.5) come out as 3, then 9.
    if (!xnan && x.rank != y.rank) return x.rank > y.rank;
    return x.id < y.id;
}

// The files PATH stands for, in a fixed order; false with *error for a missing path.
bool collect_files(const std::string& path, std::vector<std::string>* files, std::string* error) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (fs::is_regular_file(status)) {
        files->push_back(path);
        return true;
    }
    // A missing path also ends here, because its status is neither a regular file nor a directory.
    if (!fs::is_directory(status)) {
        *error = "'" + path + "' is neither a file nor a directory";
        return false;
    }
    std::vector<std::string> found;
    // The error_code forms of the constructor and of increment end the loop with ec set instead of
    // throwing, so an unreadable directory is reported below rather than giving a partial list.
    for (auto it = fs::recursive_directory_iterator(path, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file()) found.push_back(it->path().string());
    }
    if (ec) {
        *error = "cannot list '" + path + "': " + ec.message();
        return false;
    }
    // Directory iteration order is unspecified, so the names are sorted, as text: part_10 comes
    // before part_2. Paths from the command line keep their own order.
    std::sort(found.begin(), found.end());
    files->insert(files->end(), found.begin(), found.end());
    return true;
}

bool write_entries(std::FILE* out, const std::vector<tools::RankEntry>& entries, size_t count) {
    std::vector<char> buf(size_t{1} << 20);
    size_t pos = 0;
    for (size_t i = 0; i < count; ++i) {
        // 64 bytes cover the longest line: 11 for the id, 1 for the space, 15 for a double such as
        // -1.797693e+308 with its line end, and 1 for snprintf's terminating NUL.
        if (buf.size() - pos < 64) {
            if (std::fwrite(buf.data(), 1, pos, out) != pos) return false;
            pos = 0;
        }
        char* o = tools::format_int(buf.data() + pos, entries[i].id);
        *o++ = ' ';
        // snprintf's result leaves out the NUL, so the next line overwrites it. Six decimals are
        // printed but the sort used the full value, so neighbours that look tied may not be in id
        // order.
        o += std::snprintf(o, 40, "%e\n", entries[i].rank);
        pos = static_cast<size_t>(o - buf.data());
    }
    return std::fwrite(buf.data(), 1, pos, out) == pos;
}

}  // namespace

int main(int argc, char** argv) {
    // -1 means no limit. Parsed values start at 0, so top >= 0 also tells that the option was
    // seen, and --top 0 is a valid request for an empty list.
    int64_t top = -1;
    std::string out_path;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--top") {
            if (i + 1 >= argc) return usage_error("option --top needs a value");
            if (top >= 0) return usage_error("option --top given twice");
            if (!tools::parse_int_arg(argv[i + 1], 0, INT64_MAX, &top)) {
                return usage_error(std::string("--top must be an integer from 0 to ") +
                                   "9223372036854775807, got '" + argv[i + 1] + "'");
            }
            ++i;
        } else if (arg == "-o" || arg == "--out") {
            if (i + 1 >= argc) return usage_error("option " + arg + " needs a file name");
            if (!out_path.empty()) return usage_error("option " + arg + " given twice");
            out_path = argv[++i];
            // An empty out_path stands for standard output, so an empty name must be refused here.
            if (out_path.empty()) return usage_error("option " + arg + " needs a file name");
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usage_error("unknown option '" + arg + "'");
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.empty()) return usage_error("no output part files or directory given");

    std::vector<std::string> files;
    std::string error;
    for (const std::string& p : paths) {
        if (!collect_files(p, &files, &error)) return fail(error);
    }
    std::vector<tools::RankEntry> entries;
    for (const std::string& f : files) {
        if (!tools::read_rank_file(f, &entries, &error)) return fail(error);
    }

    const size_t count =
        top < 0 ? entries.size() : std::min(entries.size(), static_cast<size_t>(top));
    // partial_sort leaves everything from count onwards in unspecified order, which is why
    // write_entries gets count. With 5 entries, --top 3 takes this branch and --top 9 sorts all 5.
    if (count < entries.size()) {
        std::partial_sort(entries.begin(), entries.begin() + static_cast<ptrdiff_t>(count),
                          entries.end(), ranks_before);
    } else {
        std::sort(entries.begin(), entries.end(), ranks_before);
    }

    // Opened only after all input is read and sorted, so a bad part file cannot truncate an
    // existing result.
    std::FILE* out = out_path.empty() ? stdout : std::fopen(out_path.c_str(), "wb");
    if (out == nullptr) return fail("cannot create '" + out_path + "': " + std::strerror(errno));
    const bool wrote = write_entries(out, entries, count);
    // Buffered bytes may reach the disk only now, so a full disk can first show up here.
    const bool closed = out_path.empty() ? std::fflush(out) == 0 : std::fclose(out) == 0;
    if (!wrote || !closed) {
        return fail("cannot write '" + (out_path.empty() ? "<stdout>" : out_path) +
                    "': " + std::strerror(errno));
    }
    return 0;
}
