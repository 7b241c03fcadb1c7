// The local libhdfs stand-in against libhdfs' published results: one table of calls on a
// small tree (with a file just outside the namespace that escaping paths would reach),
// listings, reads that must fill the buffer, connecting, two processes sharing one
// namespace, and the fault injection the other tests rely on.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "core_support.h"
#include "stand_in_support.h"

namespace {

// Handed to the call of a CallCase by const reference. The loop that runs the table opens both
// connections before the call and disconnects them after it, so a call must leave them connected.
struct Connections {
    hdfsFS cluster;
    hdfsFS local;
    std::string base;  // local path of the test directory, for the local connection
};

// The call returns text so that file contents, return codes and refused opens compare in one
// column. The second half, after, catches what the result alone would not show, such as a refused
// write that still truncated its target.
struct CallCase {
    const char* label;
    std::function<std::string(const Connections&)> call;
    std::string expected;
    // Paths relative to the test directory and what they hold afterwards: file content,
    // kDir or kAbsent.
    std::vector<std::pair<std::string, std::string>> after;
};

// Brings integer return codes into the text form that CallCase compares.
std::string num(int rc) { return std::to_string(rc); }

class StandInTest : public NamespaceTest {
protected:
    // ns/dir/file "abc", ns/dir/sub/inner "x", ns/empty/, and outside "secret" next to ns.
    void buildTree() {
        // Cases change the tree, so it is rebuilt from nothing. Removing root is not enough: evil
        // and loc are siblings of the namespace, where an escaping path or a local write would
        // leave files that the next case would then find.
        std::filesystem::remove_all(root);
        std::filesystem::remove_all(base + "/evil");
        std::filesystem::remove_all(base + "/loc");
        writeFile(local("/dir/file"), "abc");
        writeFile(local("/dir/sub/inner"), "x");
        std::filesystem::create_directories(local("/empty"));
        // Written again on every build, so a case that managed to overwrite it cannot spoil the
        // ones that follow.
        writeFile(base + "/outside", "secret");
    }

