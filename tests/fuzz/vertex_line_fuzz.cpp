// Fuzz target: the PageRank input line parser on arbitrary bytes. Every input must either
// become a vertex or get an error that is one printable line; and a second, plainer reading
// of the format (split the line into strings, then test each field whole) must agree on
// which lines are vertices and on every value read from them.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "apps/pagerank/vertex_line.h"

namespace {

constexpr int kWorkers = 4;

[[noreturn]] void mismatch(const std::string& what, const std::string& line) {
    std::fprintf(stderr, "vertex line parser disagrees with the model: %s\nline: ", what.c_str());
    for (unsigned char c : line) std::fprintf(stderr, "\\x%02x", c);
    std::fprintf(stderr, "\n");
    std::abort();
}

bool blank(char c) { return c == ' ' || c == '\t'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

// The field's text without the blanks the split may leave around it.
std::string trimmed(const std::string& f) {
    size_t b = 0, e = f.size();
    while (b < e && blank(f[b])) b++;
    while (e > b && blank(f[e - 1])) e--;
    return f.substr(b, e - b);
}

std::optional<int> model_int(const std::string& field) {
    const std::string t = trimmed(field);
    size_t i = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
    if (i == t.size()) return std::nullopt;
    for (size_t j = i; j < t.size(); j++)
        if (!digit(t[j])) return std::nullopt;
    errno = 0;
    const long long v = std::strtoll(t.c_str(), nullptr, 10);
    if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return std::nullopt;
    return static_cast<int>(v);
}

std::optional<double> model_factor(const std::string& field) {
    const std::string t = trimmed(field);
    size_t i = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
    size_t digits = 0, points = 0;
    for (; i < t.size() && (digit(t[i]) || t[i] == '.'); i++) (t[i] == '.' ? points : digits)++;
    if (digits == 0 || points > 1) return std::nullopt;
    if (i < t.size()) {
        if (t[i] != 'e' && t[i] != 'E') return std::nullopt;
        i++;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) i++;
        if (i == t.size()) return std::nullopt;
        for (; i < t.size(); i++)
            if (!digit(t[i])) return std::nullopt;
    }
    const double v = std::strtod(t.c_str(), nullptr);
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

// Fields of a line: 1 and 2 end at a space, 3 at a tab, the rest at a space; separators
// before a field are skipped. False when a tab is missing for field 3 or fewer than six.
bool model_split(const std::string& line, std::vector<std::string>* fields) {
    size_t p = 0;
    auto cut = [&](char sep) -> std::optional<std::string> {
        while (p < line.size() && line[p] == sep) p++;
        if (p == line.size()) return std::nullopt;
        const size_t start = p;
        while (p < line.size() && line[p] != sep) p++;
        std::string f = line.substr(start, p - start);
        if (p < line.size()) p++;
        return f;
    };
    for (int i = 1;; i++) {
        if (i == 3 && line.find('\t', p) == std::string::npos) return false;
        std::optional<std::string> f = cut(i == 3 ? '\t' : ' ');
        if (!f) return i > 6;
        fields->push_back(*f);
    }
}

struct Expected {
    int id, bid, wid;
    double pr;
    std::vector<triplet> edges;
};

std::optional<Expected> model(std::string line, int init_mode, int my_rank) {
    if (line.find('\0') != std::string::npos) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> f;
    if (line.empty() || !model_split(line, &f) || (f.size() - 6) % 3 != 0) return std::nullopt;
    std::optional<int> id = model_int(f[0]), bid = model_int(f[1]), wid = model_int(f[2]),
                       n = model_int(f[5]);
    std::optional<double> a = model_factor(f[3]), b = model_factor(f[4]);
    if (!id || !bid || !wid || !n || !a || !b || *wid != my_rank) return std::nullopt;
    Expected e{*id, *bid, *wid, 0.0, {}};
    switch (init_mode) {
        case 0:
            e.pr = *a * *b;
            break;
        case 1:
            e.pr = static_cast<double>(*n) * *a;
            break;
        case 2:
            e.pr = (static_cast<double>(*n) * *a) * *b;
            break;
        default:
            e.pr = *b;
    }
    if (!std::isfinite(e.pr)) return std::nullopt;  // finite factors whose product overflows
    for (size_t i = 6; i < f.size(); i += 3) {
        std::optional<int> v = model_int(f[i]), vb = model_int(f[i + 1]), vw = model_int(f[i + 2]);
        if (!v || !vb || !vw || *vw < 0 || *vw >= kWorkers) return std::nullopt;
        e.edges.push_back(triplet{*v, *vb, *vw});
    }
    return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int init_mode = data[0] & 3;
    const int my_rank = (data[0] >> 2) & 3;
    const std::string line(reinterpret_cast<const char*>(data) + 1, size - 1);

    std::vector<char> text(line.begin(), line.end());
    text.push_back('\0');  // the line reader's NUL behind the line
    PRVertex v;
    const char* error =
        parse_vertex_line(text.data(), line.size(), init_mode, my_rank, kWorkers, &v);
    const std::optional<Expected> want = model(line, init_mode, my_rank);

    if (error != nullptr) {
        if (*error == '\0') mismatch("an empty error text", line);
        for (const char* c = error; *c != '\0'; c++)
            if (static_cast<unsigned char>(*c) < 0x20 || static_cast<unsigned char>(*c) == 0x7f)
                mismatch(std::string("an error text with a control byte: ") + error, line);
        if (want) mismatch(std::string("refused a good line: ") + error, line);
        return 0;
    }
    if (!want) mismatch("accepted a line outside the format", line);
    if (v.id != want->id || v.bid != want->bid || v.wid != want->wid) mismatch("ids", line);
    if (std::memcmp(&v.value.pr, &want->pr, sizeof(double)) != 0) mismatch("initial rank", line);
    if (v.value.edges.size() != want->edges.size()) mismatch("out-edge count", line);
    for (size_t i = 0; i < want->edges.size(); i++) {
        const triplet& g = v.value.edges[i];
        const triplet& w = want->edges[i];
        if (g.vid != w.vid || g.bid != w.bid || g.wid != w.wid) mismatch("out-edge", line);
    }
    return 0;
}
