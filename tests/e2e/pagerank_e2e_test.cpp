// The program `run` end to end under mpiexec: generated graphs against the sequential
// reference (ranks, supersteps, message totals, counts), one graph on 1 and on 4 workers,
// the exact report of a small job, and a malformed input line ending the whole job.
// The worker count of the reference and new-namespace runs comes from PAGERANK_E2E_WORKERS.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/job_runner.h"
#include "tests/pagerank/reference_pagerank.h"
#include "tests/pagerank/test_graph.h"

namespace {

using e2e::describe;
using e2e::ProgramRun;
using e2e::RankLine;
using e2e::Store;

int workers_from_environment() {
    const char* k = std::getenv("PAGERANK_E2E_WORKERS");
    return k ? std::atoi(k) : 1;
}

struct Report {
    std::map<int, std::string> load_paths;  // worker -> path named in its load line
    int load_lines = 0;
    int blocks = -1, vertices = -1;
    std::vector<int> supersteps;
    std::vector<long long> vmsgs;
};

Report parse_report(const std::string& out) {
    const char* load = R"re(Worker ([0-9]+): "(.*)" loaded)re";
    const char* counts = R"(\* #[{]blocks[}] = ([0-9]+), #[{]vertices[}] = ([0-9]+))";
    const char* step = R"(Superstep ([0-9]+) done\. Time elapsed: [^ ]+ seconds)";
    const char* vmsgs = R"(#vmsgs: ([0-9]+))";
    Report r;
    std::vector<std::string> m;
    for (const std::string& line : e2e::split_lines(out)) {
        if (e2e::full_match(line, load, &m)) {
            r.load_lines++;
            r.load_paths[std::stoi(m[1])] = m[2];
        } else if (e2e::full_match(line, counts, &m)) {
            r.blocks = std::stoi(m[1]);
            r.vertices = std::stoi(m[2]);
        } else if (e2e::full_match(line, step, &m)) {
            r.supersteps.push_back(std::stoi(m[1]));
        } else if (e2e::full_match(line, vmsgs, &m)) {
            r.vmsgs.push_back(std::stoll(m[1]));
        }
    }
    return r;
}

// Reads every worker's output part file; each must list the worker's vertices in load
// order. Returns the rank texts by id.
std::map<int, std::string> read_ranks(const Store& store, const prtest::PartitionedGraph& g) {
    std::map<int, std::string> ranks;
    const std::map<std::string, std::string> files = store.output_files();
    for (int w = 0; w < g.workers(); w++) {
        const std::string name = "part_" + std::to_string(w);
        auto file = files.find(name);
        if (file == files.end()) {
            ADD_FAILURE() << "no output file " << name;
            continue;
        }
        std::vector<RankLine> lines;
        std::string why;
        if (!e2e::parse_output(file->second, lines, why)) {
            ADD_FAILURE() << name << ": " << why;
            continue;
        }
        const std::vector<prtest::PartVertex>& part = g.parts[w];
        EXPECT_EQ(lines.size(), part.size()) << name;
        for (size_t i = 0; i < lines.size() && i < part.size(); i++) {
            EXPECT_EQ(lines[i].id, part[i].id) << name << " line " << i + 1;
            ranks[lines[i].id] = lines[i].rank;
        }
    }
    return ranks;
}

// Every printed rank is the rank of a value within 1e-12 of the reference's.
void expect_ranks_match(const std::map<int, std::string>& ranks, const prtest::ReferenceRun& ref) {
    int wrong = 0;
    double sum = 0.0;
    for (const auto& [id, text] : ranks) {
        sum += std::strtod(text.c_str(), nullptr);
        if (!e2e::rank_text_matches(text, ref.rank.at(id), 1e-12) && wrong++ < 5)
            ADD_FAILURE() << "vertex " << id << ": printed " << text << ", reference "
                          << ref.rank.at(id);
    }
    EXPECT_EQ(wrong, 0) << "ranks off the reference";
    // Each printed rank is rounded to 7 significant digits.
    EXPECT_NEAR(sum, ref.rank_sum, 1e-6);
}

struct GraphCase {
    const char* what;
    prtest::GraphShape shape;
};

TEST(Reference, GeneratedGraphsMatch) {
    const int k = workers_from_environment();
    prtest::GraphShape dense = prtest::shape(2500, true, 0.0, 32);
    dense.max_out_degree = 12;
    const GraphCase cases[] = {
        {"uniform, dangling vertices, duplicate edges, self-loops",
         prtest::shape(1500, false, 0.0, 31)},
        {"skewed towards hubs", dense},
        {"edges to ids nobody holds", prtest::shape(800, false, 0.03, 33)},
    };
    for (const GraphCase& c : cases) {
        SCOPED_TRACE(c.what);
        const prtest::PartitionedGraph g =
            prtest::partition(prtest::make_graph(c.shape), k, c.shape.seed + 1);
        const prtest::ReferenceRun ref = prtest::reference_pagerank(g);
        ASSERT_GT(ref.stop_margin, 1e-9) << "the stopping step is fragile: pick another seed";

        Store store;
        store.write_input(g);
        const ProgramRun run = store.run(k);
        ASSERT_EQ(run.status, 0) << describe(run);
        ASSERT_FALSE(run.timed_out);

        const Report report = parse_report(run.out);
        EXPECT_EQ(report.load_lines, k);
        for (int w = 0; w < k; w++)
            EXPECT_EQ(report.load_paths.count(w) ? report.load_paths.at(w) : "",
                      "/pagerank/input/part_" + std::to_string(w));
        EXPECT_EQ(report.blocks, g.block_count());
        EXPECT_EQ(report.vertices, g.vertex_count());
        std::vector<int> steps;
        for (int s = 1; s <= ref.halting_step; s++) steps.push_back(s);
        EXPECT_EQ(report.supersteps, steps);
        EXPECT_EQ(report.vmsgs, ref.vmsgs) << "#vmsgs per superstep, after combining";

        const std::map<int, std::string> ranks = read_ranks(store, g);
        EXPECT_EQ(static_cast<int>(ranks.size()), g.vertex_count());
        expect_ranks_match(ranks, ref);
        if (g.every_target_exists)
            EXPECT_NEAR(ref.rank_sum, 1.0, 1e-12);
        else
            EXPECT_LT(ref.rank_sum, 1.0 - 1e-3) << "the lost shares should show";
    }
}

TEST(Partitioning, OneAndFourWorkersGiveTheSameRanks) {
    const prtest::Graph graph = prtest::make_graph(prtest::shape(2000, true, 0.0, 41));
    const prtest::PartitionedGraph one = prtest::partition(graph, 1, 42);
    const prtest::PartitionedGraph four = prtest::partition(graph, 4, 43);
    const prtest::ReferenceRun ref = prtest::reference_pagerank(one);
    ASSERT_GT(ref.stop_margin, 1e-9);

    std::map<int, std::string> ranks[2];
    std::vector<int> steps[2];
    const prtest::PartitionedGraph* graphs[2] = {&one, &four};
    for (int i = 0; i < 2; i++) {
        Store store;
        store.write_input(*graphs[i]);
        const ProgramRun run = store.run(graphs[i]->workers());
        ASSERT_EQ(run.status, 0) << describe(run);
        ranks[i] = read_ranks(store, *graphs[i]);
        steps[i] = parse_report(run.out).supersteps;
    }
    EXPECT_EQ(steps[0], steps[1]);
    ASSERT_EQ(ranks[0].size(), ranks[1].size());
    int differing = 0;
    for (const auto& [id, text] : ranks[0]) {
        const std::string& other = ranks[1][id];
        // The printed texts may differ only where the value sits on a rounding boundary.
        if (text != other && !(e2e::rank_text_matches(text, ref.rank.at(id), 1e-12) &&
                               e2e::rank_text_matches(other, ref.rank.at(id), 1e-12)))
            if (differing++ < 5)
                ADD_FAILURE() << "vertex " << id << ": " << text << " on 1 worker, " << other
                              << " on 4";
    }
    EXPECT_EQ(differing, 0);
}

// Four vertices, each pointing at all four (itself included), on workers 0, 0, 1 and 2;
// worker 3 has an empty part file. The ranks stay 1/4, so the job settles in superstep 3
// and halts in 4. Combining folds the two shares that worker 0 sends to each target:
// 12 messages per update instead of 16.
TEST(Report, ExactStdoutOfASmallJob) {
    prtest::PartitionedGraph g;
    g.parts.resize(4);
    const int wid[] = {0, 0, 1, 2};
    for (int i = 0; i < 4; i++) {
        prtest::PartVertex v{10 + i, 20 + i, wid[i], 0.5, 2.0, 1, {}};
        for (int j = 0; j < 4; j++) v.edges.push_back({10 + j, 20 + j, wid[j]});
        g.parts[wid[i]].push_back(v);
    }
    Store store;
    store.write_input(g, false);
    const ProgramRun run = store.run(4);
    ASSERT_EQ(run.status, 0) << describe(run);
    EXPECT_EQ(run.err, "");

    // Only the master's own lines keep their order in mpiexec's merged output: it forwards
    // each process's stream on its own, so another worker's load line, though flushed
    // before the load barrier, may show up anywhere. Those are checked as a set.
    std::vector<std::string> lines;
    std::multiset<std::string> other_loads;
    const char* other_load = "Worker [1-9][0-9]*: .*";
    for (const std::string& line : e2e::split_lines(run.out)) {
        if (e2e::full_match(line, other_load))
            other_loads.insert(line);
        else
            lines.push_back(line);
    }
    const std::multiset<std::string> expected_loads = {
        R"(Worker 1: "/pagerank/input/part_1" loaded)",
        R"(Worker 2: "/pagerank/input/part_2" loaded)",
        R"(Worker 3: "/pagerank/input/part_3" loaded)"};
    EXPECT_EQ(other_loads, expected_loads);

    const std::string fixed = R"( : [0-9]+\.[0-9]{6} seconds)";                // "%s : %f seconds"
    const std::string general = R"([0-9]+(\.[0-9]+)?(e[-+][0-9]+)? seconds)";  // ostream's default
    const std::vector<std::string> expected = {
        R"re(Worker 0: "/pagerank/input/part_0" loaded)re",
        "Load Time" + fixed,
        R"(\* #[{]blocks[}] = 4, #[{]vertices[}] = 4)",
        "Superstep 1 done\\. Time elapsed: " + general,
        "#vmsgs: 0",
        "Superstep 2 done\\. Time elapsed: " + general,
        "#vmsgs: 12",
        "Superstep 3 done\\. Time elapsed: " + general,
        "#vmsgs: 12",
        "Superstep 4 done\\. Time elapsed: " + general,
        "#vmsgs: 0",
        "Communication Time" + fixed,
        "- Serialization Time" + fixed,
        "- Transfer Time" + fixed,
        "Total Computational Time" + fixed,
        "Dump Time" + fixed,
    };
    ASSERT_EQ(lines.size(), expected.size()) << run.out;
    for (size_t i = 0; i < expected.size(); i++)
        EXPECT_TRUE(e2e::full_match(lines[i], expected[i]))
            << "master's line " << i + 1 << ": \"" << lines[i] << "\", expected /" << expected[i]
            << "/";

    const std::map<std::string, std::string> files = store.output_files();
    const std::map<std::string, std::string> expected_files = {
        {"part_0", "10 \t 2.500000e-01\n11 \t 2.500000e-01\n"},
        {"part_1", "12 \t 2.500000e-01\n"},
        {"part_2", "13 \t 2.500000e-01\n"},
        {"part_3", ""},
    };
    EXPECT_EQ(files, expected_files);
}

#ifdef MAKE_INPUT_PROGRAM
// Reads part files back into a graph, to learn how make-input placed the vertices.
prtest::PartitionedGraph read_parts(const std::string& dir, int workers) {
    prtest::PartitionedGraph g;
    g.parts.resize(workers);
    for (int w = 0; w < workers; w++) {
        std::ifstream in(dir + "/part_" + std::to_string(w));
        for (std::string line; std::getline(in, line);) {
            std::istringstream fields(line);
            prtest::PartVertex v{};
            fields >> v.id >> v.bid >> v.wid >> v.factor_a >> v.factor_b >> v.factor_n;
            for (prtest::OutEdge e; fields >> e.vid >> e.bid >> e.wid;) v.edges.push_back(e);
            g.parts[w].push_back(v);
        }
    }
    return g;
}

// A second way in: the same kind of graph as an edge list, turned into part files by the
// project's make-input, then run and checked against the reference on what it wrote.
TEST(MakeInput, EdgeListJobMatchesTheReference) {
    const int k = workers_from_environment();
    prtest::GraphShape s = prtest::shape(1200, true, 0.0, 61);
    const prtest::Graph graph = prtest::make_graph(s);
    std::multiset<std::pair<int, int>> edges;
    std::set<int> ids;
    std::string list = "# src dst\n";
    for (int i = 0; i < graph.vertex_count(); i++)
        for (int t : graph.out[i]) {
            edges.insert({graph.ids[i], graph.ids[t]});
            ids.insert(graph.ids[i]);
            ids.insert(graph.ids[t]);
            list += std::to_string(graph.ids[i]) + " " + std::to_string(graph.ids[t]) + "\n";
        }

    Store store;
    const std::string edge_file = store.root() + "/../edges.txt";
    std::ofstream(edge_file) << list;
    const std::string input_dir = store.root() + "/pagerank/input";
    const ProgramRun made =
        e2e::run_command({MAKE_INPUT_PROGRAM, "--edges", edge_file, "-k", std::to_string(k), "-o",
                          input_dir, "--block-size", "7", "--partition", "hash"});
    ASSERT_EQ(made.status, 0) << describe(made);

    const prtest::PartitionedGraph g = read_parts(input_dir, k);
    // The part files hold the edge list's graph: every id once, every edge as listed.
    std::set<int> listed;
    std::multiset<std::pair<int, int>> written;
    for (const auto& part : g.parts)
        for (const prtest::PartVertex& v : part) {
            EXPECT_TRUE(listed.insert(v.id).second) << "vertex " << v.id << " written twice";
            for (const prtest::OutEdge& e : v.edges) written.insert({v.id, e.vid});
        }
    EXPECT_EQ(listed, ids);
    EXPECT_EQ(written, edges);

    const prtest::ReferenceRun ref = prtest::reference_pagerank(g);
    ASSERT_GT(ref.stop_margin, 1e-9);
    const ProgramRun run = store.run(k);
    ASSERT_EQ(run.status, 0) << describe(run);
    EXPECT_EQ(parse_report(run.out).vmsgs, ref.vmsgs);
    const std::map<int, std::string> ranks = read_ranks(store, g);
    expect_ranks_match(ranks, ref);
    EXPECT_NEAR(ref.rank_sum, 1.0, 1e-12);

    // The ranking a user reads: the highest printed ranks first, equal ones by id.
    std::vector<std::pair<double, int>> order;
    for (const auto& [id, text] : ranks) order.push_back({-std::strtod(text.c_str(), nullptr), id});
    std::sort(order.begin(), order.end());
    std::string top;
    for (size_t i = 0; i < 5 && i < order.size(); i++)
        top += std::to_string(order[i].second) + " " + ranks.at(order[i].second) + "\n";
    const ProgramRun gathered =
        e2e::run_command({GATHER_RANKS_PROGRAM, "--top", "5", store.root() + "/pagerank/output"});
    ASSERT_EQ(gathered.status, 0) << describe(gathered);
    EXPECT_EQ(gathered.out, top);
}
#endif

// A first run with HDFS_LOCAL_ROOT naming a directory that does not exist yet: the
// namespace is created empty, which is said once, by the process that made it, before the
// job refuses the missing input directory.
TEST(NewNamespace, IsAnnouncedBeforeTheJobRefusesTheMissingInput) {
    const int workers = workers_from_environment();
    Store store;
    std::filesystem::remove_all(store.root());
    const ProgramRun run = store.run(workers);
    EXPECT_NE(run.status, 0) << describe(run);
    EXPECT_FALSE(run.timed_out) << "the other workers were left waiting";
    const std::string made = std::filesystem::canonical(store.root()).string();
    const std::string announced = "HDFS stand-in: namespace directory " + made +
                                  " did not exist; created it, empty (named by "
                                  "HDFS_LOCAL_ROOT)\n";
    const size_t at = run.err.find(announced);
    if (workers == 1) {
        // The master alone: it makes the directory, then its check refuses. (A sanitizer
        // build may add its report of what MPI left allocated.)
        const std::string said = announced + "Input path \"/pagerank/input\" does not exist!\n";
        EXPECT_EQ(run.err.substr(0, said.size()), said) << run.err;
    } else {
        // The first failing worker may take the others down before they speak, so only
        // "never twice" holds for sure.
        if (at != std::string::npos) {
            EXPECT_EQ(run.err.find(announced, at + 1), std::string::npos) << run.err;
        }
    }
    EXPECT_TRUE(store.output_files().empty());
}

struct BadInput {
    const char* what;
    std::string line;     // replaces line 3 of worker 2's part file
    std::string message;  // what the job says is wrong
};

TEST(MalformedInput, LineOnWorkerTwoOfFourEndsTheJob) {
    const prtest::PartitionedGraph g =
        prtest::partition(prtest::make_graph(prtest::shape(200, false, 0.0, 51)), 4, 52);
    const BadInput cases[] = {
        {"out-edges cut short", "1 0 2\t1 1 1 5 0", "out-edge fields are not a multiple of three"},
        {"edge to worker 4 of 4", "1 0 2\t1 1 1 5 0 4",
         "names worker 4; workers run from 0 to 3, so the part files were probably made for "
         "more workers"},
        {"letters in an id", "x500 0 2\t1 1 1", "field 1 (id) \"x500\" is not an integer"},
        {"a NUL byte", std::string("1 0 2\t1 1\0 1", 12), "field 5 (factorB) holds a NUL byte"},
        {"a vertex of worker 1", "1 0 1\t1 1 1",
         "vertex 1 belongs to worker 1, but this part file is worker 2's"},
        {"factors whose product overflows", "1 0 2\t1e200 -1e200 1",
         "the initial rank factorA * factorB = 1e+200 * -1e+200 is not a finite number"},
    };
    for (const BadInput& c : cases) {
        SCOPED_TRACE(c.what);
        Store store;
        for (int w = 0; w < 4; w++) {
            std::string text = prtest::part_text(g, w, false);
            if (w == 2) {
                std::vector<std::string> lines = e2e::split_lines(text);
                ASSERT_GE(lines.size(), 4u);
                lines[2] = c.line;
                text.clear();
                for (const std::string& l : lines) text += l + "\n";
            }
            store.write_input_part(w, text);
        }
        const ProgramRun run = store.run(4);
        EXPECT_NE(run.status, 0) << describe(run);
        EXPECT_FALSE(run.timed_out) << "the other workers were left waiting";
        const std::string prefix = "Malformed input in /pagerank/input/part_2, line 3: ";
        const size_t at = run.err.find(prefix);
        ASSERT_NE(at, std::string::npos) << describe(run);
        const std::string line = run.err.substr(at, run.err.find('\n', at) - at);
        EXPECT_NE(line.find(c.message), std::string::npos) << line;
        EXPECT_EQ(run.err.find("Malformed input", at + 1), std::string::npos)
            << "one line only: " << run.err;
        for (const auto& [name, text] : store.output_files())
            ADD_FAILURE() << "output file " << name << " written: \"" << text << "\"";
    }
}

// Part files made for one worker count, started with another: the master refuses before
// it deletes or creates anything, with one line (or a worker's, which says the same), and
// the other workers write nothing.
TEST(MalformedInput, PartFilesForAnotherWorkerCountEndTheJob) {
    const prtest::Graph graph = prtest::make_graph(prtest::shape(300, false, 0.0, 57));
    const struct { int made, started; } cases[] = {{4, 2}, {3, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.made) + " part files, " + std::to_string(c.started) +
                     " workers");
        Store store;
        store.write_input(prtest::partition(graph, c.made, 58));
        std::filesystem::create_directories(store.root() + "/pagerank/output");
        std::ofstream(store.root() + "/pagerank/output/part_0") << "an earlier result\n";
        const ProgramRun run = store.run(c.started);
        EXPECT_NE(run.status, 0) << describe(run);
        EXPECT_FALSE(run.timed_out);
        const std::string line = "The input /pagerank/input holds part files for " +
                                 std::to_string(c.made) + " workers, but " +
                                 std::to_string(c.started) + " were started\n";
        // With more part files than workers, a worker may meet an edge to a worker it does
        // not know before the master's check has spoken, and end the job first: its line
        // then says what the master would have.
        bool said = run.err.find(line) != std::string::npos;
        if (c.made > c.started)
            for (const std::string& l : e2e::split_lines(run.err))
                said = said || e2e::full_match(l,
                                               "Malformed input in /pagerank/input/part_[0-9]+, "
                                               "line [0-9]+: out-edge to vertex -?[0-9]+ names "
                                               "worker [0-9]+; workers run from 0 to [0-9]+, so "
                                               "the part files were probably made for more "
                                               "workers");
        EXPECT_TRUE(said) << describe(run);
        // A worker without a part file waits for the master's line instead of its own.
        EXPECT_EQ(run.err.find("Failed to open"), std::string::npos) << describe(run);
        EXPECT_EQ(run.out.find("Load Time"), std::string::npos) << run.out;
        const std::map<std::string, std::string> expected = {{"part_0", "an earlier result\n"}};
        EXPECT_EQ(store.output_files(), expected) << "the earlier output was replaced";
    }
}

