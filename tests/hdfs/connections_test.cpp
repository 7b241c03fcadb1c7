// Connections, handles and dirCheck: every form's cases in one table (return value, the
// exact standard-error text, and what is left in the namespace), and the paths that end the
// process as death tests with their exact single line and status 255.
#include "hdfs/connections.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core_support.h"

namespace {

using ::testing::Eq;
using ::testing::ExitedWithCode;

// Collects what a call writes to standard error.
class StderrCapture {
public:
    // Works on descriptor 2 itself, so text written through stdio and text written straight to the
    // descriptor both land in the file. The flush first sends earlier output to the old target.
    explicit StderrCapture(const std::string& file) : file_(file) {
        std::fflush(stderr);
        saved_ = dup(2);
        // Truncated on opening, because the table test uses the same file for one case after
        // another.
        int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        // Descriptor 2 now refers to the open file by itself, so this extra one can go.
        close(fd);
    }
    // Puts standard error back and returns the captured text. The flush must come before dup2, or
    // text still buffered would go to the restored target. Call it once per capture: it closes
    // saved_.
    std::string finish() {
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        return testsupport::read_file(file_);
    }

private:
    std::string file_;
    // Duplicate of the original descriptor 2, held from the constructor to finish().
    int saved_;
};

using ConnectionsTest = NamespaceTest;

TEST_F(ConnectionsTest, HandlesOpenForReadingAndWriting) {
    hdfsFS fs = getHdfsFS();
    writeFile(local("/f"), "old text");
    hdfsFile w = getWHandle("/f", fs);  // empties it
    EXPECT_EQ(readFile(local("/f")), "");
    EXPECT_EQ(hdfsWrite(fs, w, "new", 3), 3);
    hdfsCloseFile(fs, w);
    hdfsFile r = getRHandle("/f", fs);
    char buf[8];
    // The buffer has room for 8 bytes, so a result of 3 shows that the file holds just the new
    // text and nothing of the old.
    EXPECT_EQ(hdfsRead(fs, r, buf, sizeof buf), 3);
    hdfsCloseFile(fs, r);
    hdfsDisconnect(fs);

    hdfsFS localFs = getlocalFS();
    // The same file as before, now named by its real path under root.
    r = getRHandle(local("/f").c_str(), localFs);  // the local connection: paths as given
    hdfsCloseFile(localFs, r);
    hdfsDisconnect(localFs);
}

TEST_F(ConnectionsTest, FailuresToConnectOrOpenEndTheProcess) {
    hdfsFS fs = getHdfsFS();
    // Needs no fault: the file is simply absent.
    EXPECT_EXIT(getRHandle("/missing/file", fs), ExitedWithCode(255),
                Eq("Failed to open /missing/file for reading! No such file or directory\n"));
    // The open that fails happens in the child, so this process still has the fault armed
    // afterwards; hence the reset before the next check.
    hdfs_fail_nth(HdfsOp::Open, 1);
    EXPECT_EXIT(getWHandle("/w", fs), ExitedWithCode(255),
                Eq("Failed to open /w for writing! Input/output error\n"));
    hdfs_faults_reset();
    // The file exists and no fault is armed, so the failure comes from the mode: HDFS does not
    // open a file for reading and writing at once.
    writeFile(local("/rw"), "x");
    EXPECT_EXIT(getRWHandle("/rw", fs), ExitedWithCode(255), Eq("Failed to open /rw!\n"));
    hdfsDisconnect(fs);

    // A regular file used as a parent directory, so creating "ns" below it fails with "Not a
    // directory".
    writeFile(base + "/plain", "");
    // Replaces the root set by the fixture for the rest of this test; TearDown unsets the
    // variable.
    setenv("HDFS_LOCAL_ROOT", (base + "/plain/ns").c_str(), 1);  // cannot be created
    EXPECT_EXIT(getHdfsFS(), ExitedWithCode(255),
                Eq("Failed to connect to HDFS! The namespace root " + base +
                   "/plain/ns cannot be made (named by HDFS_LOCAL_ROOT): Not a directory\n"));

    // The local file system cannot refuse a connection by itself; the fault point does.
    hdfs_fail_nth(HdfsOp::ConnectLocal, 1);
    EXPECT_EXIT(getlocalFS(), ExitedWithCode(255), Eq("Failed to connect to 'local' FS!\n"));
}

// Every connection the layer hands out is counted until it is disconnected, so a phase that
// forgets to release one shows.
TEST_F(ConnectionsTest, LiveConnectionsAreCountedUntilDisconnected) {
    // Counts are compared with this starting value, not with zero, so connections already open in
    // the process do not matter.
    const int before = hdfs_live_connections();
    hdfsFS cluster = getHdfsFS();
    hdfsFS localFs = getlocalFS();
    EXPECT_EQ(hdfs_live_connections(), before + 2);
    hdfsDisconnect(cluster);
    EXPECT_EQ(hdfs_live_connections(), before + 1);
    EXPECT_EQ(hdfsDisconnect(cluster), -1);  // already gone: not counted twice
    hdfsDisconnect(localFs);
    EXPECT_EQ(hdfs_live_connections(), before);
    // dirCheck opens and closes its own on every outcome that returns.
    writeFile(local("/in/f"), "x");
    EXPECT_EQ(dirCheck("/in", "/out", false, false), 0);
    // The call above created /out, so without force the same call is now refused.
    EXPECT_EQ(dirCheck("/in", "/out", false, false), -1);
    EXPECT_EQ(dirCheck("/missing", "/out2", false, false), -1);
    EXPECT_EQ(hdfs_live_connections(), before);
}

// The three ways to call dirCheck: one input and an output, a vector of inputs and an output, or a
// single directory with no input.
enum class Form { InputOutput, SeveralInputs, OneDirectory };

// One call of dirCheck with the state before it and the result after it. The OneDirectory form
// takes neither inputs nor print, so run() ignores them there.
struct DirCase {
    const char* label;
    Form form;
    std::vector<std::string> inputs;  // InputOutput uses inputs[0]
    bool outputExists;                // /out with /out/old and /out/sub/older
    bool print;
    bool force;
    int expected;
    std::string stderrText;
    // Created means /out exists and is empty, Untouched that both old files keep their bytes,
    // Absent that there is no /out.
    enum { Created, Untouched, Absent } outputAfter;
};

class DirCheckTest : public NamespaceTest {
protected:
    // Rebuilds the namespace from nothing, so a case does not depend on what the one before it
    // deleted or created.
    void prepare(bool outputExists) {
        std::filesystem::remove_all(root);
        writeFile(local("/in/part_0"), "1\n");
        writeFile(local("/in2/part_0"), "2\n");
        std::filesystem::create_directories(root);
        if (outputExists) {
            writeFile(local("/out/old"), "old");
            // A file one level down, so recreating the output has to delete a whole tree.
            writeFile(local("/out/sub/older"), "older");
        }
    }

