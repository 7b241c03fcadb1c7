// Running the tools as the user does, as subprocesses, on temporary directories: every
// test sees the real command line, exit status, output and files.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"

namespace tooltest {

using testsupport::TempDir;

struct RunResult {
    int status = -1;  // exit status, or -1 when the process did not exit normally
    std::string out;
    std::string err;
};

// Runs program with args (each passed as one argument), standard input from stdin_file
// when given; scratch receives the captured output streams.
RunResult run(const std::string& program, const std::vector<std::string>& args,
              const TempDir& scratch, const std::string& stdin_file = "");

// Runs program with args on a new pseudo-terminal (its standard input, output and error),
// with the extra environment variables env ("NAME=value"); out receives all it printed, as
// the terminal got it. When no terminal can be made the status is kNoTerminal and err says
// why.
constexpr int kNoTerminal = -2;
RunResult run_on_terminal(const std::string& program, const std::vector<std::string>& args,
                          const std::vector<std::string>& env = {});

using testsupport::read_file;
void write_file(const std::string& path, const std::string& text);
bool exists(const std::string& path);
// Names of the entries of dir, sorted; empty when dir does not exist.
std::vector<std::string> list_dir(const std::string& dir);

// One malformed input line and the message the tool must report for it.
struct BadLine {
    const char* line;
    const char* message;
};

// Shows a case's line with its tabs visible in test names and failures.
inline void PrintTo(const BadLine& c, std::ostream* os) {
    std::string shown = c.line;
    for (size_t at; (at = shown.find('\t')) != std::string::npos;) shown.replace(at, 1, "\\t");
    *os << '"' << shown << '"';
}

}  // namespace tooltest
