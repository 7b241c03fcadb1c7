// Part-file reading and checks for the tool tests. The reader splits on the exact
// separators of the format and insists that every integer is written the way "%d" writes
// it, so a stray space, a lost tab or a leading zero fails the test.
#include "tests/tools/part_files.h"

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "tests/tools/tool_harness.h"
#include "tools/placement.h"

namespace tooltest {
namespace {

// Turns part files into VertexLine records and judges them. read_part_files passes each line to
// parse_line, which cuts it with split and converts the fields with exact_int; the first fault
// ends the reading and stays in PartFiles::error. is_consistent and holds_graph fail on that error
// before anything else, so callers need not test it themselves. The first then checks placement
// (ids, blocks, workers), the second the vertices and their edges, and a full verdict takes both.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = s.find(sep, start);
        // On the last piece at is npos, and substr clamps the huge count to the rest of the
        // string. Adjacent separators give an empty piece, and an empty string gives one empty
        // piece, so callers see stray separators as bad fields.
        parts.push_back(s.substr(start, at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

bool exact_int(const std::string& s, int32_t* v) {
    try {
        size_t used = 0;
        const long long x = std::stoll(s, &used);
        if (used != s.size() || x < INT32_MIN || x > INT32_MAX) return false;
        *v = static_cast<int32_t>(x);
        // stoll skips leading spaces and accepts "+7", "07" and "-0"; printing the value back and
        // comparing rejects them all. *v is already written by then, so it means something only
        // when the result is true.
        return std::to_string(*v) == s;
    } catch (...) {
        // stoll throws on a field without digits, such as the empty one between two spaces, and on
        // a value beyond long long.
        return false;
    }
}

// Returns an empty string on success, otherwise the fault. v may be partly filled after a fault,
// and the caller drops it.
std::string parse_line(const std::string& line, VertexLine* v) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) return "no tab";
    const std::vector<std::string> head = split(line.substr(0, tab), ' ');
    const std::vector<std::string> tail = split(line.substr(tab + 1), ' ');
    if (head.size() != 3) return "not three fields before the tab";
    if (!exact_int(head[0], &v->id) || !exact_int(head[1], &v->bid) ||
        !exact_int(head[2], &v->wid)) {
        return "bad id, bid or wid";
    }
    if (tail.size() < 3 || tail[0] != "1" || tail[1] != "1" || tail[2] != "1") {
        return "factors are not \"1 1 1\"";
    }
    // The check above ensures at least three fields, so the subtraction cannot wrap. A trailing
    // space is caught here too: "1 1 1 " splits into four fields, leaving one over.
    if ((tail.size() - 3) % 3 != 0) return "out-edge fields not a multiple of three";
    for (size_t i = 3; i < tail.size(); i += 3) {
        Triple t;
        if (!exact_int(tail[i], &t.vid) || !exact_int(tail[i + 1], &t.bid) ||
            !exact_int(tail[i + 2], &t.wid)) {
            return "bad out-edge field";
        }
        v->out.push_back(t);
    }
    return "";
}

}  // namespace

PartFiles read_part_files(const std::string& dir, int workers) {
    PartFiles parts;
    // Sized up front so that a worker with an empty file still has its entry: is_consistent takes
    // the worker count from files.size().
    parts.files.resize(static_cast<size_t>(workers));
    for (int w = 0; w < workers; ++w) {
        const std::string path = dir + "/part_" + std::to_string(w);
        if (!exists(path)) {
            parts.error = path + " is missing";
            return parts;
        }
        const std::string text = read_file(path);
        // getline returns an unterminated last line like any other, so the missing newline has to
        // be noticed here. An empty file is valid and yields no lines.
        if (!text.empty() && text.back() != '\n') {
            parts.error = path + " does not end with a newline";
            return parts;
        }
        std::istringstream in(text);
        std::string line;
        for (int n = 1; std::getline(in, line); ++n) {
            VertexLine v;
            const std::string what = parse_line(line, &v);
            if (!what.empty()) {
                parts.error = path + ":" + std::to_string(n) + ": " + what + ": " + line;
                return parts;
            }
            parts.files[static_cast<size_t>(w)].push_back(v);
        }
    }
    return parts;
}

testing::AssertionResult is_consistent(const PartFiles& parts, int32_t block_size, Scheme scheme) {
    using testing::AssertionFailure;
    if (!parts.error.empty()) return AssertionFailure() << parts.error;
    const int32_t k = static_cast<int32_t>(parts.files.size());
    const size_t b = static_cast<size_t>(block_size);
    // Points into parts.files, which stays unchanged during the check. It spans all files, as
    // used_blocks does, so a duplicate vertex or block id is found across workers too.
    std::map<int32_t, const VertexLine*> by_id;
    std::set<int32_t> used_blocks;
    std::vector<int32_t> all_ids;
    for (int32_t w = 0; w < k; ++w) {
        const std::vector<VertexLine>& file = parts.files[static_cast<size_t>(w)];
        size_t run_start = 0;
        for (size_t i = 0; i < file.size(); ++i) {
            const VertexLine& v = file[i];
            if (v.wid != w) return AssertionFailure() << "vertex " << v.id << ": wid " << v.wid;
            if (!by_id.emplace(v.id, &v).second) {
                return AssertionFailure() << "vertex " << v.id << " appears twice";
            }
            all_ids.push_back(v.id);
            if (i > 0 && file[i - 1].id >= v.id) {
                return AssertionFailure() << "ids do not ascend in file " << w << " at " << v.id;
            }
            if (scheme == Scheme::kHash && v.wid != tools::hash_worker(v.id, k)) {
                return AssertionFailure() << "vertex " << v.id << " is not on its hash worker";
            }
            // The remainder takes the sign of the id, hence the second step: for id -7 and k = 3,
            // -7 % 3 is -1, plus 3 is 2, so worker 2.
            if (scheme == Scheme::kModulo && v.wid != ((v.id % k) + k) % k) {
                return AssertionFailure() << "vertex " << v.id << " is not on worker id mod K";
            }
            if (i == 0 || file[i - 1].bid != v.bid) {
                if (!used_blocks.insert(v.bid).second) {
                    return AssertionFailure() << "block id " << v.bid << " used by two runs";
                }
                // A run followed by another in the same file must be exactly full. The last run
                // has no successor and so may be short: with b = 2 and five lines, runs start at
                // 0, 2 and 4, and the last holds one line.
                if (i > 0 && i - run_start != b) {
                    return AssertionFailure() << "block before vertex " << v.id << " has "
                                              << i - run_start << " lines";
                }
                run_start = i;
            }
            if (i - run_start >= b) return AssertionFailure() << "block " << v.bid << " too long";
        }
    }
    if (scheme == Scheme::kRange) {
        if (!std::is_sorted(all_ids.begin(), all_ids.end())) {
            return AssertionFailure() << "ranges are not in id order across the files";
        }
        const size_t n = all_ids.size(), kk = static_cast<size_t>(k);
        for (size_t w = 0; w < kk; ++w) {
            // The first n % k files take one vertex more. Ten vertices on 3 workers give 4, 3 and
            // 3; nine on 13 give one each to the first nine files and none to the rest.
            if (parts.files[w].size() != n / kk + (w < n % kk)) {
                return AssertionFailure() << "file " << w << " holds " << parts.files[w].size()
                                          << " of " << n << " vertices";
            }
        }
    }
    // Needs its own pass, because a triple may name a vertex from a later file.
    for (const auto& [id, v] : by_id) {
        for (const Triple& t : v->out) {
            auto it = by_id.find(t.vid);
            if (it == by_id.end()) {
                return AssertionFailure() << "edge " << id << " -> " << t.vid << ": no such vertex";
            }
            if (it->second->bid != t.bid || it->second->wid != t.wid) {
                return AssertionFailure() << "edge " << id << " -> " << t.vid << " says block "
                                          << t.bid << " worker " << t.wid;
            }
        }
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult holds_graph(const PartFiles& parts, const Edges& edges,
                                     const std::vector<int32_t>& extra_vertices) {
    if (!parts.error.empty()) return testing::AssertionFailure() << parts.error;
    std::map<int32_t, std::vector<int32_t>> want;
    // Indexing alone creates the entry, with no out-edges. The destination of an edge is entered
    // the same way below, so a vertex without out-edges is still expected to have a line.
    for (int32_t v : extra_vertices) want[v];
    for (const auto& [s, d] : edges) {
        want[s].push_back(d);
        want[d];
    }
    std::map<int32_t, std::vector<int32_t>> got;
    for (const auto& file : parts.files) {
        for (const VertexLine& v : file) {
            // Two lines for one vertex would be joined here without complaint; is_consistent is
            // what reports them.
            std::vector<int32_t>& out = got[v.id];
            for (const Triple& t : v.out) out.push_back(t.vid);
        }
    }
    // With equal counts, finding each wanted id below proves that no extra vertex exists.
    if (got.size() != want.size()) {
        return testing::AssertionFailure() << got.size() << " vertices, expected " << want.size();
    }
    for (const auto& [id, out] : want) {
        auto it = got.find(id);
        if (it == got.end()) return testing::AssertionFailure() << "vertex " << id << " is missing";
        // Compares order and repeats as well: edges 1 3, 1 2, 1 3 want {3, 2, 3}, and {2, 3, 3}
        // fails.
        if (it->second != out) {
            return testing::AssertionFailure() << "vertex " << id << ": out-edges differ from "
                                               << "the edge list's " << out.size();
        }
    }
    return testing::AssertionSuccess();
}

}  // namespace tooltest
