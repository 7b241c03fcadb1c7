// HDFS's file semantics in the stand-in's namespace: only regular files and directories
// are files (a FIFO, a device or a socket cannot be opened and is not listed, and opening
// one never blocks); a create puts a new file under the name, so a planted hard link is
// replaced, not written through; one writer per file, across processes, released when a
// writer dies; and a file whose name is deleted or replaced while it is open for writing
// fails at close.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core_support.h"
#include "stand_in_support.h"
#include "tests/support/case_name.h"

namespace {

namespace fs = std::filesystem;

// The local directory's own entries, hidden ones included.
std::string entriesOf(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    std::string out;
    for (const auto& n : names) out += n + " ";
    return out;
}

class StandInFilesTest : public NamespaceTest {
protected:
    hdfsFS c = nullptr;
    void SetUp() override {
        NamespaceTest::SetUp();
        c = hdfsConnect("localhost", 9000);
        ASSERT_NE(c, nullptr);
        // An open that blocks (a FIFO without a writer) would hang the test: end it instead.
        alarm(60);
    }
    void TearDown() override {
        alarm(0);
        hdfsDisconnect(c);
        NamespaceTest::TearDown();
    }
};

// Each kind of entry that is not a file, named like a part file beside a real one. A
// maker returns false, with errno set, where the kind cannot be made here.
bool makeFifo(const std::string& path) { return mkfifo(path.c_str(), 0644) == 0; }

// /dev/null's numbers: a file that reads as empty where it is not refused.
bool makeCharacterDevice(const std::string& path) {
    return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
}

bool makeSocket(const std::string& path) {
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::strcpy(addr.sun_path, path.c_str());
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    const bool ok = bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    const int why = errno;
    close(s);
    errno = why;
    return ok;
}

struct NotAFile {
    const char* label;
    bool (*make)(const std::string& path);
};

class StandInNotAFileTest : public StandInFilesTest,
                            public ::testing::WithParamInterface<NotAFile> {};

TEST_P(StandInNotAFileTest, IsNotReadListedOrWritten) {
    const NotAFile& k = GetParam();
    writeFile(local("/in/part_1"), "1\n");
    if (!k.make(local("/in/part_0"))) {
        const int why = errno;
        GTEST_SKIP() << "SKIPPED: a " << k.label << " cannot be made here: " << std::strerror(why);
    }
    EXPECT_EQ(readAll(c, "/in/part_0"), kNull);
    EXPECT_EQ(rootCause(), "/in/part_0 is neither a file nor a directory");
    EXPECT_EQ(listed(c, "/in"), "/in/part_1 ");
    EXPECT_EQ(listed(c, "/in/part_0"), kNull);
    EXPECT_EQ(writeAll(c, "/in/part_0", "x"), kNull);
    EXPECT_FALSE(fs::is_regular_file(local("/in/part_0"))) << "it stays what it was";
    EXPECT_EQ(entriesOf(local("/in")), "part_0 part_1 ") << "no temporary left behind";
    EXPECT_EQ(hdfsDelete(c, "/in", 1), 0) << "it can be deleted";
}

INSTANTIATE_TEST_SUITE_P(, StandInNotAFileTest,
                         ::testing::Values(NotAFile{"FIFO", makeFifo},
                                           NotAFile{"character device", makeCharacterDevice},
                                           NotAFile{"socket", makeSocket}),
                         [](const ::testing::TestParamInfo<NotAFile>& info) {
                             return testsupport::case_name(info.param.label);
                         });

// A hard link planted under the name of a file about to be written shares its inode with
// a file outside the namespace; the create replaces the name instead of writing into it.
TEST_F(StandInFilesTest, CreateReplacesAPlantedHardLink) {
    writeFile(base + "/outside", "secret");
    fs::create_directories(local("/out"));
    ASSERT_EQ(link((base + "/outside").c_str(), local("/out/part_3").c_str()), 0);
    EXPECT_EQ(writeAll(c, "/out/part_3", "ranks\n"), "0");
    EXPECT_EQ(readFile(base + "/outside"), "secret");
    EXPECT_EQ(fs::hard_link_count(base + "/outside"), 1u);
    EXPECT_EQ(readAll(c, "/out/part_3"), "ranks\n");
    EXPECT_EQ(entriesOf(local("/out")), "part_3 ");
}

// While a file is open for writing its name is taken: a second open for writing fails,
// from this process or another, and leaves the first writer's file as it is; the name is
// free again once the writer closes, or dies.
TEST_F(StandInFilesTest, OneWriterPerFile) {
    hdfsFile first = hdfsOpenFile(c, "/out/part_0", O_WRONLY, 0, 0, 0);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(hdfsWrite(c, first, "first\n", 6), 6);
    EXPECT_EQ(listed(c, "/out"), "/out/part_0 ") << "the name is there from the create on";

    EXPECT_EQ(hdfsOpenFile(c, "/out/part_0", O_WRONLY, 0, 0, 0), nullptr);
    EXPECT_EQ(rootCause(), "/out/part_0 is open for writing elsewhere");
    EXPECT_EQ(hdfsOpenFile(c, "/out/part_0", O_WRONLY | O_APPEND, 0, 0, 0), nullptr);
    const pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        hdfsFS fs2 = hdfsConnect("localhost", 9000);
        _exit(hdfsOpenFile(fs2, "/out/part_0", O_WRONLY, 0, 0, 0) == nullptr ? 0 : 1);
    }
    int status = -1;
    waitpid(other, &status, 0);
    EXPECT_EQ(status, 0) << "another process's open for writing must fail";
    EXPECT_EQ(readAll(c, "/out/part_0"), "first\n") << "reading is not writing";
    EXPECT_EQ(hdfsCloseFile(c, first), 0);
    EXPECT_EQ(readFile(local("/out/part_0")), "first\n");
    EXPECT_EQ(entriesOf(local("/out")), "part_0 ") << "the failed creates left nothing";

