// Symlinks inside the namespace never lead out of it: a table of paths through links to an
// outside directory, an outside file and "/", with overlong and escaping names beside them,
// each run through every call, once resolved by openat2 and once by the component walk.
// A path through a link fails like a missing one; deleting a link removes only the link.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#if defined(SYS_openat2) && __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#endif

#include "core_support.h"
#include "stand_in_support.h"

namespace {

namespace fs = std::filesystem;

const std::string kLink = "<link>";

// Whether this kernel (and sandbox) lets a process call openat2.
bool kernelHasOpenat2() {
#if defined(SYS_openat2) && __has_include(<linux/openat2.h>)
    struct open_how how = {};
    how.flags = O_PATH | O_CLOEXEC;
    const long fd = syscall(SYS_openat2, AT_FDCWD, "/", &how, sizeof how);
    if (fd < 0) return false;
    close(static_cast<int>(fd));
    return true;
#else
    return false;
#endif
}

struct LinkCase {
    const char* label;
    std::function<std::string(hdfsFS)> call;
    std::string expected;
    // Paths relative to the test directory and what they hold afterwards: file content,
    // kDir, kLink or kAbsent.
    std::vector<std::pair<std::string, std::string>> after;
};

std::string num(int rc) { return std::to_string(rc); }

class StandInSymlinkTest : public NamespaceTest, public ::testing::WithParamInterface<bool> {
protected:
    // Inside: ns/dir/file "abc", and links ns/outdir -> evil/, ns/outfile -> outside,
    // ns/slash -> "/", ns/dir/outdir -> evil/, ns/dir/outfile -> outside.
    // Outside: evil/secret "s2", evil/sub/, outside "secret".
    void buildTree() {
        fs::remove_all(root);
        fs::remove_all(base + "/evil");
        writeFile(local("/dir/file"), "abc");
        writeFile(base + "/evil/secret", "s2");
        fs::create_directories(base + "/evil/sub");
        writeFile(base + "/outside", "secret");
        fs::create_directory_symlink(base + "/evil", local("/outdir"));
        fs::create_symlink(base + "/outside", local("/outfile"));
        fs::create_directory_symlink("/", local("/slash"));
        fs::create_directory_symlink(base + "/evil", local("/dir/outdir"));
        fs::create_symlink(base + "/outside", local("/dir/outfile"));
    }