// A directory of the job that is a symlink to a directory outside the namespace: the job
// finds no input there, and nothing outside is deleted or written.
TEST(MalformedInput, SymlinkedJobDirectoryLeadsNowhere) {
    const prtest::PartitionedGraph g =
        prtest::partition(prtest::make_graph(prtest::shape(100, false, 0.0, 59)), 2, 60);
    Store store;
    store.write_input(g);
    namespace fs = std::filesystem;
    const std::string outside = store.root() + "/../outside";
    fs::rename(store.root() + "/pagerank", outside);
    fs::create_directories(outside + "/output");
    std::ofstream(outside + "/output/part_0") << "an earlier result\n";
    fs::create_directories(outside + "/important");
    std::ofstream(outside + "/important/thesis.txt") << "years of work\n";
    fs::create_directory_symlink(outside, store.root() + "/pagerank");
    const auto listing = [&] {
        std::map<std::string, std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(outside))
            files[e.path().string()] =
                e.is_regular_file() ? e2e::read_file(e.path().string()) : "<dir>";
        return files;
    };
    const auto before = listing();

    const ProgramRun run = store.run(2);
    EXPECT_NE(run.status, 0) << describe(run);
    EXPECT_FALSE(run.timed_out);
    EXPECT_NE(run.err.find("Input path \"/pagerank/input\" does not exist!\n"), std::string::npos)
        << describe(run);
    EXPECT_EQ(listing(), before);
    EXPECT_EQ(before.at(outside + "/important/thesis.txt"), "years of work\n");
}

