// Connections, handles and the directory checks of a job. Opening never fails towards the
// caller (one line on standard error, exit -1); the checks' refusals return -1 after the
// connection is closed, while a failed delete or create ends the process with it open.
#include "hdfs/connections.h"

#include <fcntl.h>

#include <cstdio>

#include "runtime/fatal.h"

hdfsFS getHdfsFS() {
    hdfsFS fs = hdfsConnect(NAME_NODE_HOST, NAME_NODE_PORT);
    if (fs == nullptr) fatal("Failed to connect to HDFS!\n");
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
    if (file == nullptr) fatal("Failed to open %s for reading!\n", path);
    return file;
}

hdfsFile getWHandle(const char* path, hdfsFS fs) {
    hdfsFile file = hdfsOpenFile(fs, path, O_WRONLY | O_CREAT, 0, 0, 0);
    if (file == nullptr) fatal("Failed to open %s for writing!\n", path);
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
            if (print) fatal("Error deleting %s!\n", output);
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