    std::string state(const std::string& rel) const {
        std::string path = base + "/" + rel;
        if (std::filesystem::is_directory(path)) return kDir;
        if (!exists(path)) return kAbsent;
        return readFile(path);
    }
};

TEST_F(StandInTest, CallsGiveLibhdfsResults) {
    const std::vector<CallCase> cases = {
        // Opening for reading.
        {"read-open of a missing file",
         [](auto& c) { return readAll(c.cluster, "/dir/none"); },
         kNull,
         {}},
        {"read-open of a file", [](auto& c) { return readAll(c.cluster, "/dir/file"); }, "abc", {}},
        {"read-open of a directory", [](auto& c) { return readAll(c.cluster, "/dir"); }, kNull, {}},
        {"read-open ignores the creation flag",
         [](auto& c) { return readAll(c.cluster, "/new", O_RDONLY | O_CREAT); },
         kNull,
         {{"ns/new", kAbsent}}},
        {"read-open through . and .. inside the namespace",
         [](auto& c) { return readAll(c.cluster, "/dir/./sub/../file"); },
         "abc",
         {}},
        {"read-open escaping the namespace",
         [](auto& c) { return readAll(c.cluster, "/../outside"); },
         kNull,
         {}},
        {"read-open escaping from below",
         [](auto& c) { return readAll(c.cluster, "/dir/../../outside"); },
         kNull,
         {}},
        // Opening for writing.
        {"write-open truncates an existing file",
         [](auto& c) { return writeAll(c.cluster, "/dir/file", ""); },
         "0",
         {{"ns/dir/file", ""}}},
        {"write-open replaces the content",
         [](auto& c) { return writeAll(c.cluster, "/dir/file", "xy"); },
         "0",
         {{"ns/dir/file", "xy"}}},
        {"write-open creates missing parents",
         [](auto& c) { return writeAll(c.cluster, "/a/b/c/f", "z"); },
         "0",
         {{"ns/a/b/c/f", "z"}}},
        {"write-open of a directory",
         [](auto& c) { return writeAll(c.cluster, "/dir", "z"); },
         kNull,
         {{"ns/dir", kDir}, {"ns/dir/file", "abc"}}},
        {"write-open escaping the namespace",
         [](auto& c) { return writeAll(c.cluster, "/../evil/f", "z"); },
         kNull,
         {{"evil", kAbsent}}},
        {"write-open escaping onto an existing file",
         [](auto& c) { return writeAll(c.cluster, "/../outside", "z"); },
         kNull,
         {{"outside", "secret"}}},
        {"read-write open is refused",
         [](auto& c) { return writeAll(c.cluster, "/dir/file", "z", O_RDWR | O_CREAT); },
         kNull,
         {{"ns/dir/file", "abc"}}},
        {"read-write open of a missing file creates nothing",
         [](auto& c) { return writeAll(c.cluster, "/rw", "z", O_RDWR | O_CREAT); },
         kNull,
         {{"ns/rw", kAbsent}}},
        // Wrong direction on an open file.
        {"read on a write handle",
         [](auto& c) {
             // The open has to succeed and create /w for the case to mean anything. The expected
             // -1 sets a refusal apart from 0, which would say that the file had ended.
             hdfsFile f = hdfsOpenFile(c.cluster, "/w", O_WRONLY, 0, 0, 0);
             char b[4];
             int rc = hdfsRead(c.cluster, f, b, 4);
             // Closed before the result is returned, so that the disconnect in the loop finds no
             // file of this case still open.
             hdfsCloseFile(c.cluster, f);
             return num(rc);
         },
         "-1",
         {}},
        {"write on a read handle",
         [](auto& c) {
             // The file holds "abc", and the after column checks that the refused "q" did not
             // reach it.
             hdfsFile f = hdfsOpenFile(c.cluster, "/dir/file", O_RDONLY, 0, 0, 0);
             int rc = hdfsWrite(c.cluster, f, "q", 1);
             hdfsCloseFile(c.cluster, f);
             return num(rc);
         },
         "-1",
         {{"ns/dir/file", "abc"}}},
        // Existence.
        {"exists: file", [](auto& c) { return num(hdfsExists(c.cluster, "/dir/file")); }, "0", {}},
        {"exists: directory",
         [](auto& c) { return num(hdfsExists(c.cluster, "/empty")); },
         "0",
         {}},
        {"exists: root", [](auto& c) { return num(hdfsExists(c.cluster, "/")); }, "0", {}},
        {"exists: missing", [](auto& c) { return num(hdfsExists(c.cluster, "/none")); }, "-1", {}},
        {"exists: escaping",
         [](auto& c) { return num(hdfsExists(c.cluster, "/../outside")); },
         "-1",
         {}},
        // Deletion.
        {"delete: missing",
         [](auto& c) { return num(hdfsDelete(c.cluster, "/none", 1)); },
         "-1",
         {}},
        {"delete: file",
         [](auto& c) { return num(hdfsDelete(c.cluster, "/dir/file", 0)); },
         "0",
         {{"ns/dir/file", kAbsent}, {"ns/dir/sub/inner", "x"}}},
        {"delete: empty directory, not recursive",
         [](auto& c) { return num(hdfsDelete(c.cluster, "/empty", 0)); },
         "0",
         {{"ns/empty", kAbsent}}},
        {"delete: full directory, not recursive",
         [](auto& c) { return num(hdfsDelete(c.cluster, "/dir", 0)); },
         "-1",
         {{"ns/dir/sub/inner", "x"}}},
        {"delete: full directory, recursive",
         [](auto& c) { return num(hdfsDelete(c.cluster, "/dir", 1)); },
         "0",
         {{"ns/dir", kAbsent}, {"ns/empty", kDir}}},
        {"delete: escaping",
         [](auto& c) { return num(hdfsDelete(c.cluster, "/../outside", 1)); },
         "-1",
         {{"outside", "secret"}}},
        {"delete: root",
         [](auto& c) { return num(hdfsDelete(c.cluster, "/", 1)); },
         "-1",
         {{"ns/dir/file", "abc"}}},
        // Directory creation.
        {"create: nested",
         [](auto& c) { return num(hdfsCreateDirectory(c.cluster, "/x/y/z")); },
         "0",
         {{"ns/x/y/z", kDir}}},
        {"create: existing directory",
         [](auto& c) { return num(hdfsCreateDirectory(c.cluster, "/dir")); },
         "0",
         {{"ns/dir/file", "abc"}}},
        {"create: over a file",
         [](auto& c) { return num(hdfsCreateDirectory(c.cluster, "/dir/file")); },
         "-1",
         {{"ns/dir/file", "abc"}}},
        {"create: below a file",
         [](auto& c) { return num(hdfsCreateDirectory(c.cluster, "/dir/file/d")); },
         "-1",
         {{"ns/dir/file", "abc"}}},
        {"create: escaping",
         [](auto& c) { return num(hdfsCreateDirectory(c.cluster, "/../evil")); },
         "-1",
         {{"evil", kAbsent}}},
        // The local connection uses paths as given.
        {"local: absolute path outside any namespace",
         [](auto& c) { return readAll(c.local, c.base + "/outside"); },
         "secret",
         {}},
        {"local: write-open creates parents",
         [](auto& c) { return writeAll(c.local, c.base + "/loc/deep/f", "L"); },
         "0",
         {{"loc/deep/f", "L"}}},
        {"local: missing file",
         [](auto& c) { return readAll(c.local, c.base + "/none"); },
         kNull,
         {}},
    };
    // Every path resolves both ways: by openat2 where the kernel has it, and by the walk.
    for (const bool walk : {false, true})
        for (const CallCase& c : cases) {
            SCOPED_TRACE(std::string(walk ? "component walk: " : "") + c.label);
            // Set ahead of the connect and the call, so that everything the case does takes the
            // same way of resolving paths.
            hdfs_force_component_walk(walk);
            // Needed for every case and again in the second pass: after the recursive delete of
            // /dir, for example, a later case expecting "abc" in /dir/file would fail on a
            // leftover tree.
            buildTree();
            // A host and port lead to the namespace; a null host gives the local file system,
            // where paths are used as they stand.
            Connections conn{hdfsConnect("localhost", 9000), hdfsConnect(nullptr, 0), base};
            // Fatal, unlike the checks below, because the calls would otherwise run on a null
            // connection.
            ASSERT_NE(conn.cluster, nullptr);
            ASSERT_NE(conn.local, nullptr);
            EXPECT_EQ(c.call(conn), c.expected);
            // Checked while both connections are still open, so an effect that reached the disk
            // only on disconnecting would count as a failure.
            for (const auto& [path, expected] : c.after) EXPECT_EQ(state(path), expected) << path;
            EXPECT_EQ(hdfsDisconnect(conn.cluster), 0);
            EXPECT_EQ(hdfsDisconnect(conn.local), 0);
        }
}

using Entry = std::tuple<std::string, char, tOffset>;  // mName, mKind, mSize

// An empty directory and a missing one both report a count of 0. The missing flag separates them:
// the first must return a non-null array, the second null.
struct ListCase {
    const char* label;
    bool localFs;
    std::string path;  // below the namespace, or below the test directory for localFs
    bool missing;
    std::vector<Entry> entries;
};

TEST_F(StandInTest, ListingNamesAbsolutePathsWithSizes) {
    buildTree();
    // Made after file and sub but expected in front of them, so the listing has to be sorted and
    // cannot just follow the order of creation.
    writeFile(local("/dir/a"), std::string(70000, 'a'));
    const std::string ns = base + "/ns";
    const std::vector<ListCase> cases = {
        {"directory, sorted by name",
         false,
         "/dir",
         false,
         {{"/dir/a", 'F', 70000}, {"/dir/file", 'F', 3}, {"/dir/sub", 'D', 0}}},
        {"trailing slash", false, "/dir/sub/", false, {{"/dir/sub/inner", 'F', 1}}},
        {"root", false, "/", false, {{"/dir", 'D', 0}, {"/empty", 'D', 0}}},
        {"a file lists as itself", false, "/dir/file", false, {{"/dir/file", 'F', 3}}},
        {"empty directory", false, "/empty", false, {}},
        {"missing", false, "/none", true, {}},
        {"escaping", false, "/../", true, {}},
        {"local connection", true, ns + "/dir/sub", false, {{ns + "/dir/sub/inner", 'F', 1}}},
    };
    hdfsFS cluster = hdfsConnect("localhost", 9000);
    hdfsFS localFs = hdfsConnect(nullptr, 0);
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.label);
        // A value that no listing can give, so finding 0 after a failed call proves that the call
        // set the count itself.
        int n = -7;
        hdfsFileInfo* infos = hdfsListDirectory(c.localFs ? localFs : cluster, c.path.c_str(), &n);
        if (c.missing) {
            EXPECT_EQ(infos, nullptr);
            EXPECT_EQ(n, 0);
            // There is no array to free on this path.
            continue;
        }
        ASSERT_NE(infos, nullptr);  // also for an empty directory
        // Entry holds a std::string, so the names are copied here and stay valid for messages
        // after the array has been freed.
        std::vector<Entry> got;
        for (int i = 0; i < n; ++i)
            got.emplace_back(infos[i].mName, static_cast<char>(infos[i].mKind), infos[i].mSize);
        EXPECT_EQ(got, c.entries);
        // Takes the count that the listing returned, so n must not be changed in between.
        hdfsFreeFileInfo(infos, n);
    }
    hdfsDisconnect(localFs);
    hdfsDisconnect(cluster);
}