// Initial ranks whose sum cannot be normalised to 1: the job ends before superstep 2
// divides by the sum, with the master's one line, also when the master holds no vertex.
TEST(MalformedInput, InitialRanksThatCannotBeNormalisedEndTheJob) {
    struct SumCase {
        const char* what;
        const char* factors;  // factorA factorB factorN of every vertex
        const char* sum;
    };
    const SumCase cases[] = {
        {"every rank 0", "0 0 0", "0"},
        {"ranks that overflow", "1e308 1 1", "inf"},
        {"a negative sum", "-1 1 1", "-6"},
    };
    for (const SumCase& c : cases) {
        SCOPED_TRACE(c.what);
        Store store;
        store.write_input_part(0, "");
        for (int w = 1; w < 4; w++) {
            std::string text;
            for (int i = 0; i < 2; i++) {
                const std::string id = std::to_string(10 * w + i);
                text += id + " " + std::to_string(w) + " " + std::to_string(w) + "\t" + c.factors +
                        " " + id + " " + std::to_string(w) + " " + std::to_string(w) + "\n";
            }
            store.write_input_part(w, text);
        }
        const ProgramRun run = store.run(4);
        EXPECT_NE(run.status, 0) << describe(run);
        EXPECT_FALSE(run.timed_out);
        const std::string line = std::string("The initial ranks sum to ") + c.sum +
                                 ", which cannot be normalised: the sum must be finite and "
                                 "greater than 0\n";
        const size_t at = run.err.find(line);
        EXPECT_NE(at, std::string::npos) << describe(run);
        EXPECT_EQ(run.err.find("The initial ranks", at + 1), std::string::npos) << "one line only";
        EXPECT_EQ(run.out.find("Superstep 2"), std::string::npos) << run.out;
        for (const auto& [name, text] : store.output_files())
            ADD_FAILURE() << "output file " << name << " written: \"" << text << "\"";
    }
}

