/*
 * Starts a job under mpiexec as a child process, waits for it and hands back its status and output
 * as strings for the tests to check. A Store owns one temporary directory: input parts are written
 * below its hdfs subdirectory, and a run points the job there through HDFS_LOCAL_ROOT. Store runs
 * and plain commands both end in the same spawn helper, which sends the streams to files and reads
 * them after the child has exited. The remaining functions take those strings apart and share no
 * state, so input must be written before a run and output read after it.
 */
#include "tests/e2e/job_runner.h"

#include <fcntl.h>
#include <regex.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace e2e {

namespace fs = std::filesystem;

std::string describe(const ProgramRun& run) {
    return "exit status " + std::to_string(run.status) + "\n--- stdout:\n" + run.out +
           "--- stderr:\n" + run.err;
}

namespace {

// mpiexec's own bound on the job. A job that needs it has hung; the CTest timeout is
// larger, so the test still sees the run end and can say so.
constexpr const char* kJobTimeoutSeconds = "60";

// Runs args[0] with the given environment in `dir`, its standard output and error going
// to files there, and waits for it.
ProgramRun spawn_and_wait(std::vector<std::string> args, std::vector<std::string> env,
                          const std::string& dir) {
    // Both names are fixed, so a second run in the same directory replaces the first run's
    // streams; they survive only in the returned ProgramRun.
    const std::string out_path = dir + "/stdout", err_path = dir + "/stderr";
    // These arrays point into the strings of args and env, which must not change or go away before
    // posix_spawn returns. Each ends with the null pointer that exec expects.
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A stray relative path stays inside the temporary directory.
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());

    ProgramRun result;
    pid_t pid;
    // argv[0] is used as a path, with no search through PATH. The error comes back as the return
    // value, not in errno.
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // No child exists here, so there is nothing to wait for, and status keeps its initial -1.
    if (rc != 0) {
        result.err = std::string("posix_spawn failed: ") + std::strerror(rc);
        return result;
    }
    int wstatus = 0;
    // A signal arriving in this process can interrupt the wait; without the retry wstatus would be
    // read before the child has ended.
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    // A child killed by signal 9 gives 137, as a shell would report it.
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    result.out = read_file(out_path);
    result.err = read_file(err_path);
    result.timed_out = result.out.find("APPLICATION TIMED OUT") != std::string::npos ||
                       result.err.find("APPLICATION TIMED OUT") != std::string::npos;
    return result;
}

// The environment of this process without the variables a job run sets itself.
std::vector<std::string> environment_without(const std::vector<std::string>& names) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; e++) {
        const std::string var = *e;
        bool drop = false;
        // The "=" belongs to the prefix, so dropping MPIEXEC_TIMEOUT leaves a variable whose name
        // is merely longer.
        for (const std::string& name : names) drop = drop || var.rfind(name + "=", 0) == 0;
        if (!drop) env.push_back(var);
    }
    return env;
}

}  // namespace

// dir_ is declared before root_ in the class, so it already exists when root_ is built from it.
Store::Store() : root_(dir_ / "hdfs") { fs::create_directories(root_); }

void Store::write_input(const prtest::PartitionedGraph& g, bool vary_spacing) {
    for (int w = 0; w < g.workers(); w++)
        write_input_part(w, prtest::part_text(g, w, vary_spacing));
}

// An empty text still creates the file, which is how a worker without vertices is given its part.
// An existing part is overwritten.
void Store::write_input_part(int worker, const std::string& text) {
    fs::create_directories(root_ + "/pagerank/input");
    std::ofstream out(root_ + "/pagerank/input/part_" + std::to_string(worker), std::ios::binary);
    out << text;
}

