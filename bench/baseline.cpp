// The yardstick of the job's speed targets: PageRank on one thread, pulling over a CSR of
// in-edges (doubles, in-lists sorted by source), with the job's damping, dangling mass and
// stop rule, so each iteration does the work of one updating superstep and nothing more.
// It reads the job's input part files; only the iterations are timed, not the loading.
// Usage: baseline INPUT_DIR [--check OUTPUT_DIR]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct InGraph {
    std::vector<int> ids;          // by vertex, ascending
    std::vector<double> rank;      // the line's factorA * factorB
    std::vector<int> out_degree;   // all out-edges, as the job divides by them all
    std::vector<size_t> in_begin;  // in-edges of v: in_src[in_begin[v] .. in_begin[v+1])
    std::vector<int> in_src;       // ascending within each in-list
};

bool read_file(const std::string& path, std::string* text) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    char buf[1 << 16];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text->append(buf, n);
    std::fclose(f);
    return true;
}

// Lines in the job's input format; edges to ids that no line holds are dropped, as the job
// drops their messages.
InGraph load(const std::string& dir) {
    struct Line {
        int id;
        double rank;
        size_t first, count;  // the line's out-edge targets in `targets`
    };
    std::vector<Line> lines;
    std::vector<int> targets;
    std::string text;
    for (int part = 0; read_file(dir + "/part_" + std::to_string(part), &text); part++) {
        for (char* p = text.data(); *p != '\0';) {
            Line l{static_cast<int>(std::strtol(p, &p, 10)), 0.0, targets.size(), 0};
            std::strtol(p, &p, 10);  // block id
            std::strtol(p, &p, 10);  // worker id
            const double a = std::strtod(p, &p);
            l.rank = a * std::strtod(p, &p);
            std::strtol(p, &p, 10);  // factorN
            for (;; l.count++) {
                while (*p == ' ') p++;
                if (*p == '\n' || *p == '\r' || *p == '\0') break;
                targets.push_back(static_cast<int>(std::strtol(p, &p, 10)));
                std::strtol(p, &p, 10);  // its block id
                std::strtol(p, &p, 10);  // its worker id
            }
            lines.push_back(l);
            while (*p == '\n' || *p == '\r') p++;
        }
        text.clear();
    }
    std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.id < b.id; });
    const size_t n = lines.size();
    InGraph g;
    for (const Line& l : lines) {
        g.ids.push_back(l.id);
        g.rank.push_back(l.rank);
        g.out_degree.push_back(static_cast<int>(l.count));
    }
    const bool dense = n > 0 && g.ids.front() == 0 && g.ids.back() == static_cast<int>(n - 1);
    for (int& t : targets) {  // ids to vertex indices, -1 for none
        if (dense) {
            t = t >= 0 && t < static_cast<int>(n) ? t : -1;
        } else {
            auto it = std::lower_bound(g.ids.begin(), g.ids.end(), t);
            t = it != g.ids.end() && *it == t ? static_cast<int>(it - g.ids.begin()) : -1;
        }
    }
    g.in_begin.assign(n + 1, 0);
    for (int t : targets)
        if (t >= 0) g.in_begin[t + 1]++;
    for (size_t v = 0; v < n; v++) g.in_begin[v + 1] += g.in_begin[v];
    g.in_src.resize(g.in_begin[n]);
    std::vector<size_t> next(g.in_begin.begin(), g.in_begin.end() - 1);
    for (size_t v = 0; v < n; v++)  // sources ascend, so every in-list comes out sorted
        for (size_t e = lines[v].first; e < lines[v].first + lines[v].count; e++)
            if (targets[e] >= 0) g.in_src[next[targets[e]]++] = static_cast<int>(v);
    return g;
}

double milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Ranks of the job's output part files, by vertex index of g; false on a missing vertex.
bool compare(const InGraph& g, const std::string& dir) {
    std::vector<double> job(g.ids.size(), NAN);
    std::string text;
    for (int part = 0; read_file(dir + "/part_" + std::to_string(part), &text); part++) {
        for (char* p = text.data(); *p != '\0';) {
            const int id = static_cast<int>(std::strtol(p, &p, 10));
            const double r = std::strtod(p, &p);
            auto it = std::lower_bound(g.ids.begin(), g.ids.end(), id);
            if (it != g.ids.end() && *it == id) job[it - g.ids.begin()] = r;
            while (*p == '\n') p++;
        }
        text.clear();
    }
    double worst = 0.0;
    for (size_t v = 0; v < job.size(); v++) {
        const double diff = std::fabs(job[v] - g.rank[v]) / std::fabs(g.rank[v]);
        if (!(diff <= worst)) worst = diff;  // a missing rank is NaN and counts as worst
    }
    // "%e" keeps 7 significant digits; sums in another order differ far less than that.
    const bool same = worst <= 1e-6;
    std::printf("check: %zu ranks against %s: largest relative difference %.2e (%s)\n", job.size(),
                dir.c_str(), worst, same ? "same to rounding" : "DIFFERENT");
    return same;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 4 && std::string(argv[2]) == "--check")) {
        std::fprintf(stderr, "usage: baseline INPUT_DIR [--check OUTPUT_DIR]\n");
        return 2;
    }
    InGraph g = load(argv[1]);
    const size_t n = g.ids.size();
    const double nd = static_cast<double>(n);
    std::vector<double>& pr = g.rank;
    double total = 0.0;
    for (double r : pr) total += r;
    for (double& r : pr) r = r / total;
    auto dangling_mass = [&] {
        double d = 0.0;
        for (size_t v = 0; v < n; v++)
            if (g.out_degree[v] == 0) d += pr[v];
        return d;
    };
    double dangling = dangling_mass();
    std::vector<double> contrib(n);
    std::vector<double> times;
    for (bool settled = n == 0; !settled;) {
        const auto start = std::chrono::steady_clock::now();
        // A vertex without out-edges gets inf here, which no in-list reads.
        for (size_t v = 0; v < n; v++) contrib[v] = pr[v] / g.out_degree[v];
        double largest = 0.0;
        for (size_t v = 0; v < n; v++) {
            double sum = 0.0;
            for (size_t e = g.in_begin[v]; e < g.in_begin[v + 1]; e++) sum += contrib[g.in_src[e]];
            const double updated = 0.15 / nd + (dangling / nd + sum) * 0.85;
            largest = std::max(largest, std::fabs(updated - pr[v]));
            pr[v] = updated;
        }
        dangling = dangling_mass();
        settled = !(largest > 0.01 / nd);
        times.push_back(milliseconds(std::chrono::steady_clock::now() - start));
    }
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    std::printf("baseline: %zu vertices, %zu edges, %zu iterations\n", n, g.in_src.size(),
                times.size());
    for (size_t i = 0; i < times.size(); i++)
        std::printf("iteration %zu: %.3f ms\n", i + 1, times[i]);
    if (!times.empty())
        std::printf("median iteration: %.3f ms (min %.3f, max %.3f)\n", sorted[sorted.size() / 2],
                    sorted.front(), sorted.back());
    return argc == 4 && !compare(g, argv[3]) ? 1 : 0;
}
