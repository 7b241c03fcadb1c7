// Subprocess and file helpers for the tool tests. Arguments are single-quoted for the
// shell, so names with spaces or quotes reach the tool unchanged.
#include "tests/tools/tool_harness.h"

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace tooltest {
namespace {

// A single quote cannot be escaped inside single quotes, so each one closes the string, adds a
// backslash-escaped quote and reopens it: it's becomes 'it'\''s'. An empty argument becomes '' and
// still counts as one.
std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'') {
            q += "'\\''";
        } else {
            q += c;
        }
    }
    return q + "'";
}

}  // namespace

RunResult run(const std::string& program, const std::vector<std::string>& args,
              const TempDir& scratch, const std::string& stdin_file) {
    // The names are fixed, so calls that overlap in time need different scratch directories.
    const std::string out_file = scratch / ".run.out";
    const std::string err_file = scratch / ".run.err";
    std::string command = quote(program);
    for (const std::string& a : args) command += " " + quote(a);
    command += " >" + quote(out_file) + " 2>" + quote(err_file);
    // Without a file the tool reads end of input at once instead of waiting on the test's own
    // standard input.
    command += " <" + quote(stdin_file.empty() ? "/dev/null" : stdin_file);
    const int raw = std::system(command.c_str());
    RunResult r;
    // The raw value is a wait status, not an exit code: exit 1 arrives as 256 on Linux until
    // WEXITSTATUS unpacks it.
    r.status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = read_file(out_file);
    r.err = read_file(err_file);
    fs::remove(out_file);
    fs::remove(err_file);
    return r;
}

RunResult run_on_terminal(const std::string& program, const std::vector<std::string>& args,
                          const std::vector<std::string>& env) {
    std::vector<std::string> env_copy = env;  // putenv keeps the pointer
    // These pointers borrow from program and args; execv needs the closing null.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child < 0) {
        RunResult none;
        none.status = kNoTerminal;
        none.err = std::string("forkpty: ") + std::strerror(errno);
        return none;
    }
    if (child == 0) {
        for (std::string& e : env_copy) putenv(e.data());
        execv(program.c_str(), argv.data());
        // Reached only when execv fails; _exit keeps the forked copy of the test from flushing
        // inherited buffers or running exit handlers.
        _exit(127);
    }
    RunResult r;
    char buf[4096];
    // Drain before waitpid: a child blocked on a full terminal buffer would never exit.
    for (;;) {
        const ssize_t n = read(terminal, buf, sizeof buf);
        if (n > 0) {
            r.out.append(buf, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // EIO once the child has closed the terminal
        }
    }
    close(terminal);
    int raw = 0;
    waitpid(child, &raw, 0);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

void write_file(const std::string& path, const std::string& text) {
    // The temporary stream closes at the end of this statement, so a tool started next sees the
    // whole text.
    std::ofstream(path, std::ios::binary) << text;
}

bool exists(const std::string& path) { return fs::exists(path); }

std::vector<std::string> list_dir(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    // With ec a missing directory gives an empty loop instead of an exception.
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace tooltest
