// Mounts below the namespace. The test process moves into a private mount namespace of its
// own, so no mount is seen outside it and each one ends with the process at the latest;
// each test also unmounts its mounts before its directory is removed. Without the right to
// mount (not root, or a sandbox) the tests report themselves skipped.
#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core_support.h"
#include "hdfs/buffered_writer.h"
#include "hdfs/connections.h"

namespace {

namespace fs = std::filesystem;
using ::testing::Eq;
using ::testing::ExitedWithCode;

// Once per process: a mount namespace of its own, with nothing propagating out of it.
bool privateMounts(std::string* why) {
    static int state = 0;
    static std::string reason;
    if (state == 0) {
        if (unshare(CLONE_NEWNS) == 0 &&
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0)
            state = 1;
        else {
            reason = std::strerror(errno);
            state = -1;
        }
    }
    *why = reason;
    return state == 1;
}

// A mount that lasts as long as the object.
class Mounted {
public:
    Mounted(const std::string& source, const std::string& target, const char* type,
            unsigned long flags, const char* data = nullptr)
        : target_(target) {
        ok_ = mount(source.c_str(), target.c_str(), type, flags, data) == 0;
        if (!ok_) ADD_FAILURE() << "mount on " << target << ": " << std::strerror(errno);
    }
    ~Mounted() {
        if (ok_) umount2(target_.c_str(), MNT_DETACH);
    }
    Mounted(const Mounted&) = delete;
    Mounted& operator=(const Mounted&) = delete;

private:
    std::string target_;
    bool ok_;
};

class MountTest : public NamespaceTest {
protected:
    void SetUp() override {
        NamespaceTest::SetUp();
        std::string why;
        if (!privateMounts(&why))
            GTEST_SKIP() << "SKIPPED: no private mount namespace here: " << why;
    }
};

const std::string kNoCrossing =
    " is a mount point, and a delete does not cross into another "
    "file system";

// A mount anywhere in a deleted tree fails the delete before anything is removed: neither
// the mounted files nor their neighbours on the namespace's own file system are touched.
TEST_F(MountTest, DeleteNeverCrossesAMount) {
    enum class Source { OutsideDirectory, Tmpfs, OutsideFile };
    struct Case {
        const char* label;
        Source source;
        const char* mountPoint;  // HDFS path
        const char* deleted;
        int recursive;
    };
    const Case cases[] = {
        {"bind mount of a directory on the same file system", Source::OutsideDirectory, "/out/sub",
         "/out", 1},
        {"bind mount deeper down", Source::OutsideDirectory, "/out/a/b/c", "/out", 1},
        {"the deleted directory is itself a mount point", Source::OutsideDirectory, "/out", "/out",
         1},
        {"tmpfs below", Source::Tmpfs, "/out/t", "/out", 1},
        {"a file mounted over a file", Source::OutsideFile, "/out/part_0", "/out/part_0", 0},
        {"a file mounted over a file, deleting its directory", Source::OutsideFile, "/out/part_0",
         "/out", 1},
    };
    hdfsFS c = hdfsConnect("localhost", 9000);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        fs::remove_all(root);
        fs::remove_all(base + "/outside");
        writeFile(local("/out/part_1"), "neighbour");
        writeFile(local("/out/a/b/c/x"), "under the mount point");
        writeFile(base + "/outside/dir/keep", "outside");
        writeFile(base + "/outside/file", "outside file");
        const std::string target = local(k.mountPoint);
        std::string source;
        const char* type = nullptr;
        unsigned long flags = MS_BIND;
        if (k.source == Source::OutsideDirectory) {
            source = base + "/outside/dir";
            fs::create_directories(target);
        } else if (k.source == Source::Tmpfs) {
            source = "tmpfs";
            type = "tmpfs";
            flags = 0;
            fs::create_directories(target);
        } else {
            source = base + "/outside/file";
            writeFile(target, "");
        }
        {
            Mounted m(source, target, type, flags, type != nullptr ? "size=64k" : nullptr);
            if (k.source == Source::Tmpfs) writeFile(target + "/keep", "on tmpfs");
            EXPECT_EQ(hdfsDelete(c, k.deleted, k.recursive), -1);
            EXPECT_EQ(rootCause(), k.mountPoint + kNoCrossing);
            if (k.source == Source::Tmpfs) {
                EXPECT_EQ(readFile(target + "/keep"), "on tmpfs");
            }
        }
        EXPECT_EQ(readFile(local("/out/part_1")), "neighbour");
        EXPECT_EQ(readFile(local("/out/a/b/c/x")), "under the mount point");
        EXPECT_EQ(readFile(base + "/outside/dir/keep"), "outside");
        EXPECT_EQ(readFile(base + "/outside/file"), "outside file");
        EXPECT_EQ(hdfsDelete(c, "/out", 1), 0) << "unmounted, the tree deletes";
    }
    hdfsDisconnect(c);
}

// The job's start-of-job delete names the mount point in its one line.
TEST_F(MountTest, DirCheckNamesTheMountPoint) {
    writeFile(local("/out/part_0"), "earlier");
    writeFile(base + "/outside/keep", "outside");
    fs::create_directories(local("/out/sub"));
    Mounted m(base + "/outside", local("/out/sub"), nullptr, MS_BIND);
    EXPECT_EXIT(dirCheck("/out", true), ExitedWithCode(255),
                Eq("Error deleting /out! /out/sub" + kNoCrossing + "\n"));
    EXPECT_EQ(readFile(local("/out/part_0")), "earlier");
    EXPECT_EQ(readFile(local("/out/sub/keep")), "outside");
}

// A full file system: the write's line names the file and the reason.
TEST_F(MountTest, FullDiskNamesTheFileAndTheReason) {
    fs::create_directories(local("/out"));
    Mounted m("tmpfs", local("/out"), "tmpfs", 0, "size=64k");
    static const std::string text(256 * 1024, 'r');
    const struct {
        const char* label;
        int workerId;  // -2: the single-file writer of /out/part_0
        const char* file;
    } cases[] = {{"single-file writer", -2, "/out/part_0"},
                 {"multi-file writer", 3, "/out/part_3_0"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.label);
        EXPECT_EXIT(
            {
                hdfsFS fs = getHdfsFS();
                BufferedWriter* w = k.workerId == -2 ? new BufferedWriter("/out/part_0", fs)
                                                     : new BufferedWriter("/out", fs, k.workerId);
                w->append(text.c_str());
                delete w;
                std::exit(0);
            },
            ExitedWithCode(255),
            Eq(std::string("Failed to write file! ") + k.file + ": No space left on device\n"));
    }
}

}  // namespace