    EXPECT_EQ(writeAll(c, "/out/part_0", "second\n"), "0") << "closed: the name is free";
    EXPECT_EQ(readFile(local("/out/part_0")), "second\n");

    // A writer killed while it writes holds nothing afterwards.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        hdfsFS fs2 = hdfsConnect("localhost", 9000);
        hdfsFile f = hdfsOpenFile(fs2, "/out/part_0", O_WRONLY, 0, 0, 0);
        const char byte = f != nullptr ? 'y' : 'n';
        if (write(ready[1], &byte, 1) != 1) _exit(1);
        pause();
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    EXPECT_EQ(byte, 'y');
    EXPECT_EQ(hdfsOpenFile(c, "/out/part_0", O_WRONLY, 0, 0, 0), nullptr) << "it is held";
    kill(writer, SIGKILL);
    waitpid(writer, &status, 0);
    close(ready[0]);
    close(ready[1]);
    EXPECT_EQ(writeAll(c, "/out/part_0", "third\n"), "0") << "the dead writer's lock is gone";
    EXPECT_EQ(readFile(local("/out/part_0")), "third\n");
}

// What happens to a file's name between its open for writing and its close: the close
// succeeds only when the name still refers to the file written.
TEST_F(StandInFilesTest, CloseFailsWhenTheNameWasDeletedOrReplaced) {
    struct Case {
        const char* label;
        std::function<void(hdfsFS)> meanwhile;
        int closed;
        std::string after;  // what /out/part_0 holds afterwards, or kAbsent
    };
    const std::vector<Case> cases = {
        {"nothing happens", [](hdfsFS) {}, 0, "mine"},
        {"another file is written beside it",
         [](hdfsFS fs2) { writeAll(fs2, "/out/part_1", "other"); }, 0, "mine"},
        {"the file is deleted", [](hdfsFS fs2) { hdfsDelete(fs2, "/out/part_0", 0); }, -1, kAbsent},
        {"its directory is deleted", [](hdfsFS fs2) { hdfsDelete(fs2, "/out", 1); }, -1, kAbsent},
        {"its directory is deleted and made again with a file of the name",
         [](hdfsFS fs2) {
             hdfsDelete(fs2, "/out", 1);
             hdfsCreateDirectory(fs2, "/out");
             writeAll(fs2, "/out/part_0", "theirs");
         },
         -1, "theirs"},
        {"the name is renamed over by hand",
         [this](hdfsFS) {
             writeFile(local("/planted"), "planted");
             fs::rename(local("/planted"), local("/out/part_0"));
         },
         -1, "planted"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        fs::remove_all(root);
        hdfsFile f = hdfsOpenFile(c, "/out/part_0", O_WRONLY, 0, 0, 0);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(hdfsWrite(c, f, "mine", 4), 4);
        hdfsFS other = hdfsConnect("localhost", 9000);
        k.meanwhile(other);
        hdfsDisconnect(other);
        EXPECT_EQ(hdfsCloseFile(c, f), k.closed);
        if (k.closed != 0) {
            EXPECT_EQ(rootCause(), "/out/part_0 was deleted or replaced while open for writing");
        }
        const std::string path = local("/out/part_0");
        EXPECT_EQ(fs::exists(path) ? readFile(path) : kAbsent, k.after);
    }
}

// A crash between a create's two steps leaves its hidden temporary behind: listings do not
// show it, and the recursive delete that starts the next job removes it.
TEST_F(StandInFilesTest, ListingsLeaveCreateTemporariesOut) {
    writeFile(local("/out/.hdfs-creating.123.1"), "half");
    writeFile(local("/out/part_0"), "whole");
    EXPECT_EQ(listed(c, "/out"), "/out/part_0 ");
    EXPECT_EQ(hdfsDelete(c, "/out", 1), 0);
    EXPECT_FALSE(fs::exists(local("/out")));
}

}  // namespace
