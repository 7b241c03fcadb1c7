// make-input: writes the input part files of a PageRank job for K workers from an edge
// list or a seeded generator. Everything is read and checked before the first file is
// opened, so a bad argument or a bad input line leaves the output directory untouched.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tools/csr.h"
#include "tools/edge_list_reader.h"
#include "tools/generators.h"
#include "tools/graph.h"
#include "tools/part_writer.h"
#include "tools/permute.h"
#include "tools/placement.h"
#include "tools/progress.h"
#include "tools/strict_number.h"
#include "tools/vertex_index.h"

namespace {

// Runs make-input as one pass from the command line to the finished part files. parse_args turns
// the arguments into Options, and main then reads or generates a Graph, may permute its ids,
// groups the edges by source, places the vertices and writes the files. Each step uses the result
// of the one before, and the permutation has to come before placement because placement is
// computed from the ids. Problems come back as message strings or a false result, which main turns
// into one line on stderr and exit status 1. A single start time and a single Progress object
// serve the whole run.
const char kUsage[] =
    "usage: make-input (--edges FILE | --rmat N M | --uniform N M) -k K [-o DIR] [options]\n"
    "\n"
    "Writes the input part files DIR/part_0 .. DIR/part_{K-1} of a PageRank job for K\n"
    "workers: one line per vertex, \"id bid wid<TAB>1 1 1\" and then \" vid bid wid\" for\n"
    "each out-edge. DIR defaults to the job's input directory in the local HDFS namespace,\n"
    "$HDFS_LOCAL_ROOT/pagerank/input, with hdfs-local in the current directory as the\n"
    "root when HDFS_LOCAL_ROOT is unset, as for the job itself.\n"
    "\n"
    "Graph (exactly one):\n"
    "  --edges FILE     edge list, one \"src dst\" pair of 32-bit ids per line; lines\n"
    "                   starting with '#' or '%' and blank lines are skipped, columns\n"
    "                   after the second are ignored, so is a UTF-8 byte-order mark;\n"
    "                   lines end in LF or CRLF and hold at most 1 MiB (1048576 bytes);\n"
    "                   at least one edge; FILE \"-\" reads standard input\n"
    "  --rmat N M       R-MAT graph (a=0.57 b=0.19 c=0.19 d=0.05): vertices 0..N-1, M edges\n"
    "  --uniform N M    uniform random graph: vertices 0..N-1, M edges\n"
    "  --seed S         generator seed, 0 .. 18446744073709551615 (default 1)\n"
    "  --permute        scatter the vertex ids by a random permutation drawn from the\n"
    "                   seed, so that no placement by id is skewed by the generator\n"
    "\n"
    "Partitioning and output:\n"
    "  -k, --workers K  number of workers, 1 .. 65536 (required)\n"
    "  -o, --out DIR    directory of the part files, created with its parents (default:\n"
    "                   $HDFS_LOCAL_ROOT/pagerank/input, or hdfs-local/pagerank/input)\n"
    "  --block-size B   vertices per block, 1 .. 2147483647 (default 1000)\n"
    "  --partition P    range: vertices by ascending id cut into K near-equal ranges\n"
    "                   (default); hash: worker = a mixing hash of the id mod K;\n"
    "                   mod: worker = id mod K\n"
    "  -h, --help       show this text\n"
    "\n"
    "Duplicate edges and self-loops are kept. Files part_<n> with n >= K in DIR are removed.\n"
    "On a terminal, reading, generating or writing that takes more than a second shows its\n"
    "progress.\n";

// Upper limit for N, M, the block size and the number of distinct vertices. It is the largest
// int32_t, so main can narrow the parsed int64_t values without losing anything.
constexpr int64_t kMaxId = 2147483647;

// kNone means no graph option has been seen yet. parse_args relies on it twice: to refuse a second
// graph option and, after the loop, to notice that none was given.
enum class Source { kNone, kEdges, kRmat, kUniform };

// Which fields count depends on source: edges_path only for kEdges, n and m only for the two
// generators. The numbers are int64_t because they are parsed at that width and range-checked
// before main narrows them. workers starts at 0, outside the accepted range, and parse_args fails
// unless it was set.
struct Options {
    Source source = Source::kNone;
    std::string edges_path;
    int64_t n = 0;
    int64_t m = 0;
    uint64_t seed = 1;
    // Tells an explicit "--seed 1" from the default of the same value, which the check against a
    // useless --seed needs. It also serves as that option's given-twice flag.
    bool seed_given = false;
    bool permute = false;
    int64_t workers = 0;
    // Stays empty while the arguments are parsed; the default directory is filled in at the end,
    // and only if no -o or --out was given.
    std::string out;
    int64_t block_size = 1000;
    tools::PartitionScheme scheme = tools::PartitionScheme::kRange;
};

// For failures of the run itself, such as bad input or a failed write. It returns the exit status,
// so main can report and leave in one statement.
int fail(const std::string& message) {
    std::fprintf(stderr, "make-input: %s\n", message.c_str());
    return 1;
}

// For mistakes on the command line: same exit status as fail, but the message points to the help
// text.
int usage_error(const std::string& message) {
    std::fprintf(stderr, "make-input: %s (see make-input --help)\n", message.c_str());
    return 1;
}

// The job's input directory /pagerank/input inside the local namespace, found as the HDFS
// stand-in finds its root. Writing there by default means a forgotten export cannot send
// the files to /pagerank/input of the machine's own file system. Shown absolute, so the
// summary says where the files went.
std::string default_input_dir() {
    const char* env = std::getenv("HDFS_LOCAL_ROOT");
    // An empty variable counts as unset; otherwise the path would begin at "/pagerank/input", the
    // very place the default is meant to avoid.
    const std::string root = env != nullptr && *env != '\0' ? env : "hdfs-local";
    std::error_code ec;
    // The error_code overload reports failure instead of throwing, and the relative path is then
    // used as it is. Normalizing works on the text alone, so the directory need not exist yet:
    // "/home/u/./hdfs-local/pagerank/input" becomes "/home/u/hdfs-local/pagerank/input".
    const std::filesystem::path dir = std::filesystem::absolute(root + "/pagerank/input", ec);
    return ec ? root + "/pagerank/input" : dir.lexically_normal().string();
}

// "1 edge", "3 edges"
std::string count_of(uint64_t n, const char* one, const char* many) {
    // Only exactly 1 takes the singular, so zero reads "0 edges".
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A steady clock keeps the durations right even if the system time is changed during the run.
double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// The arguments with getopt's attached spellings taken apart: "-k4" and "-o/tmp/x" as
// "-k" "4" and "-o" "/tmp/x", "--workers=4" as "--workers" "4" (for the options that take
// one value; a flag given "=value" stays whole and is refused as unknown). An option's
// values are taken as they stand, even when they start with '-'.
std::vector<std::string> separate_values(int argc, char** argv) {
    struct Valued {
        const char* name;
        int values;
    };
    // Every option that takes values must be listed here with its count. One left out would have
    // its values examined as options, so a value such as "-k4" would be split.
    static const Valued kValued[] = {
        {"--edges", 1},   {"--rmat", 2}, {"--uniform", 2},    {"--seed", 1}, {"-k", 1},
        {"--workers", 1}, {"-o", 1},     {"--block-size", 1}, {"--out", 1},  {"--partition", 1}};
    auto values_of = [](const std::string& name) {
        for (const Valued& v : kValued)
            if (name == v.name) return v.values;
        return -1;
    };
    std::vector<std::string> args;
    int pending = 0;  // values still owed to the last option
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // This test has to come first: in "--edges -k4" the second argument is the file name and
        // must not be split into "-k" and "4".
        if (pending > 0) {
            args.push_back(a);
            --pending;
            continue;
        }
        const size_t eq = a.find('=');
        // The length test leaves a bare "-k" to the last branch, where it is owed its value from
        // the next argument. Everything after the letter is the value, so "-k=4" yields "=4".
        if (a.size() > 2 && a[0] == '-' && (a[1] == 'k' || a[1] == 'o')) {
            args.push_back(a.substr(0, 2));
            args.push_back(a.substr(2));
        } else if (a.compare(0, 2, "--") == 0 && eq != std::string::npos &&
                   values_of(a.substr(0, eq)) == 1) {
            // The split is at the first '=', so "--out=a=b" gives "--out" and "a=b". The value is
            // already attached, so pending stays 0. "--rmat=5" does not get here, since that
            // option takes two values.
            args.push_back(a.substr(0, eq));
            args.push_back(a.substr(eq + 1));
        } else {
            args.push_back(a);
            // Names outside the table give -1, which must become 0 so that flags and unknown words
            // claim no following argument.
            pending = std::max(values_of(a), 0);
        }
    }
    return args;
}

// Fills *o from argv; returns an empty string or what was wrong.
std::string parse_args(int argc, char** argv, Options* o, bool* help) {
    // Both spellings of an option share one flag, so "-k 2 --workers 3" is refused as given twice.
    // seen_workers and seen_out also tell the checks after the loop what was left out.
    bool seen_workers = false, seen_out = false, seen_block = false, seen_partition = false,
         seen_permute = false;
    const std::vector<std::string> args = separate_values(argc, argv);
    const int count_args = static_cast<int>(args.size());
    for (int i = 0; i < count_args; ++i) {
        const std::string& arg = args[i];
        // Gives null past the end of the list, so each branch calls need before it uses a value.
        auto value = [&](int k) -> const char* {
            return i + k < count_args ? args[i + k].c_str() : nullptr;
        };
        // With the list "-k" "4" "--rmat" "5", i is 2 and count is 2; 2 + 2 < 4 is false, so
        // --rmat is reported as needing 2 values.
        auto need = [&](int count) {
            return i + count < count_args ? std::string()
                                          : "option " + arg + " needs " + std::to_string(count) +
                                                (count == 1 ? " value" : " values");
        };
        auto once = [&](bool* seen) {
            if (*seen) return "option " + arg + " given twice";
            *seen = true;
            return std::string();
        };
        std::string err;
        if (arg == "-h" || arg == "--help") {
            *help = true;
            // Help ends the parsing at once, so later arguments go unchecked, while a mistake
            // before it is still reported as an error.
            return "";
        } else if (arg == "--edges" || arg == "--rmat" || arg == "--uniform") {
            const int count = arg == "--edges" ? 1 : 2;
            if (!(err = need(count)).empty()) return err;
            if (o->source != Source::kNone) return "give only one of --edges, --rmat, --uniform";
            if (arg == "--edges") {
                o->source = Source::kEdges;
                o->edges_path = value(1);
            } else {
                o->source = arg == "--rmat" ? Source::kRmat : Source::kUniform;
                // N starts at 1 because the generators require at least one vertex; M may be 0, a
                // graph without edges.
                if (!tools::parse_int_arg(value(1), 1, kMaxId, &o->n)) {
                    return arg + ": N must be an integer from 1 to 2147483647, got '" + value(1) +
                           "'";
                }
                if (!tools::parse_int_arg(value(2), 0, kMaxId, &o->m)) {
                    return arg + ": M must be an integer from 0 to 2147483647, got '" + value(2) +
                           "'";
                }
            }
            // Skips the values only; the loop's own increment then steps past the option. The
            // other branches do the same with ++i.
            i += count;
        } else if (arg == "--seed") {
            // The || stops at the first failure, so err holds that message and the option is not
            // marked as seen when its value is missing.
            if (!(err = need(1)).empty() || !(err = once(&o->seed_given)).empty()) return err;
            if (!tools::parse_uint64_arg(value(1), &o->seed)) {
                return std::string(
                           "--seed must be an integer from 0 to 18446744073709551615, "
                           "got '") +
                       value(1) + "'";
            }
            ++i;
        } else if (arg == "--permute") {
            if (!(err = once(&seen_permute)).empty()) return err;
            o->permute = true;
        } else if (arg == "-k" || arg == "--workers") {
            if (!(err = need(1)).empty() || !(err = once(&seen_workers)).empty()) return err;
            if (!tools::parse_int_arg(value(1), 1, 65536, &o->workers)) {
                return arg + " must be an integer from 1 to 65536, got '" + value(1) + "'";
            }
            ++i;
        } else if (arg == "-o" || arg == "--out") {
            if (!(err = need(1)).empty() || !(err = once(&seen_out)).empty()) return err;
            o->out = value(1);
            if (o->out.empty()) return arg + " needs a directory name";
            ++i;
        } else if (arg == "--block-size") {
            if (!(err = need(1)).empty() || !(err = once(&seen_block)).empty()) return err;
            if (!tools::parse_int_arg(value(1), 1, kMaxId, &o->block_size)) {
                return "--block-size must be an integer from 1 to 2147483647, got '" +
                       std::string(value(1)) + "'";
            }
            ++i;
        } else if (arg == "--partition") {
            if (!(err = need(1)).empty() || !(err = once(&seen_partition)).empty()) return err;
            const std::string p = value(1);
            if (p == "range") {
                o->scheme = tools::PartitionScheme::kRange;
            } else if (p == "hash") {
                o->scheme = tools::PartitionScheme::kHash;
            } else if (p == "mod") {
                o->scheme = tools::PartitionScheme::kModulo;
            } else {
                return "--partition must be 'range', 'hash' or 'mod', got '" + p + "'";
            }
            ++i;
        } else if (!arg.empty() && arg[0] == '-') {
            // A lone "-" ends up here too, since it names standard input only as the value of
            // --edges.
            return "unknown option '" + arg + "'";
        } else {
            return "unexpected argument '" + arg + "'";
        }
    }
    // These checks wait until all arguments are read, so the order of options does not matter:
    // "--seed 5 --edges f --permute" is accepted, and without --permute it is refused.
    if (o->source == Source::kNone) return "no graph given: use --edges, --rmat or --uniform";
    if (o->seed_given && o->source == Source::kEdges && !o->permute) {
        return "--seed applies only to --rmat, --uniform and --permute";
    }
    if (!seen_workers) return "missing -k/--workers";
    if (!seen_out) o->out = default_input_dir();
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    const auto start = std::chrono::steady_clock::now();
    Options o;
    bool help = false;
    const std::string bad = parse_args(argc, argv, &o, &help);
    // Tested before bad because a help request also returns an empty error string and may leave
    // the options incomplete.
    if (help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!bad.empty()) return usage_error(bad);

    // Progress goes to stderr, which keeps stdout for the summary or the help text.
    tools::Progress progress(stderr);
    tools::Graph g;
    if (o.source == Source::kEdges) {
        // Declared inside this branch so that the raw edge arrays, 8 bytes per edge, are gone
        // before the later stages allocate theirs.
        tools::RawEdges raw;
        std::string error;
        if (!tools::read_edge_list(o.edges_path, &raw, &error, &progress)) return fail(error);
        g = tools::index_vertices(std::move(raw));
        // Only edge lists need this test: int32_t has 4294967296 distinct values, more than the
        // limit, while a generated graph has at most N vertices.
        if (g.ids.size() > static_cast<size_t>(kMaxId)) {
            return fail("more than 2147483647 distinct vertices");
        }
    } else {
        const auto n = static_cast<int32_t>(o.n);
        const auto m = static_cast<uint64_t>(o.m);
        g = o.source == Source::kRmat ? tools::generate_rmat(n, m, o.seed, &progress)
                                      : tools::generate_uniform(n, m, o.seed, &progress);
    }
    // Works on either source and reuses the generator's seed, so one seed fixes both the edges and
    // the scattering.
    if (o.permute) tools::permute_vertices(&g, o.seed);
    // Includes the permutation but not the grouping by source, which the summary counts under
    // "partition and write".
    const double build_seconds = seconds_since(start);

    const tools::Csr csr = tools::build_csr(g);
    const tools::Placement placement = tools::place_vertices(
        g.ids, static_cast<int32_t>(o.workers), static_cast<int32_t>(o.block_size), o.scheme);
    // The files are written under temporary names and renamed only once all are complete, so a
    // failure while writing leaves existing part files in place. Stale files are removed last.
    const tools::WriteResult written = tools::write_part_files(o.out, g, csr, placement, &progress);
    if (!written.ok) return fail(written.error);

    const double total_seconds = seconds_since(start);
    const std::string stale =
        written.stale_removed > 0
            ? ", removed " + count_of(written.stale_removed, "stale part file", "stale part files")
            : "";
    // The strings returned by count_of live until the whole call ends, so their c_str() pointers
    // stay valid while printf runs. The two partial times add up to the total: 3.00 s with 1.20 s
    // of building leaves 1.80 s.
    std::printf(
        "make-input: %s, %s, %s, %s -> %s/part_* in %.2f s (%s %.2f s, partition and "
        "write %.2f s)%s\n",
        count_of(g.ids.size(), "vertex", "vertices").c_str(),
        count_of(g.src.size(), "edge", "edges").c_str(),
        count_of(placement.workers, "worker", "workers").c_str(),
        count_of(placement.blocks, "block", "blocks").c_str(), o.out.c_str(), total_seconds,
        o.source == Source::kEdges ? "read" : "generate", build_seconds,
        total_seconds - build_seconds, stale.c_str());
    return 0;
}
