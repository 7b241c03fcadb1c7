// What a job leaves behind: the dumped part files (one per worker, or rolling 8 MiB part
// files with split_output 1) and the master's report on standard output, line by line.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/job_fixture.h"

namespace enginetest {
namespace {

constexpr size_t kSpill = 8388608;  // the writer's spill threshold

struct DumpCase {
    const char* name;
    int split_output;
    int vertices;                       // per worker
    int line_length;                    // of every output line, 0 for the plain "<id>\t<value>\n"
    std::vector<std::string> suffixes;  // of the expected file names after "part_<rank>"
};
void PrintTo(const DumpCase& c, std::ostream* os) { *os << c.name; }

class Dump : public EngineJobTest, public ::testing::WithParamInterface<DumpCase> {};

std::string output_line(const TVertex& v, int length) {
    std::string text = std::to_string(v.id) + "\t" + std::to_string(v.value);
    if (length > 0) text.resize(length - 1, 'x');
    return text + "\n";
}

TEST_P(Dump, WritesEveryVertexOnceInLoadOrder) {
    const DumpCase& c = GetParam();
    // Block ids 7 7 3 3 7 ... : a recurring id must not reorder the output.
    static const int bid_pattern[] = {7, 7, 3, 3, 7};
    std::vector<int> bids;
    for (int i = 0; i < c.vertices; i++) bids.push_back(bid_pattern[i % 5] + i / 5 * 10);
    write_part_bids(bids, 1000);
    hooks().vertex = [](TVertex& v, std::vector<double>&) {
        v.value = v.id * 0.5;
        v.halt();
    };
    const int length = c.line_length;
    hooks().line = [length](const TVertex& v) { return output_line(v, length); };
    run_job([&c](auto& w) {
        w.compute_mode = COMPUTE_VERTICES;
        w.split_output = c.split_output;
    });

    std::string expected;
    for (int i = 0; i < c.vertices; i++) {
        TVertex v;
        v.id = _my_rank * 1000 + i;
        v.value = v.id * 0.5;
        expected += output_line(v, length);
    }

    // This worker's files, in part order.
    const std::string mine = "part_" + std::to_string(_my_rank);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(root + "/job/output")) {
        const std::string n = e.path().filename().string();
        if (n == mine || n.rfind(mine + "_", 0) == 0) names.push_back(n);
    }
    auto part_index = [&](const std::string& name) {
        return name.size() > mine.size() ? std::atoi(name.c_str() + mine.size() + 1) : -1;
    };
    std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
        return part_index(a) < part_index(b);
    });
    std::vector<std::string> expected_names;
    for (const std::string& s : c.suffixes) expected_names.push_back(mine + s);
    ASSERT_EQ(names, expected_names);

    std::string all;
    for (size_t i = 0; i < names.size(); i++) {
        const std::string part = read_file(root + "/job/output/" + names[i]);
        if (names.size() > 1) {
            if (i + 1 < names.size()) {
                EXPECT_GE(part.size(), kSpill) << names[i];
            }
            EXPECT_TRUE(part.empty() || part.back() == '\n') << names[i] << " splits a line";
        }
        all += part;
    }
    EXPECT_EQ(all.size(), expected.size());
    EXPECT_TRUE(all == expected) << "output differs from the vertices in load order";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Dump,
    ::testing::Values(DumpCase{"single_file", 0, 5, 0, {""}},
                      DumpCase{"split_output_2_is_single_file", 2, 5, 0, {""}},
                      DumpCase{"split_output_minus_1_is_single_file", -1, 5, 0, {""}},
                      DumpCase{"rolling", 1, 5, 0, {"_0"}},
                      // 140 lines of 64 KiB: one spill after 128 lines.
                      DumpCase{"single_file_over_8MiB", 0, 140, 65536, {""}},
                      DumpCase{"rolling_over_8MiB", 1, 140, 65536, {"_0", "_1"}},
                      DumpCase{"empty_single_file", 0, 0, 0, {""}},
                      DumpCase{"empty_rolling", 1, 0, 0, {"_0"}}),
    [](const ::testing::TestParamInfo<DumpCase>& info) { return info.param.name; });