// Initial ranks of both signs whose sum is finite and above 0 but nearly cancels: the
// normalised ranks, or the shares of the first update, leave the range of a double. The job
// ends with the master's line naming where, instead of writing inf or NaN ranks with exit
// status 0 or running without end. All vertices are worker 2's, so its file order is the
// order of the sum.
TEST(MalformedInput, RanksThatStopBeingNumbersEndTheJob) {
    struct RankCase {
        const char* what;
        const char* part;  // worker 2's part file
        const char* line;
        const char* last_step;  // the last superstep the master reports
    };
    const RankCase cases[] = {
        {"a sum that nearly cancels",
         "0 0 2\t1 1 1 1 0 2\n1 0 2\t-1 1 1 0 0 2\n2 0 2\t1e-320 1 1 2 0 2\n",
         "The initial ranks sum to 9.99989e-321, and divided by that sum they leave the range of a "
         "double: initial ranks of both signs cancel nearly to 0\n",
         "Superstep 1 "},
        // Two shares of 1e308 reach vertex 5 and two of -1e308 vertex 6.
        {"shares that overflow in the first update",
         "0 0 2\t1e308 1 1 5 0 2\n1 0 2\t-1e308 1 1 6 0 2\n2 0 2\t1e308 1 1 5 0 2\n"
         "3 0 2\t-1e308 1 1 6 0 2\n4 0 2\t1 1 1\n5 0 2\t1 0 1 5 0 2\n6 0 2\t1 0 1 6 0 2\n",
         "The ranks leave the range of a double after superstep 3: initial ranks of both signs, "
         "normalised, grow beyond it\n",
         "Superstep 2 "},
    };
    for (const RankCase& c : cases) {
        SCOPED_TRACE(c.what);
        Store store;
        for (int w = 0; w < 4; w++) store.write_input_part(w, w == 2 ? c.part : "");
        const ProgramRun run = store.run(4);
        EXPECT_NE(run.status, 0) << describe(run);
        EXPECT_FALSE(run.timed_out) << "the job ran on and on";
        const size_t at = run.err.find(c.line);
        EXPECT_NE(at, std::string::npos) << describe(run);
        EXPECT_EQ(run.err.find(c.line, at + 1), std::string::npos) << "one line only";
        const size_t last = run.out.rfind("Superstep ");
        ASSERT_NE(last, std::string::npos) << run.out;
        EXPECT_EQ(run.out.substr(last, std::string(c.last_step).size()), c.last_step) << run.out;
        for (const auto& [name, text] : store.output_files())
            ADD_FAILURE() << "output file " << name << " written: \"" << text << "\"";
    }
}