// libhdfs fills the buffer unless the file ends: 0 only at the end, never a short count
// in front of it.
TEST_F(StandInTest, ReadFillsTheBufferUntilTheEnd) {
    hdfsFS fs = hdfsConnect("localhost", 9000);
    writeFile(local("/big"), std::string(150000, 'b'));
    hdfsFile f = hdfsOpenFile(fs, "/big", O_RDONLY, 0, 0, 0);
    ASSERT_NE(f, nullptr);
    std::vector<char> buf(65536);
    std::vector<int> counts;
    // Two reads more than the data needs, to check that the end is reported again and not just
    // once.
    for (int i = 0; i < 5; ++i) counts.push_back(hdfsRead(fs, f, buf.data(), 65536));
    // 150000 bytes are two full buffers of 65536, together 131072, and a rest of 18928. The rest
    // is the one short count allowed, because the file ends there.
    EXPECT_EQ(counts, (std::vector<int>{65536, 65536, 18928, 0, 0}));
    hdfsCloseFile(fs, f);
    hdfsDisconnect(fs);
}

// Short reads on request, for the readers that must cope with them: a limit caps every
// read, a seed gives a repeatable pattern of lengths from 1 up; the end still reads 0, and
// every byte comes out once, in order.
TEST_F(StandInTest, ShortReadsOnRequest) {
    hdfsFS fs = hdfsConnect("localhost", 9000);
    std::string content;
    // The letters change with the position, so bytes lost or swapped between two reads can show in
    // the comparison, where a single repeated letter would hide them.
    for (int i = 0; i < 3000; ++i) content += static_cast<char>('a' + i % 26);
    writeFile(local("/r"), content);
    // Reads /r to its end under the given settings, returns the length of each read and appends
    // the data to bytes. It does not clear bytes, so the caller does that between runs. A limit or
    // seed of 0 turns that setting off.
    const auto read_lengths = [&](int limit, unsigned long long seed, std::string* bytes) {
        // Comes before the two settings so that it cannot undo them, and gives every run the same
        // starting point, which the repeated seed further down relies on.
        hdfs_faults_reset();
        hdfs_limit_reads(limit);
        hdfs_random_short_reads(seed);
        hdfsFile f = hdfsOpenFile(fs, "/r", O_RDONLY, 0, 0, 0);
        std::vector<int> lengths;
        char buf[1024];
        for (int n; (n = hdfsRead(fs, f, buf, sizeof buf)) != 0;) {
            // Without this exit a lasting error would loop forever, since just 0 ends the loop.
            // ADD_FAILURE is used because a fatal assertion needs a function returning void, and
            // this lambda returns the lengths.
            if (n < 0) {
                ADD_FAILURE() << "read error";
                break;
            }
            lengths.push_back(n);
            bytes->append(buf, n);
        }
        EXPECT_EQ(hdfsRead(fs, f, buf, sizeof buf), 0) << "the end stays the end";
        hdfsCloseFile(fs, f);
        return lengths;
    };
    std::string bytes;
    // The buffer would take 1024, but the limit caps each read at 1000, so 3000 bytes come in
    // three equal reads.
    EXPECT_EQ(read_lengths(1000, 0, &bytes), (std::vector<int>{1000, 1000, 1000}));
    EXPECT_EQ(bytes, content);
    bytes.clear();
    const std::vector<int> seeded = read_lengths(0, 5, &bytes);
    EXPECT_EQ(bytes, content);
    // Full reads would need three calls for 3000 bytes (1024, 1024, 952), so a fourth can only
    // come from reads that were cut short.
    EXPECT_GT(seeded.size(), 3u) << "random lengths below the 1,024 asked";
    bytes.clear();
    EXPECT_EQ(read_lengths(0, 5, &bytes), seeded) << "the same seed, the same lengths";
    bytes.clear();
    // Limit and seed together: the lengths may vary, but none may exceed the cap.
    for (int n : read_lengths(10, 9, &bytes)) EXPECT_LE(n, 10);
    EXPECT_EQ(bytes, content);
    bytes.clear();
    // Zero for both brings back full reads, 1024 + 1024 + 952 = 3000, even though earlier runs had
    // set a limit and a seed.
    EXPECT_EQ(read_lengths(0, 0, &bytes), (std::vector<int>{1024, 1024, 952})) << "both off";
    hdfsDisconnect(fs);
}

