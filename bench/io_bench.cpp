// Measures the job's two text paths on one worker, without MPI: the output line (formatting
// "%d \t %e\n" by printf and by the job's formatter, and the dump's whole per-line path into
// a BufferedWriter over a local file), and the input (the line reader over a part file, and
// the vertex-line parser on lines shaped like the benchmark graphs': scattered ids below
// 2^20, 16 out-edges on average, R-MAT-skewed). Figures are lines per second, and input
// bytes per second where the input is read.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "apps/pagerank/pr_vertex.h"
#include "apps/pagerank/rank_line.h"
#include "apps/pagerank/vertex_line.h"
#include "apps/pagerank/vertex_line_paths.h"
#include "hdfs/buffered_writer.h"
#include "hdfs/line_reader.h"

namespace {

constexpr int kLines = 1 << 16;

// Ranks as a converged job holds them: around 1/N, spread over a few decades.
std::vector<double> ranks() {
    std::mt19937_64 rng(1);
    std::lognormal_distribution<double> spread(0.0, 1.5);
    std::vector<double> r(kLines);
    for (double& x : r) x = spread(rng) / 1048576.0;
    return r;
}

void BM_RankLinePrintf(benchmark::State& state) {
    const std::vector<double> r = ranks();
    char buf[64];
    for (auto _ : state)
        for (int i = 0; i < kLines; i++) {
            benchmark::DoNotOptimize(std::snprintf(buf, sizeof buf, "%d \t %e\n", i * 37, r[i]));
            benchmark::ClobberMemory();
        }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_RankLinePrintf);

void BM_RankLineToChars(benchmark::State& state) {
    const std::vector<double> r = ranks();
    char buf[64];
    for (auto _ : state)
        for (int i = 0; i < kLines; i++) {
            benchmark::DoNotOptimize(format_rank_line(buf, i * 37, r[i]));
            benchmark::ClobberMemory();
        }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_RankLineToChars);

std::string temp_path(const char* name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/" + name + "." + std::to_string(getpid());
}

// The dump's per-line work as the engine does it: a spill check, the format, the append;
// the file (in the page cache) gets a write per 8 MiB.
void BM_DumpLines(benchmark::State& state) {
    const std::vector<double> r = ranks();
    const std::string path = temp_path("io_bench_dump");
    hdfsFS fs = hdfsConnect(nullptr, 0);
    char line[RANK_LINE_MAX];
    {
        BufferedWriter writer(path.c_str(), fs);
        for (auto _ : state)
            for (int i = 0; i < kLines; i++) {
                writer.spillIfFull();
                const char* end = format_rank_line(line, i * 37, r[i]);
                writer.append(line, static_cast<int>(end - line));
            }
    }
    hdfsDisconnect(fs);
    std::remove(path.c_str());
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_DumpLines);

// Worker 0's lines "id bid 0\t1 1 1 vid bid wid ..." of a 4-worker modulo placement.
std::vector<std::string> vertex_lines() {
    std::mt19937_64 rng(2);
    std::geometric_distribution<int> degree(1.0 / 17);
    std::vector<std::string> lines(kLines);
    char triple[40];
    for (std::string& l : lines) {
        const int id = static_cast<int>(rng() % 1048576);
        std::snprintf(triple, sizeof triple, "%d %d 0\t1 1 1", id, id / 4000);  // worker 0's file
        l = triple;
        for (int e = degree(rng); e > 0; e--) {
            const int t = static_cast<int>(rng() % 1048576);
            std::snprintf(triple, sizeof triple, " %d %d %d", t, t / 4000, t % 4);
            l += triple;
        }
    }
    return lines;
}

using Parser = const char* (*)(char*, size_t, int, int, int, PRVertex*);

// range(0) == 0: the entry, as the loader calls it; 1: the general parser alone, what every
// line that the one-pass path refuses costs.
void BM_ParseVertexLine(benchmark::State& state) {
    const Parser parse = state.range(0) == 1 ? parse_vertex_line_fully : parse_vertex_line;
    const std::vector<std::string> lines = vertex_lines();
    size_t bytes = 0;
    for (const std::string& l : lines) bytes += l.size() + 1;
    std::vector<char> buf(1 << 16);
    for (auto _ : state)
        for (const std::string& l : lines) {
            std::copy(l.c_str(), l.c_str() + l.size() + 1, buf.data());  // parsing cuts it
            PRVertex v;  // a fresh out-edge list per line, as the loader makes
            if (parse(buf.data(), l.size(), 0, 0, 4, &v) != nullptr) state.SkipWithError("bad");
            benchmark::DoNotOptimize(v.value.edges.data());
        }
    state.SetItemsProcessed(state.iterations() * kLines);
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_ParseVertexLine)->Arg(0)->Arg(1);

void BM_LineReader(benchmark::State& state) {
    const std::string path = temp_path("io_bench_lines");
    size_t bytes = 0;
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        for (const std::string& l : vertex_lines()) {
            std::fprintf(f, "%s\n", l.c_str());
            bytes += l.size() + 1;
        }
        std::fclose(f);
    }
    hdfsFS fs = hdfsConnect(nullptr, 0);
    for (auto _ : state) {
        hdfsFile file = hdfsOpenFile(fs, path.c_str(), O_RDONLY, 0, 0, 0);
        auto* reader = new LineReader(fs, file);  // 64 KiB: not on the stack of a thread
        for (reader->nextLine(); !reader->atEnd(); reader->nextLine())
            benchmark::DoNotOptimize(reader->lineText());
        delete reader;
        hdfsCloseFile(fs, file);
    }
    hdfsDisconnect(fs);
    std::remove(path.c_str());
    state.SetItemsProcessed(state.iterations() * kLines);
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_LineReader);

}  // namespace

BENCHMARK_MAIN();