// Input part files without a single line: nothing to rank, so no empty result with exit
// status 0, but the master's one line; also on one worker.
TEST(MalformedInput, InputWithoutVerticesEndsTheJob) {
    for (int workers : {1, 4}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        Store store;
        for (int w = 0; w < workers; w++) store.write_input_part(w, "");
        const ProgramRun run = store.run(workers);
        EXPECT_NE(run.status, 0) << describe(run);
        EXPECT_FALSE(run.timed_out);
        // The first line, and the only one of the job's own (a sanitizer's report of the
        // MPI library's memory may follow it at exit).
        const std::string line = "The input /pagerank/input holds no vertices\n";
        EXPECT_EQ(run.err.substr(0, line.size()), line) << describe(run);
        EXPECT_EQ(run.err.find(line, 1), std::string::npos) << describe(run);
        EXPECT_EQ(run.out.find("Superstep"), std::string::npos) << run.out;
        for (const auto& [name, text] : store.output_files())
            ADD_FAILURE() << "output file " << name << " written: \"" << text << "\"";
    }
}

// A part file that lists one vertex twice: delivery would reach only one copy.
TEST(MalformedInput, VertexListedTwiceInOnePartFileEndsTheJob) {
    const prtest::PartitionedGraph g =
        prtest::partition(prtest::make_graph(prtest::shape(200, false, 0.0, 55)), 4, 56);
    Store store;
    for (int w = 0; w < 4; w++) {
        std::string text = prtest::part_text(g, w, false);
        if (w == 1) text += e2e::split_lines(text).at(1) + "\n";
        store.write_input_part(w, text);
    }
    const ProgramRun run = store.run(4);
    EXPECT_NE(run.status, 0) << describe(run);
    EXPECT_FALSE(run.timed_out);
    const std::string line = "Malformed input in /pagerank/input/part_1, line " +
                             std::to_string(g.parts[1].size() + 1) + ": vertex " +
                             std::to_string(g.parts[1][1].id) + " is listed twice, first on line 2";
    EXPECT_NE(run.err.find(line + "\n"), std::string::npos) << describe(run);
    for (const auto& [name, text] : store.output_files())
        ADD_FAILURE() << "output file " << name << " written: \"" << text << "\"";
}