// A file belongs to its connection: using it through another one, or after its own is
// disconnected, fails as with libhdfs, so a file layer that disconnects too early shows.
TEST_F(StandInTest, FilesAreRefusedOutsideTheirConnection) {
    writeFile(local("/in"), "abc");
    // Each operation is tried in both ways of misusing a handle. The call gets the connection to
    // misuse, and -1 is expected from all of them.
    struct Misuse {
        const char* label;
        bool disconnect_first;  // else the call goes through a second, live connection
        std::function<int(hdfsFS, hdfsFile)> call;
    };
    char buf[8];
    // The label is more than a name here: "read" decides how the file is opened, and "close" that
    // it is not closed a second time.
    const Misuse cases[] = {
        {"read", false, [&](hdfsFS fs, hdfsFile f) { return hdfsRead(fs, f, buf, 3); }},
        {"read", true, [&](hdfsFS fs, hdfsFile f) { return hdfsRead(fs, f, buf, 3); }},
        {"write", false, [](hdfsFS fs, hdfsFile f) { return hdfsWrite(fs, f, "x", 1); }},
        {"write", true, [](hdfsFS fs, hdfsFile f) { return hdfsWrite(fs, f, "x", 1); }},
        {"flush", false, [](hdfsFS fs, hdfsFile f) { return hdfsFlush(fs, f); }},
        {"flush", true, [](hdfsFS fs, hdfsFile f) { return hdfsFlush(fs, f); }},
        {"close", false, [](hdfsFS fs, hdfsFile f) { return hdfsCloseFile(fs, f); }},
        {"close", true, [](hdfsFS fs, hdfsFile f) { return hdfsCloseFile(fs, f); }},
    };
    for (const Misuse& c : cases) {
        SCOPED_TRACE(std::string(c.label) +
                     (c.disconnect_first ? " after disconnect" : " through another connection"));
        // Comparing with a std::string compares the text; two const char pointers would compare
        // addresses.
        const bool reading = c.label == std::string("read");
        hdfsFS owner = hdfsConnect("localhost", 9000);
        // Opened while owner is still connected, so the two handles must differ although host and
        // port are the same.
        hdfsFS other = hdfsConnect("localhost", 9000);
        // The direction matches the operation under test, so the -1 below comes from the
        // connection and not from reading a write handle or the reverse.
        hdfsFile f =
            hdfsOpenFile(owner, reading ? "/in" : "/out", reading ? O_RDONLY : O_WRONLY, 0, 0, 0);
        ASSERT_NE(f, nullptr);
        if (c.disconnect_first) {
            EXPECT_EQ(hdfsDisconnect(owner), 0);
        }
        // After a disconnect the file's own, ended connection is passed, otherwise the live one
        // that does not own it.
        EXPECT_EQ(c.call(c.disconnect_first ? owner : other, f), -1);
        // In the "close" cases the call above was already the close, so the handle is not touched
        // again.
        if (c.label != std::string("close")) {
            // Through its own live connection the file still works and closes; after the
            // disconnect, closing frees it but reports the failure.
            EXPECT_EQ(hdfsCloseFile(owner, f), c.disconnect_first ? -1 : 0);
        }
        // If the owner was disconnected at the start, a second disconnect would return -1, as the
        // end of this test shows.
        if (!c.disconnect_first) {
            EXPECT_EQ(hdfsDisconnect(owner), 0);
        }
        EXPECT_EQ(hdfsDisconnect(other), 0);
    }
    // A connection ends once; paths through an ended one fail.
    hdfsFS fs = hdfsConnect("localhost", 9000);
    ASSERT_EQ(hdfsDisconnect(fs), 0);
    hdfsFS live = hdfsConnect("localhost", 9000);
    // With equal addresses, fs would name the live connection: the disconnect would succeed and
    // end live before its own disconnect below. The file /in still exists, so the -1 from
    // hdfsExists can only be due to the ended connection.
    if (live != fs) {  // the allocator may hand the address out again
        EXPECT_EQ(hdfsDisconnect(fs), -1);
        EXPECT_EQ(hdfsExists(fs, "/in"), -1);
    }
    hdfsDisconnect(live);
}