ProgramRun Store::run(int workers, const std::vector<std::string>& args) const {
    // Values inherited from the caller are removed first: with a name listed twice, the job might
    // read the old one.
    std::vector<std::string> env =
        environment_without({"HDFS_LOCAL_ROOT", "HWLOC_COMPONENTS", "MPIEXEC_TIMEOUT"});
    env.push_back("HDFS_LOCAL_ROOT=" + root_);
    env.push_back("HWLOC_COMPONENTS=-pci");
    env.push_back(std::string("MPIEXEC_TIMEOUT=") + kJobTimeoutSeconds);
    std::vector<std::string> command = {MPIEXEC_PROGRAM, MPIEXEC_NP_FLAG, std::to_string(workers),
                                        PAGERANK_PROGRAM};
    command.insert(command.end(), args.begin(), args.end());
    return spawn_and_wait(command, env, dir_.path());
}

ProgramRun run_command(const std::vector<std::string>& args) {
    const testsupport::TempDir dir("pagerank_e2e");
    return spawn_and_wait(args, environment_without({}), dir.path());
}

std::map<std::string, std::string> Store::output_files() const {
    std::map<std::string, std::string> files;
    const fs::path dir = root_ + "/pagerank/output";
    // With the error code, a missing directory yields an empty map instead of an exception.
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return files;
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        files[e.path().filename().string()] = read_file(e.path().string());
    return files;
}

// For "10 \t 2.500000e-01" the separator is found at 2 and the rank starts at 5. Empty text is
// valid and adds no lines; after a failure, the lines parsed before it remain in the vector.
bool parse_output(const std::string& text, std::vector<RankLine>& lines, std::string& why) {
    size_t pos = 0;
    int number = 0;
    while (pos < text.size()) {
        number++;
        const size_t end = text.find('\n', pos);
        if (end == std::string::npos) {
            why = "line " + std::to_string(number) + " has no line end";
            return false;
        }
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        const size_t sep = line.find(" \t ");
        char* id_end = nullptr;
        const long id = sep == std::string::npos ? 0 : std::strtol(line.c_str(), &id_end, 10);
        const std::string rank = sep == std::string::npos ? "" : line.substr(sep + 3);
        char* rank_end = nullptr;
        // The order matters: id_end is null without a separator, and rank_end is set by strtod
        // just before it is read.
        if (sep == std::string::npos || sep == 0 || id_end != line.c_str() + sep || rank.empty() ||
            rank.find_first_of(" \t") != std::string::npos ||
            (std::strtod(rank.c_str(), &rank_end), *rank_end != '\0')) {
            why =
                "line " + std::to_string(number) + " is not \"<id> \\t <rank>\": \"" + line + "\"";
            return false;
        }
        lines.push_back({static_cast<int>(id), rank});
    }
    return true;
}

// A value at 0.24999995 may print as 2.499999e-01 or 2.500000e-01, and the shifted values let
// either text pass.
bool rank_text_matches(const std::string& text, double value, double relative) {
    // Values that print alike form an interval far wider than the window, so the window
    // meets the text's interval exactly when one of its ends prints as the text.
    for (double x : {value * (1.0 - relative), value, value * (1.0 + relative)}) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%e", x);
        if (text == buf) return true;
    }
    return false;
}

// A final line end adds no empty line, while blank lines in between are kept.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool full_match(const std::string& text, const std::string& pattern,
                std::vector<std::string>* groups) {
    regex_t re;
    // The added parentheses anchor a pattern such as "a|b" as a whole; without them ^ would bind
    // to a and $ to b alone.
    if (regcomp(&re, ("^(" + pattern + ")$").c_str(), REG_EXTENDED) != 0) {
        std::fprintf(stderr, "bad pattern /%s/\n", pattern.c_str());
        std::abort();
    }
    std::vector<regmatch_t> match(re.re_nsub + 1);
    const bool ok = regexec(&re, text.c_str(), match.size(), match.data(), 0) == 0;
    if (ok && groups != nullptr) {
        // Group 1 is the whole text; the caller's groups follow it.
        groups->assign(1, text);
        // A group that took no part in the match has offset -1 and becomes an empty string, so
        // later groups keep their index. Without a match, groups is left as it was.
        for (size_t i = 2; i < match.size(); i++)
            groups->push_back(match[i].rm_so < 0
                                  ? std::string()
                                  : text.substr(match[i].rm_so, match[i].rm_eo - match[i].rm_so));
    }
    regfree(&re);
    return ok;
}

}  // namespace e2e
