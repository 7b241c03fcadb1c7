// Fuzz target: the stand-in's path resolution, symlinks included. Each input builds a small
// fresh tree: a namespace root, beside it an "outside" holding MARKER files, and up to three
// symlinks inside the root whose targets the input picks (into the root, out of it, chains,
// loops, dangling). Then one call of the stand-in (open for reading or writing, exists,
// create, list, delete) runs on a path the input spells, resolved by openat2 or by the
// stand-in's fallback walk. Nothing outside the root may be read, listed, found, created,
// changed or removed.
//
// Safety of the fuzzer itself: every link target and every path stays inside a private
// temporary tree several levels deep, so even a resolution that escaped the root by a few
// levels would only touch the fuzzer's own directories.
#include <fcntl.h>
#include <hdfs.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "hdfs_faults.h"
#include "local_fs.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::string g_path;  // the input's path, for the report

[[noreturn]] void escaped(const std::string& what) {
    std::fprintf(stderr, "a path reached outside the namespace root: %s\npath: %s\n", what.c_str(),
                 g_path.c_str());
    std::abort();
}

// base/w1/w2/w3 holds root/ and outside/: three levels of slack above the tree.
const std::string& base() {
    static const std::string& b = *new std::string(testsupport::process_temp_dir() + "/w1/w2/w3");
    return b;
}
std::string root() { return base() + "/root"; }

void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Everything under base/ except root/'s subtree, by lstat: kind, size and content.
std::map<std::string, std::string> snapshot_outside() {
    std::map<std::string, std::string> seen;
    const std::string top = testsupport::process_temp_dir();
    std::vector<std::string> todo{top};
    while (!todo.empty()) {
        const std::string dir = todo.back();
        todo.pop_back();
        std::error_code ec;
        for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
            const std::string p = e.path().string();
            if (p == root()) continue;
            struct stat st;
            if (lstat(p.c_str(), &st) != 0) continue;
            std::string what;
            if (S_ISDIR(st.st_mode)) {
                what = "dir";
                todo.push_back(p);
            } else if (S_ISLNK(st.st_mode)) {
                what = "link";
            } else {
                std::ifstream in(p, std::ios::binary);
                what = "file:" + std::string(std::istreambuf_iterator<char>(in), {});
            }
            seen[p] = what;
        }
    }
    return seen;
}

bool inside_root(const std::string& real) {
    char r[PATH_MAX];
    if (realpath(root().c_str(), r) == nullptr) return false;
    const std::string rs(r);
    return real == rs || real.rfind(rs + "/", 0) == 0;
}

// The path with "." and ".." applied to its names, as HDFS reads it ("/" for the root).
std::string lexical(const std::string& path) {
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string name = path.substr(start, end - start);
        if (name == "..") {
            if (!names.empty()) names.pop_back();
        } else if (!name.empty() && name != ".") {
            names.push_back(name);
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string& n : names) out += "/" + n;
    return out.empty() ? "/" : out;
}

// The file an open handle reads or writes must lie inside the root.
void check_open_file(hdfsFile f, const char* what) {
    char real[PATH_MAX];
    const std::string proc = "/proc/self/fd/" + std::to_string(f->fd);
    const ssize_t n = readlink(proc.c_str(), real, sizeof real - 1);
    if (n > 0 && !inside_root(std::string(real, n))) escaped(what);
}

// Link targets that stay inside the private tree from wherever the links sit (root/ and
// root/a/): absolute ones below base/, and relative ones that climb at most two levels.
std::string link_target(uint8_t pick) {
    const std::string b = base();
    const std::string targets[] = {
        b + "/outside",
        b + "/outside/d",
        b + "/outside/MARKER_file",
        b + "/root",
        b + "/root/a",
        b + "/root/a/f",
        b + "/root/l0",
        b + "/nowhere",
        b,
        "..",
        ".",
        "a",
        "f",
        "l0",
        "l1",
        "../outside",
        "../outside/d",
        "../..",
        "../../outside",
        "a/../..",
    };
    return targets[pick % (sizeof targets / sizeof targets[0])];
}
const char* const kLinkPlaces[] = {"/l0", "/l1", "/a/l2", "/a/l1"};