    std::string state(const std::string& rel) const {
        const std::string path = base + "/" + rel;
        std::error_code ec;
        if (fs::is_symlink(fs::symlink_status(path, ec))) return kLink;
        if (fs::is_directory(path)) return kDir;
        if (!exists(path)) return kAbsent;
        return readFile(path);
    }
};

// What stays outside in every case.
const std::vector<std::pair<std::string, std::string>> kOutsideIntact = {
    {"outside", "secret"}, {"evil/secret", "s2"}, {"evil/sub", kDir}};

TEST_P(StandInSymlinkTest, NoPathLeadsThroughALink) {
    const bool walk = GetParam();
    const std::string longName = "/" + std::string(300, 'n');
    const std::string outsideByName = base + "/outside";  // the local path, as an HDFS path
    const std::vector<LinkCase> cases = {
        // Reading and existence: a link anywhere in the path is a missing file.
        {"read through a linked directory",
         [](hdfsFS c) { return readAll(c, "/outdir/secret"); },
         kNull,
         {}},
        {"read a linked file", [](hdfsFS c) { return readAll(c, "/outfile"); }, kNull, {}},
        {"read a linked file in a directory",
         [](hdfsFS c) { return readAll(c, "/dir/outfile"); },
         kNull,
         {}},
        {"read through a link to /",
         [&](hdfsFS c) { return readAll(c, "/slash" + outsideByName); },
         kNull,
         {}},
        {"read a link reached through ..",
         [](hdfsFS c) { return readAll(c, "/dir/../outfile"); },
         kNull,
         {}},
        {"read by the outside file's local path",
         [&](hdfsFS c) { return readAll(c, outsideByName); },
         kNull,
         {}},
        {"read an overlong name", [&](hdfsFS c) { return readAll(c, longName); }, kNull, {}},
        {"exists: linked directory",
         [](hdfsFS c) { return num(hdfsExists(c, "/outdir")); },
         "-1",
         {}},
        {"exists: through a linked directory",
         [](hdfsFS c) { return num(hdfsExists(c, "/outdir/secret")); },
         "-1",
         {}},
        {"exists: linked file", [](hdfsFS c) { return num(hdfsExists(c, "/outfile")); }, "-1", {}},
        {"exists: overlong name",
         [&](hdfsFS c) { return num(hdfsExists(c, longName.c_str())); },
         "-1",
         {}},
        // Writing: never through a link, never onto one.
        {"write through a linked directory",
         [](hdfsFS c) { return writeAll(c, "/outdir/new", "z"); },
         kNull,
         {{"evil/new", kAbsent}}},
        {"write parents through a linked directory",
         [](hdfsFS c) { return writeAll(c, "/outdir/deep/f", "z"); },
         kNull,
         {{"evil/deep", kAbsent}}},
        {"write onto a linked file",
         [](hdfsFS c) { return writeAll(c, "/outfile", "z"); },
         kNull,
         {{"ns/outfile", kLink}}},
        {"write onto a linked file in a directory",
         [](hdfsFS c) { return writeAll(c, "/dir/outfile", "z"); },
         kNull,
         {{"ns/dir/outfile", kLink}}},
        {"write through a link to /",
         [&](hdfsFS c) { return writeAll(c, "/slash" + base + "/evil/w", "z"); },
         kNull,
         {{"evil/w", kAbsent}}},
        {"write by the outside file's local path stays inside",
         [&](hdfsFS c) { return writeAll(c, outsideByName, "in"); },
         "0",
         {{"ns" + outsideByName, "in"}}},
        {"write an overlong name", [&](hdfsFS c) { return writeAll(c, longName, "z"); }, kNull, {}},
        // Directories.
        {"create through a linked directory",
         [](hdfsFS c) { return num(hdfsCreateDirectory(c, "/outdir/d/e")); },
         "-1",
         {{"evil/d", kAbsent}}},
        {"create over a link",
         [](hdfsFS c) { return num(hdfsCreateDirectory(c, "/outdir")); },
         "-1",
         {{"ns/outdir", kLink}}},
        {"create an overlong name",
         [&](hdfsFS c) { return num(hdfsCreateDirectory(c, longName.c_str())); },
         "-1",
         {}},
        {"list a linked directory", [](hdfsFS c) { return listed(c, "/outdir"); }, kNull, {}},
        {"list through a link to /", [](hdfsFS c) { return listed(c, "/slash/tmp"); }, kNull, {}},
        {"list leaves links out", [](hdfsFS c) { return listed(c, "/dir"); }, "/dir/file ", {}},
        // Deleting: a link goes, what it points at stays.
        {"delete through a linked directory",
         [](hdfsFS c) { return num(hdfsDelete(c, "/outdir/secret", 1)); },
         "-1",
         {}},
        {"delete a linked directory removes the link",
         [](hdfsFS c) { return num(hdfsDelete(c, "/outdir", 1)); },
         "0",
         {{"ns/outdir", kAbsent}}},
        {"delete a linked file removes the link",
         [](hdfsFS c) { return num(hdfsDelete(c, "/outfile", 0)); },
         "0",
         {{"ns/outfile", kAbsent}}},
        {"delete a link to /",
         [](hdfsFS c) { return num(hdfsDelete(c, "/slash", 1)); },
         "0",
         {{"ns/slash", kAbsent}}},
        {"delete a tree holding links",
         [](hdfsFS c) { return num(hdfsDelete(c, "/dir", 1)); },
         "0",
         {{"ns/dir", kAbsent}}},
        {"delete through a link to /",
         [&](hdfsFS c) { return num(hdfsDelete(c, ("/slash" + base + "/evil").c_str(), 1)); },
         "-1",
         {}},
    };
    hdfs_force_component_walk(walk);
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.label);
        buildTree();
        hdfsFS cluster = hdfsConnect("localhost", 9000);
        ASSERT_NE(cluster, nullptr);
        EXPECT_EQ(c.call(cluster), c.expected);
        for (const auto& [path, expected] : c.after) EXPECT_EQ(state(path), expected) << path;
        for (const auto& [path, expected] : kOutsideIntact)
            EXPECT_EQ(state(path), expected) << path;
        EXPECT_EQ(hdfsDisconnect(cluster), 0);
    }
    // The mode asked for is the one that ran.
    if (walk || !kernelHasOpenat2())
        EXPECT_EQ(hdfs_openat2_lookups(), 0);
    else
        EXPECT_GT(hdfs_openat2_lookups(), 0);
}

// Plain paths work the same both ways, so the containment costs valid paths nothing.
TEST_P(StandInSymlinkTest, PlainPathsWorkAlike) {
    hdfs_force_component_walk(GetParam());
    buildTree();
    hdfsFS c = hdfsConnect("localhost", 9000);
    EXPECT_EQ(writeAll(c, "/a/b/c/f", "z"), "0");
    EXPECT_EQ(readAll(c, "/a/b/c/f"), "z");
    EXPECT_EQ(readAll(c, "/a/./b/../b/c/f"), "z");
    EXPECT_EQ(hdfsExists(c, "/a/b"), 0);
    EXPECT_EQ(hdfsCreateDirectory(c, "/a/b/d/e"), 0);
    EXPECT_EQ(listed(c, "/a/b"), "/a/b/c /a/b/d ");
    EXPECT_EQ(hdfsDelete(c, "/a", 1), 0);
    EXPECT_EQ(state("ns/a"), kAbsent);
    EXPECT_EQ(hdfsDisconnect(c), 0);
}

INSTANTIATE_TEST_SUITE_P(, StandInSymlinkTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "ComponentWalk" : "Openat2");
                         });

}  // namespace