    // Picks the overload by form. The output is /out throughout, which is what prepare() sets up
    // and the checks look at.
    static int run(const DirCase& c) {
        switch (c.form) {
            case Form::InputOutput:
                return dirCheck(c.inputs[0].c_str(), "/out", c.print, c.force);
            case Form::SeveralInputs:
                return dirCheck(c.inputs, "/out", c.print, c.force);
            case Form::OneDirectory:
                return dirCheck("/out", c.force);
        }
        // Reached for no enumerator of Form; 99 matches neither expected result, 0 or -1.
        return 99;
    }
};

TEST_F(DirCheckTest, ReadiesOrRefusesTheOutputDirectory) {
    const std::string outExists = "Output path \"/out\" already exists!\n";
    const std::string missing = "Input path \"/nope\" does not exist!\n";
    const std::string gone1 = "Input path \"/gone1\" does not exist!\n";
    const auto IO = Form::InputOutput, Several = Form::SeveralInputs, One = Form::OneDirectory;
    const auto Created = DirCase::Created, Untouched = DirCase::Untouched, Absent = DirCase::Absent;
    // clang-format off
    const std::vector<DirCase> cases = {
        // label
        //  form    inputs                        out?   print  force  rc   stderr     after
        {"new output",
         IO,      {"/in"},                      false, true,  false, 0,   "",        Created},
        {"new output, force",
         IO,      {"/in"},                      false, true,  true,  0,   "",        Created},
        {"existing output, force: recreated empty",
         IO,      {"/in"},                      true,  true,  true,  0,   "",        Created},
        {"existing output, no force",
         IO,      {"/in"},                      true,  true,  false, -1,  outExists, Untouched},
        {"existing output, no force, quiet",
         IO,      {"/in"},                      true,  false, false, -1,  "",        Untouched},
        {"missing input: output left alone even with force",
         IO,      {"/nope"},                    true,  true,  true,  -1,  missing,   Untouched},
        {"missing input: output not created",
         IO,      {"/nope"},                    false, true,  false, -1,  missing,   Absent},
        {"missing input, quiet",
         IO,      {"/nope"},                    false, false, true,  -1,  "",        Absent},
        {"several: all present",
         Several, {"/in", "/in2"},              true,  true,  true,  0,   "",        Created},
        {"several: only the first missing one is named",
         Several, {"/in", "/gone1", "/gone2"},  false, true,  false, -1,  gone1,     Absent},
        {"several: two missing, quiet",
         Several, {"/gone1", "/gone2"},         true,  false, true,  -1,  "",        Untouched},
        {"several: empty vector acts on the output alone",
         Several, {},                           true,  true,  true,  0,   "",        Created},
        {"several: empty vector, no force",
         Several, {},                           true,  true,  false, -1,  outExists, Untouched},
        {"one directory: new",
         One,     {},                           false, false, false, 0,   "",        Created},
        {"one directory: existing, force",
         One,     {},                           true,  false, true,  0,   "",        Created},
        {"one directory: existing, no force, always printed",
         One,     {},                           true,  false, false, -1,  outExists, Untouched},
    };
    // clang-format on
    for (const DirCase& c : cases) {
        SCOPED_TRACE(c.label);
        prepare(c.outputExists);
        // Opened after prepare(), and kept in base, not in root, so that prepare() does not delete
        // it and it is no part of the namespace.
        StderrCapture capture(base + "/stderr");
        int result = run(c);
        // Standard error is restored before the first expectation, so the capture covers the
        // dirCheck call alone.
        std::string text = capture.finish();
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(text, c.stderrText);
        switch (c.outputAfter) {
            case DirCase::Created:
                // An assertion that stops the test, because is_empty throws on a path that does
                // not exist.
                ASSERT_TRUE(std::filesystem::is_directory(local("/out")));
                EXPECT_TRUE(std::filesystem::is_empty(local("/out")));
                break;
            case DirCase::Untouched:
                EXPECT_EQ(readFile(local("/out/old")), "old");
                EXPECT_EQ(readFile(local("/out/sub/older")), "older");
                break;
            case DirCase::Absent:
                EXPECT_FALSE(exists(local("/out")));
                break;
        }
        EXPECT_TRUE(exists(local("/in/part_0"))) << "inputs are never changed";
    }
}

// A case where the delete or the create fails. There is no force field: the test passes true,
// since an existing /out is deleted only with force.
struct DirDeathCase {
    const char* label;
    Form form;
    // Silences the message but not the exit: the quiet cases expect empty standard error and still
    // status 255. The one-directory form prints regardless.
    bool print;
    // With CreateDirectory failing, true means the delete succeeds first and the create after it
    // fails.
    bool outputExists;
    HdfsOp failing;
    std::string stderrText;
};

TEST_F(DirCheckTest, FailedDeleteOrCreateEndsTheProcess) {
    const std::vector<DirDeathCase> cases = {
        {"delete fails", Form::InputOutput, true, true, HdfsOp::Delete,
         "Error deleting /out! Input/output error\n"},
        {"delete fails, quiet", Form::InputOutput, false, true, HdfsOp::Delete, ""},
        {"create fails", Form::InputOutput, true, false, HdfsOp::CreateDirectory,
         "Failed to create folder /out!\n"},
        {"create fails after the delete", Form::SeveralInputs, true, true, HdfsOp::CreateDirectory,
         "Failed to create folder /out!\n"},
        {"create fails, quiet", Form::SeveralInputs, false, false, HdfsOp::CreateDirectory, ""},
        {"one directory: delete fails, printed", Form::OneDirectory, false, true, HdfsOp::Delete,
         "Error deleting /out! Input/output error\n"},
        {"one directory: create fails, printed", Form::OneDirectory, false, false,
         HdfsOp::CreateDirectory, "Failed to create folder /out!\n"},
    };
    for (const DirDeathCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Also needed because the child works on the same local files: where the create fails
        // after the delete, /out is really gone afterwards.
        prepare(c.outputExists);
        hdfs_faults_reset();
        // The input and output files are made through std::filesystem and so are not counted; the
        // first delete or create that dirCheck itself makes is the one that fails.
        hdfs_fail_nth(c.failing, 1);
        // /in exists, so the input check passes and the call gets as far as the output. The values
        // after force only fill fields that run() does not read.
        DirCase call{c.label, c.form, {"/in"}, c.outputExists, c.print, true, 0, "", {}};
        // No exit(0) is needed here: if run() returns, the death test reports that the statement
        // did not end the process.
        EXPECT_EXIT(run(call), ExitedWithCode(255), Eq(c.stderrText));
    }
}

}  // namespace
