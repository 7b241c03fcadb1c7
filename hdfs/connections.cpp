// Connections, handles and the directory checks of a job. Opening never fails towards the
// caller (one line on standard error, exit -1); the checks' refusals return -1 after the
// connection is closed, while a failed delete or create ends the process with it open.
#include "hdfs/connections.h"

#include <fcntl.h>

#include <cstdio>
#include <cstring>

#include "hdfs/failure_reason.h"
#include "runtime/fatal.h"

hdfsFS getHdfsFS() {
    hdfsFS fs = hdfsConnect(NAME_NODE_HOST, NAME_NODE_PORT);
    if (fs == nullptr) fatal("Failed to connect to HDFS! %s\n", failureReason());
    return fs;
}

hdfsFS getlocalFS() {
    hdfsFS fs = hdfsConnect(nullptr, 0);
    if (fs == nullptr) fatal("Failed to connect to 'local' FS!\n");
    return fs;
}

// The creation flag is ignored by libhdfs; zeros select its configured buffer size,
// replication and block size.
hdfsFile getRHandle(const char* path, hdfsFS fs) {
    hdfsFile file = hdfsOpenFile(fs, path, O_RDONLY | O_CREAT, 0, 0, 0);
    if (file == nullptr) fatal("Failed to open %s for reading! %s\n", path, failureReason());
    return file;
}

hdfsFile getWHandle(const char* path, hdfsFS fs) {
    hdfsFile file = hdfsOpenFile(fs, path, O_WRONLY | O_CREAT, 0, 0, 0);
    if (file == nullptr) fatal("Failed to open %s for writing! %s\n", path, failureReason());
    return file;
}

// libhdfs refuses read-write opens, so this always ends the process; nothing calls it.
hdfsFile getRWHandle(const char* path, hdfsFS fs) {
    hdfsFile file = hdfsOpenFile(fs, path, O_RDWR | O_CREAT, 0, 0, 0);
    if (file == nullptr) fatal("Failed to open %s!\n", path);
    return file;
}

namespace {

int refuse(hdfsFS fs) {
    hdfsDisconnect(fs);
    return -1;
}

// The steps shared by all forms once the inputs are found: refuse or delete an existing
// output, then create it empty.
int prepareOutput(hdfsFS fs, const char* output, bool print, bool force) {
    if (hdfsExists(fs, output) == 0) {
        if (!force) {
            if (print) std::fprintf(stderr, "Output path \"%s\" already exists!\n", output);
            return refuse(fs);
        }
        if (hdfsDelete(fs, output, 1) == -1) {
            if (print) fatal("Error deleting %s! %s\n", output, failureReason());
            fatal_exit();
        }
    }
    if (hdfsCreateDirectory(fs, output) == -1) {
        if (print) fatal("Failed to create folder %s!\n", output);
        fatal_exit();
    }
    hdfsDisconnect(fs);
    return 0;
}

}  // namespace

int dirCheck(const char* input, const char* output, bool print, bool force) {
    hdfsFS fs = getHdfsFS();
    if (hdfsExists(fs, input) != 0) {
        if (print) std::fprintf(stderr, "Input path \"%s\" does not exist!\n", input);
        return refuse(fs);
    }
    return prepareOutput(fs, output, print, force);
}

int dirCheck(const std::vector<std::string>& inputs, const char* output, bool print, bool force) {
    hdfsFS fs = getHdfsFS();
    for (const std::string& input : inputs) {
        if (hdfsExists(fs, input.c_str()) != 0) {
            if (print) std::fprintf(stderr, "Input path \"%s\" does not exist!\n", input.c_str());
            return refuse(fs);
        }
    }
    return prepareOutput(fs, output, print, force);
}

int dirCheck(const char* output, bool force) {
    return prepareOutput(getHdfsFS(), output, true, force);
}

namespace {

// n for a file named "part_<n>" with n in decimal as a worker's rank is written (no
// leading zero, within int); -1 for any other name.
int partIndex(const char* path) {
    const char* slash = std::strrchr(path, '/');
    const char* name = slash != nullptr ? slash + 1 : path;
    if (std::strncmp(name, "part_", 5) != 0) return -1;
    const char* digits = name + 5;
    const size_t len = std::strlen(digits);
    if (len == 0 || len > 9 || (digits[0] == '0' && len > 1)) return -1;
    int n = 0;
    for (const char* p = digits; *p != '\0'; p++) {
        if (*p < '0' || *p > '9') return -1;
        n = n * 10 + (*p - '0');
    }
    return n;
}

const char* workersWord(long long n) { return n == 1 ? "worker" : "workers"; }
const char* wasWord(long long n) { return n == 1 ? "was" : "were"; }

}  // namespace

int partFilesCheck(const char* input, int workers) {
    hdfsFS fs = getHdfsFS();
    int n = 0;
    hdfsFileInfo* infos = hdfsListDirectory(fs, input, &n);
    if (infos == nullptr) {
        hdfsDisconnect(fs);
        return 0;
    }
    std::vector<bool> present(workers > 0 ? workers : 0, false);
    long long highest = -1;
    for (int i = 0; i < n; i++) {
        if (infos[i].mKind != kObjectKindFile) continue;
        const int index = partIndex(infos[i].mName);
        if (index < 0) continue;
        if (index > highest) highest = index;
        if (index < workers) present[index] = true;
    }
    hdfsFreeFileInfo(infos, n);
    hdfsDisconnect(fs);
    if (highest < 0) {
        std::fprintf(stderr, "The input %s holds no part files, but %d %s %s started\n", input,
                     workers, workersWord(workers), wasWord(workers));
        return -1;
    }
    if (highest + 1 != workers) {
        std::fprintf(stderr, "The input %s holds part files for %lld %s, but %d %s started\n",
                     input, highest + 1, workersWord(highest + 1), workers, wasWord(workers));
        return -1;
    }
    for (int w = 0; w < workers; w++) {
        if (!present[w]) {
            std::fprintf(stderr, "The input %s has no part_%d, but %d %s %s started\n", input, w,
                         workers, workersWord(workers), wasWord(workers));
            return -1;
        }
    }
    return 0;
}
