// Runs the program `run` as the user does, `mpiexec -n K run`, against a store of its
// own (a temporary HDFS_LOCAL_ROOT), and reads back what the job left there and printed.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/pagerank/test_graph.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"

namespace e2e {

struct ProgramRun {
    int status = -1;         // exit status of mpiexec, 128 + signal when killed
    bool timed_out = false;  // mpiexec's own timeout ended the job: it hung
    std::string out, err;
};

// A run's exit status, standard output and standard error, for a failing check to show.
std::string describe(const ProgramRun& run);

// Runs a command (argv[0] a path) to its end, with standard output and error captured.
ProgramRun run_command(const std::vector<std::string>& args);

// One output line "%d \t %e\n", split into the id and the rank's text.
struct RankLine {
    int id;
    std::string rank;
};

class Store {
public:
    Store();

    // The local directory behind the HDFS namespace.
    const std::string& root() const { return root_; }
    // Writes /pagerank/input/part_<w> for every worker of g.
    void write_input(const prtest::PartitionedGraph& g, bool vary_spacing = true);
    void write_input_part(int worker, const std::string& text);
    // Runs the job on `workers` workers (with arguments for the program, if any) and
    // waits for it.
    ProgramRun run(int workers, const std::vector<std::string>& args = {}) const;
    // The files in /pagerank/output by name, with their contents; empty when the
    // directory does not exist.
    std::map<std::string, std::string> output_files() const;

private:
    testsupport::TempDir dir_{"pagerank_e2e"};  // store, stdout and stderr
    std::string root_;                          // dir_/hdfs
};

// Splits an output part file into its lines; false (and a reason) when a line does not
// have the exact form "<id> \t <rank>\n".
bool parse_output(const std::string& text, std::vector<RankLine>& lines, std::string& why);

// Whether `text` is how "%e" prints some value within `relative` of `value`.
bool rank_text_matches(const std::string& text, double value, double relative);

std::vector<std::string> split_lines(const std::string& text);

using testsupport::read_file;

// Whether the whole of `text` matches the POSIX extended expression `pattern`; `groups`
// receives the parenthesised parts, the first at index 1.
bool full_match(const std::string& text, const std::string& pattern,
                std::vector<std::string>* groups = nullptr);

}  // namespace e2e