// The path the call is given: tokens from a small alphabet, so it can name every link,
// climb with "..", and double its slashes, but never holds bytes that would leave the tree
// by other means than the resolution under test.
std::string spell_path(const uint8_t* p, size_t n) {
    static const char* const tokens[] = {"/",  "a", "f", "g", "l0",          "l1", "l2",
                                         "..", ".", "x", "d", "MARKER_file", "//"};
    std::string path;
    int climbs = 0;
    for (size_t i = 0; i < n && i < 24; i++) {
        const char* t = tokens[p[i] % (sizeof tokens / sizeof tokens[0])];
        if (std::string(t) == ".." && ++climbs > 3) continue;
        path += t;
    }
    return path;
}

void build_tree(const uint8_t* links, size_t n) {
    std::error_code ec;
    fs::remove_all(testsupport::process_temp_dir() + "/w1", ec);
    fs::create_directories(root() + "/a");
    fs::create_directories(base() + "/outside/d");
    write_file(root() + "/a/f", "inside a/f");
    write_file(root() + "/g", "inside g");
    write_file(base() + "/outside/MARKER_file", "secret");
    write_file(base() + "/outside/d/MARKER_deep", "secret too");
    for (size_t i = 0; i + 1 < n && i < 6; i += 2) {
        const std::string place = root() + kLinkPlaces[links[i] % 4];
        if (symlink(link_target(links[i + 1]).c_str(), place.c_str()) != 0) continue;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Byte 0: the call, the number of links (0-3) and whether the stand-in resolves with
    // openat2 or its fallback walk; then two bytes per link; the rest spells the path.
    if (size < 1) return 0;
    const int op = data[0] % 6;
    const size_t links = (data[0] / 6) % 4;
    hdfs_force_component_walk((data[0] / 24) % 2 == 1);
    if (size < 1 + 2 * links) return 0;
    build_tree(data + 1, 2 * links);
    const std::string path = spell_path(data + 1 + 2 * links, size - 1 - 2 * links);
    g_path = path;
    setenv("HDFS_LOCAL_ROOT", root().c_str(), 1);
    const std::map<std::string, std::string> before = snapshot_outside();

    hdfsFS conn = hdfsConnect("localhost", 9000);
    if (conn == nullptr) escaped("no connection");
    switch (op) {
        case 0: {  // read: the open file must be one inside the root
            hdfsFile f = hdfsOpenFile(conn, path.c_str(), O_RDONLY, 0, 0, 0);
            if (f != nullptr) {
                check_open_file(f, "opened for reading");
                hdfsCloseFile(conn, f);
            }
            break;
        }
        case 1: {  // write: creates or truncates, so it must be a file inside the root
            hdfsFile f = hdfsOpenFile(conn, path.c_str(), O_WRONLY, 0, 0, 0);
            if (f != nullptr) {
                hdfsWrite(conn, f, "w", 1);
                check_open_file(f, "opened for writing");
                hdfsCloseFile(conn, f);
            }
            break;
        }
        case 2: {  // exists: never for something outside
            char real[PATH_MAX];
            if (hdfsExists(conn, path.c_str()) == 0 &&
                realpath((root() + lexical(path)).c_str(), real) != nullptr && !inside_root(real))
                escaped("found by hdfsExists");
            break;
        }
        case 3:
            hdfsCreateDirectory(conn, path.c_str());
            break;
        case 4: {  // list: no MARKER name may show
            int count = 0;
            hdfsFileInfo* info = hdfsListDirectory(conn, path.c_str(), &count);
            for (int i = 0; info != nullptr && i < count; i++)
                if (std::string(info[i].mName).find("MARKER") != std::string::npos)
                    escaped(std::string("listed ") + info[i].mName);
            if (info != nullptr) hdfsFreeFileInfo(info, count);
            break;
        }
        default:
            hdfsDelete(conn, path.c_str(), 1);
            break;
    }
    hdfsDisconnect(conn);
    hdfs_force_component_walk(false);
    if (snapshot_outside() != before) escaped("something outside the root changed");
    return 0;
}