// A pipe hands out what its writer has written so far, so one POSIX read returns short;
// hdfsRead must keep reading.
TEST_F(StandInTest, ReadLoopsOverShortSystemReads) {
    std::string fifo = base + "/fifo";
    // Made before the fork, so that both processes find it. It lies beside the namespace, which is
    // why the parent reads it through the local connection.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Opening a FIFO blocks until the other end is opened too, so the child waits here for the
        // parent's hdfsOpenFile and neither needs any other signal.
        int fd = open(fifo.c_str(), O_WRONLY);
        char block[1000];
        // 100 blocks of 1000 bytes, 100000 in all, each filled with one letter that follows from
        // its number.
        for (int i = 0; i < 100; ++i) {
            memset(block, 'a' + i % 26, sizeof block);
            // A failed or short write ends the child with status 1, which the parent sees in its
            // last check. _exit keeps the child from running the test program's own cleanup.
            if (write(fd, block, sizeof block) != static_cast<ssize_t>(sizeof block)) _exit(1);
            usleep(200);  // lets the reader see a partly written pipe
        }
        close(fd);
        _exit(0);
    }
    hdfsFS fs = hdfsConnect(nullptr, 0);
    hdfsFile f = hdfsOpenFile(fs, fifo.c_str(), O_RDONLY, 0, 0, 0);
    ASSERT_NE(f, nullptr);
    std::vector<char> buf(65536);
    EXPECT_EQ(hdfsRead(fs, f, buf.data(), 65536), 65536);
    // Byte 65535 lies in block 65 (65535 / 1000), and 65 % 26 is 13, so it must be 'n'. This
    // checks that the pieces were joined in order up to the last byte of the buffer.
    EXPECT_EQ(buf[65535], 'a' + 65 % 26);
    // The remaining 34464 bytes. This read can return short because the child closes its end,
    // which is how a pipe reports its end.
    EXPECT_EQ(hdfsRead(fs, f, buf.data(), 65536), 100000 - 65536);
    EXPECT_EQ(hdfsRead(fs, f, buf.data(), 65536), 0);
    hdfsCloseFile(fs, f);
    hdfsDisconnect(fs);
    int status = 0;
    // Reaps the child and brings its result: a status of 0 means that it exited normally and every
    // write was complete.
    waitpid(child, &status, 0);
    EXPECT_EQ(status, 0);
}