// ---- The master's report ----

struct ReportCase {
    const char* name;
    const char* input_path;
    const char* shown_prefix;  // the part file path the load line shows, before the rank
};
void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

class Report : public EngineJobTest, public ::testing::WithParamInterface<ReportCase> {};

// A seconds figure as "%f" prints it.
bool fixed_format(const std::string& text) {
    const size_t dot = text.find('.');
    if (dot == std::string::npos || dot == 0 || text.size() - dot - 1 != 6) return false;
    for (size_t i = 0; i < text.size(); i++)
        if (i != dot && !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

// A double as an output stream prints it by default (six significant digits, no trailing
// zeros): printing the parsed value again gives the same text.
bool default_double_format(const std::string& text) {
    char* end;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0') return false;
    std::ostringstream again;
    again << value;
    return again.str() == text;
}

// `pattern` holds at most one placeholder for a number: %f or %g as above.
bool line_matches(const std::string& line, const std::string& pattern) {
    const size_t at = pattern.find('%');
    if (at == std::string::npos) return line == pattern;
    const std::string head = pattern.substr(0, at), tail = pattern.substr(at + 2);
    if (line.size() < head.size() + tail.size() || line.compare(0, head.size(), head) != 0 ||
        line.compare(line.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    const std::string value = line.substr(head.size(), line.size() - head.size() - tail.size());
    return pattern[at + 1] == 'f' ? fixed_format(value) : default_double_format(value);
}

TEST_P(Report, MasterPrintsItsLinesInOrder) {
    const ReportCase& c = GetParam();
    // Two vertices per worker in one block; each messages itself in superstep 1.
    write_part({std::to_string(_my_rank * 100) + " " + std::to_string(_my_rank),
                std::to_string(_my_rank * 100 + 1) + " " + std::to_string(_my_rank)});
    hooks().vertex = [](TVertex& v, std::vector<double>&) {
        if (global_step_num == 1) v.post_message(v.id, _my_rank, 1.0);
        v.halt();
    };
    WorkerParams params = job_params();
    params.input_path = c.input_path;
    JobOutcome o = run_job([](auto& w) { w.compute_mode = COMPUTE_VERTICES; }, params);
    EXPECT_EQ(o.final_step, 3);

    const std::string load_line = "Worker " + std::to_string(_my_rank) + ": \"" + c.shown_prefix +
                                  std::to_string(_my_rank) + "\" loaded";
    if (_my_rank != MASTER_RANK) {
        EXPECT_EQ(o.out, load_line + "\n");
        return;
    }
    const std::string n = std::to_string(_num_workers);
    const std::vector<std::string> expected = {
        load_line,
        "Load Time : %f seconds",
        "* #{blocks} = " + n + ", #{vertices} = " + std::to_string(2 * _num_workers),
        "Superstep 1 done. Time elapsed: %g seconds",
        "#vmsgs: " + std::to_string(2 * _num_workers),
        "Superstep 2 done. Time elapsed: %g seconds",
        "#vmsgs: 0",
        "Communication Time : %f seconds",
        "- Serialization Time : %f seconds",
        "- Transfer Time : %f seconds",
        "Total Computational Time : %f seconds",
        "Dump Time : %f seconds",
    };
    std::vector<std::string> lines = split_lines(o.out);
    ASSERT_EQ(lines.size(), expected.size()) << o.out;
    for (size_t i = 0; i < lines.size(); i++)
        EXPECT_TRUE(line_matches(lines[i], expected[i]))
            << "line " << i + 1 << ": \"" << lines[i] << "\" does not match \"" << expected[i]
            << "\"";
    EXPECT_EQ(o.out.back(), '\n');
}

INSTANTIATE_TEST_SUITE_P(
    Paths, Report,
    ::testing::Values(ReportCase{"plain", "/job/input", "/job/input/part_"},
                      // The path is used as given: a trailing slash doubles before part_.
                      ReportCase{"trailing_slash", "/job/input/", "/job/input//part_"}),
    [](const ::testing::TestParamInfo<ReportCase>& info) { return info.param.name; });

}  // namespace
}  // namespace enginetest