// Part files that sit under another worker's name: every vertex line names the worker
// whose file should hold it, so both workers refuse their file.
TEST(MalformedInput, SwappedPartFilesEndTheJob) {
    const prtest::PartitionedGraph g =
        prtest::partition(prtest::make_graph(prtest::shape(200, false, 0.0, 53)), 4, 54);
    Store store;
    for (int w = 0; w < 4; w++)
        store.write_input_part(w == 1 ? 2 : w == 2 ? 1 : w, prtest::part_text(g, w, false));
    const ProgramRun run = store.run(4);
    EXPECT_NE(run.status, 0) << describe(run);
    EXPECT_FALSE(run.timed_out);
    std::vector<std::string> groups;
    bool named = false;
    for (const std::string& line : e2e::split_lines(run.err))
        named = named || e2e::full_match(line,
                                         "Malformed input in /pagerank/input/part_([12]), line 1: "
                                         "vertex -?[0-9]+ belongs to worker ([12]), but this part "
                                         "file is worker ([12])'s",
                                         &groups);
    ASSERT_TRUE(named) << describe(run);
    EXPECT_EQ(groups[1], groups[3]);
    EXPECT_NE(groups[1], groups[2]);
    for (const auto& [name, text] : store.output_files())
        ADD_FAILURE() << "output file " << name << " written: \"" << text << "\"";
}