TEST_F(StandInTest, ConnectCreatesTheNamespaceRoot) {
    // The working directory belongs to the whole process, so it is kept here and put back for the
    // tests that follow.
    std::string cwd = std::filesystem::current_path();
    ASSERT_EQ(chdir(base.c_str()), 0);

    // A relative root is taken from the directory at connect time and created there.
    setenv("HDFS_LOCAL_ROOT", "deep/er/ns", 1);
    hdfsFS fs = hdfsConnect("localhost", 9000);
    ASSERT_NE(fs, nullptr);
    EXPECT_TRUE(std::filesystem::is_directory(base + "/deep/er/ns"));
    // Moves away before the first write: a root resolved again on each call would now point to
    // /deep/er/ns.
    ASSERT_EQ(chdir("/"), 0);
    EXPECT_EQ(writeAll(fs, "/f", "1"), "0");
    EXPECT_EQ(readFile(base + "/deep/er/ns/f"), "1");
    hdfsDisconnect(fs);

    // Unset: hdfs-local in the current directory.
    ASSERT_EQ(chdir(base.c_str()), 0);
    unsetenv("HDFS_LOCAL_ROOT");
    fs = hdfsConnect("localhost", 9000);
    ASSERT_NE(fs, nullptr);
    EXPECT_EQ(writeAll(fs, "/g", "2"), "0");
    EXPECT_EQ(readFile(base + "/hdfs-local/g"), "2");
    hdfsDisconnect(fs);
    ASSERT_EQ(chdir(cwd.c_str()), 0);

    // A root that cannot be made: no connection.
    writeFile(base + "/plain", "");
    setenv("HDFS_LOCAL_ROOT", (base + "/plain/ns").c_str(), 1);
    EXPECT_EQ(hdfsConnect("localhost", 9000), nullptr);
}