// The program takes no arguments: any argument gets the usage text, once, and status 2,
// and no job starts, so nothing in the namespace changes.
TEST(Usage, AnyArgumentPrintsTheUsageAndTouchesNothing) {
    const prtest::PartitionedGraph g =
        prtest::partition(prtest::make_graph(prtest::shape(50, false, 0.0, 61)), 2, 62);
    const std::vector<std::vector<std::string>> argument_lists = {
        {"--help"}, {"-h"}, {"/pagerank/input"}, {"one", "two"}};
    for (const std::vector<std::string>& args : argument_lists) {
        SCOPED_TRACE(args[0]);
        Store store;
        store.write_input(g);
        std::filesystem::create_directories(store.root() + "/pagerank/output");
        std::ofstream(store.root() + "/pagerank/output/part_0") << "an earlier result\n";
        const ProgramRun run = store.run(2, args);
        EXPECT_EQ(run.status, 2) << describe(run);
        size_t usages = 0;
        for (size_t at = run.err.find("usage: mpiexec -n K "); at != std::string::npos;
             at = run.err.find("usage: mpiexec -n K ", at + 1))
            usages++;
        EXPECT_EQ(usages, 1u) << describe(run);
        EXPECT_EQ(run.out, "");
        const std::map<std::string, std::string> expected = {{"part_0", "an earlier result\n"}};
        EXPECT_EQ(store.output_files(), expected);
    }
    // Outside mpiexec too, and not even the namespace directory is made.
    const std::string root = std::filesystem::temp_directory_path() / "pagerank_usage_no_root";
    std::filesystem::remove_all(root);
    setenv("HDFS_LOCAL_ROOT", root.c_str(), 1);
    const ProgramRun run = e2e::run_command({PAGERANK_PROGRAM, "--help"});
    unsetenv("HDFS_LOCAL_ROOT");
    EXPECT_EQ(run.status, 2) << describe(run);
    EXPECT_NE(run.err.find("usage: mpiexec -n K "), std::string::npos) << describe(run);
    EXPECT_FALSE(std::filesystem::exists(root));
}

}  // namespace