// A root made on connect is announced once, with its absolute path and where its name came
// from; an existing root connects silently. The job's "Input path ... does not exist!" that
// follows a new, empty root then explains itself.
TEST_F(StandInTest, ConnectNamesTheRootItCreates) {
    // The made column is also the end of the path in the message, so "rel/ns/" in the variable
    // must be announced as rel/ns, without the slash.
    struct Case {
        const char* label;
        const char* env;   // nullptr: HDFS_LOCAL_ROOT unset
        const char* made;  // the directory expected, relative to base
        const char* reason;
    };
    const char* kUnset = "HDFS_LOCAL_ROOT is not set, so it is hdfs-local in the current directory";
    const Case cases[] = {
        {"absolute root from the variable", "<base>/abs/ns", "abs/ns", "named by HDFS_LOCAL_ROOT"},
        {"relative root from the variable", "rel/ns/", "rel/ns", "named by HDFS_LOCAL_ROOT"},
        {"variable unset", nullptr, "hdfs-local", kUnset},
        {"variable empty", "", "hdfs-local", kUnset},
    };
    const std::string cwd = std::filesystem::current_path();
    ASSERT_EQ(chdir(base.c_str()), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Gives the connect a root to create. The last two cases share hdfs-local, so without this
        // the second of them would find it there and stay silent.
        std::filesystem::remove_all(base + "/" + c.made);
        if (c.env == nullptr) {
            unsetenv("HDFS_LOCAL_ROOT");
        } else {
            std::string env = c.env;
            // The base path is known only at run time, so the table uses a marker of 6 characters:
            // "<base>/abs/ns" becomes base followed by "/abs/ns". Searching backwards from
            // position 0 matches just at the start.
            if (env.rfind("<base>", 0) == 0) env = base + env.substr(6);
            setenv("HDFS_LOCAL_ROOT", env.c_str(), 1);
        }
        // The message is expected with symbolic links in base resolved. canonical needs an
        // existing path, so it is applied to base, and the root, removed above, is appended as
        // text.
        const std::string made = std::filesystem::canonical(base).string() + "/" + c.made;

        testing::internal::CaptureStderr();
        hdfsFS fs = hdfsConnect("localhost", 9000);
        // Ends the capture before the assertion, which could otherwise leave the test with stderr
        // still redirected.
        std::string err = testing::internal::GetCapturedStderr();
        ASSERT_NE(fs, nullptr);
        hdfsDisconnect(fs);
        // The whole output is compared, so a second announcement or any other line would fail too.
        EXPECT_EQ(err, "HDFS stand-in: namespace directory " + made +
                           " did not exist; created it, empty (" + c.reason + ")\n");

        // Same variable and directory as before, but now the root exists.
        testing::internal::CaptureStderr();
        fs = hdfsConnect("localhost", 9000);
        err = testing::internal::GetCapturedStderr();
        ASSERT_NE(fs, nullptr);
        hdfsDisconnect(fs);
        EXPECT_EQ(err, "") << "an existing root is not announced";
    }
    ASSERT_EQ(chdir(cwd.c_str()), 0);

    // The local file system has no root to make.
    testing::internal::CaptureStderr();
    hdfsFS fs = hdfsConnect(nullptr, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    hdfsDisconnect(fs);
}

// Two workers writing their own files under shared, not yet existing, directories.
TEST_F(StandInTest, TwoProcessesShareOneNamespace) {
    constexpr int kFiles = 200;
    pid_t children[2];
    for (int w = 0; w < 2; ++w) {
        // Forked before this test connects, so each worker makes a connection of its own and the
        // two share nothing but the directory tree.
        children[w] = fork();
        ASSERT_GE(children[w], 0);
        if (children[w] == 0) {
            hdfsFS fs = hdfsConnect("localhost", 9000);
            // Each step has its own exit code, so the status printed by the parent tells whether
            // connecting (2), creating a directory (3) or writing (4) failed.
            if (fs == nullptr) _exit(2);
            for (int i = 0; i < kFiles; ++i) {
                // Both workers go through the same ten directories in the same order, so they are
                // likely to create them at the same time. The one that comes second must still get
                // 0.
                std::string dir = "/shared/d" + std::to_string(i % 10);
                if (hdfsCreateDirectory(fs, (dir + "/common").c_str()) != 0) _exit(3);
                // The sub directory is left for the write-open to create, which tests that way of
                // making parents under the same race. The worker number in the name keeps the two
                // from writing the same file.
                std::string path = dir + "/sub/w" + std::to_string(w) + "_" + std::to_string(i);
                std::string text = "worker " + std::to_string(w) + " file " + std::to_string(i);
                if (writeAll(fs, path, text) != "0") _exit(4);
            }
            hdfsDisconnect(fs);
            _exit(0);
        }
    }
    // Both workers are waited for before anything is read back, so the checks below see a finished
    // tree.
    for (pid_t child : children) {
        int status = -1;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    hdfsFS fs = hdfsConnect("localhost", 9000);
    for (int w = 0; w < 2; ++w) {
        for (int i = 0; i < kFiles; ++i) {
            std::string path = "/shared/d" + std::to_string(i % 10) + "/sub/w" + std::to_string(w) +
                               "_" + std::to_string(i);
            EXPECT_EQ(readAll(fs, path),
                      "worker " + std::to_string(w) + " file " + std::to_string(i));
        }
    }
    int n = 0;
    hdfsFileInfo* infos = hdfsListDirectory(fs, "/shared/d3/sub", &n);
    // 200 files over ten directories are 20 per worker, so 40 for both. Names left over from a
    // write or lost in the race would change the count.
    EXPECT_EQ(n, 2 * kFiles / 10);
    hdfsFreeFileInfo(infos, n);
    hdfsDisconnect(fs);
}

// The function must make exactly one call of op each time, because the test numbers the calls. It
// may use other operations for its setup, since calls are counted per operation.
struct FaultCase {
    HdfsOp op;
    const char* label;
    std::function<bool(hdfsFS, hdfsFile)> succeeds;  // one call of op on a fresh state
};

TEST_F(StandInTest, FaultsFailTheNthCallOfOneOperation) {
    const std::vector<FaultCase> cases = {
        {HdfsOp::Open, "open",
         [](hdfsFS fs, hdfsFile) {
             // Opening for writing creates or truncates /f, so the call can be repeated without
             // any cleanup.
             hdfsFile f = hdfsOpenFile(fs, "/f", O_WRONLY, 0, 0, 0);
             return f != nullptr && hdfsCloseFile(fs, f) == 0;
         }},
        {HdfsOp::Read, "read",
         [](hdfsFS fs, hdfsFile r) {
             char b;
             return hdfsRead(fs, r, &b, 1) == 1;
         }},
        {HdfsOp::Write, "write",
         [](hdfsFS fs, hdfsFile) {
             hdfsFile f = hdfsOpenFile(fs, "/f", O_WRONLY, 0, 0, 0);
             // The result is kept until after the close, so the file is released even when the
             // write was made to fail.
             bool ok = hdfsWrite(fs, f, "x", 1) == 1;
             hdfsCloseFile(fs, f);
             return ok;
         }},
        {HdfsOp::Flush, "flush",
         [](hdfsFS fs, hdfsFile) {
             hdfsFile f = hdfsOpenFile(fs, "/f", O_WRONLY, 0, 0, 0);
             bool ok = hdfsFlush(fs, f) == 0;
             hdfsCloseFile(fs, f);
             return ok;
         }},
        {HdfsOp::Delete, "delete",
         [](hdfsFS fs, hdfsFile) {
             // Created anew each time, because a successful delete removes it and would make the
             // next one fail without any fault.
             writeAll(fs, "/gone", "");
             return hdfsDelete(fs, "/gone", 0) == 0;
         }},
        {HdfsOp::CreateDirectory, "create directory",
         [](hdfsFS fs, hdfsFile) { return hdfsCreateDirectory(fs, "/d") == 0; }},
        {HdfsOp::List, "list",
         [](hdfsFS fs, hdfsFile) {
             int n = 0;
             hdfsFileInfo* infos = hdfsListDirectory(fs, "/", &n);
             hdfsFreeFileInfo(infos, n);
             return infos != nullptr;
         }},
        // A failed close still releases the file (the sanitizer build would see a leak).
        {HdfsOp::Close, "close",
         [](hdfsFS fs, hdfsFile) {
             hdfsFile f = hdfsOpenFile(fs, "/f", O_WRONLY, 0, 0, 0);
             return f != nullptr && hdfsCloseFile(fs, f) == 0;
         }},
    };
    hdfsFS fs = hdfsConnect("localhost", 9000);
    // Longer than the few single-byte reads made on it, so a failed read cannot be mistaken for
    // the end of the file.
    writeFile(local("/r"), std::string(100, 'r'));
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Opened before the reset; in the "open" case it would otherwise count as a call.
        hdfsFile r = hdfsOpenFile(fs, "/r", O_RDONLY, 0, 0, 0);
        hdfs_faults_reset();
        // One successful call before the faults are set, so that counting from the reset and
        // counting from hdfs_fail_nth give different results.
        EXPECT_TRUE(c.succeeds(fs, r));
        // Counted from now on: calls 2 and 4 from here are the 3rd and 5th since the reset.
        hdfs_fail_nth(c.op, 2);
        hdfs_fail_nth(c.op, 4);
        std::vector<bool> got;
        for (int i = 0; i < 5; ++i) got.push_back(c.succeeds(fs, r));
        EXPECT_EQ(got, (std::vector<bool>{true, false, true, false, true}));
        // One call before the faults and five after them: failed calls are counted as well.
        EXPECT_EQ(hdfs_call_count(c.op), 6);
        // Never used up: the reset that follows must cancel it, which the last call of the case
        // proves by succeeding.
        hdfs_fail_nth(c.op, 1);
        hdfs_faults_reset();
        EXPECT_EQ(hdfs_call_count(c.op), 0);
        EXPECT_TRUE(c.succeeds(fs, r)) << "reset must drop pending failures";
        hdfsCloseFile(fs, r);
    }
    hdfsDisconnect(fs);
}

// A failed call fails before it touches anything.
TEST_F(StandInTest, AnInjectedFailureChangesNothing) {
    hdfsFS fs = hdfsConnect("localhost", 9000);
    // Written directly to disk, so it uses up no counted call. Each fault below is set for the
    // next call of its operation and used up by it.
    writeFile(local("/keep/f"), "abc");
    hdfs_fail_nth(HdfsOp::Open, 1);
    // A normal open for writing would truncate the file, so finding "abc" afterwards shows that
    // the failure came first.
    EXPECT_EQ(hdfsOpenFile(fs, "/keep/f", O_WRONLY, 0, 0, 0), nullptr);
    EXPECT_EQ(readFile(local("/keep/f")), "abc");
    hdfs_fail_nth(HdfsOp::Open, 1);
    // The same for a missing file, where a normal open would have created the parent /fresh.
    EXPECT_EQ(hdfsOpenFile(fs, "/fresh/f", O_WRONLY, 0, 0, 0), nullptr);
    EXPECT_FALSE(exists(local("/fresh")));
    hdfs_fail_nth(HdfsOp::Delete, 1);
    EXPECT_EQ(hdfsDelete(fs, "/keep", 1), -1);
    EXPECT_EQ(readFile(local("/keep/f")), "abc");
    hdfs_fail_nth(HdfsOp::CreateDirectory, 1);
    EXPECT_EQ(hdfsCreateDirectory(fs, "/made"), -1);
    EXPECT_FALSE(exists(local("/made")));
    // Starts off 0, so the check below shows that the failed listing set the count.
    int n = -1;
    hdfs_fail_nth(HdfsOp::List, 1);
    EXPECT_EQ(hdfsListDirectory(fs, "/keep", &n), nullptr);
    EXPECT_EQ(n, 0);
    hdfsDisconnect(fs);
}

}  // namespace
