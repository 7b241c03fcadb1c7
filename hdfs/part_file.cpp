// Part-file names go into fixed buffers; a message names the whole path of the file that
// failed and the reason.
#include "hdfs/part_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hdfs/connections.h"
#include "hdfs/failure_reason.h"
#include "runtime/fatal.h"

// With 32-bit ints the longest name takes 28 bytes including the NUL (5 + 10 + 1 + 11 + 1), so the
// callers' 32-byte buffers hold it whole.
void formatPartName(char* name, size_t size, int workerId, int partNum) {
    if (workerId >= 0)
        std::snprintf(name, size, "part_%d_%d", workerId, partNum);
    else
        std::snprintf(name, size, "part_%d", partNum);
}

void closeWritten(hdfsFS fs, hdfsFile file, const char* path) {
    if (hdfsCloseFile(fs, file) != 0) fatal("Failed to close %s! %s\n", path, failureReason());
}

void closeWrittenPart(hdfsFS fs, hdfsFile file, const char* dir, int workerId, int partNum) {
    if (hdfsCloseFile(fs, file) == 0) return;
    // Taken before the name is formatted, because the fallback reads errno, which a later library
    // call may change.
    const char* reason = failureReason();
    char name[32];
    formatPartName(name, sizeof name, workerId, partNum);
    fatal("Failed to close %s/%s! %s\n", dir, name, reason);
}

void writeFailed(const char* message, const char* path) {
    fatal("%s %s: %s\n", message, path, failureReason());
}

void writeFailedPart(const char* message, const char* dir, int workerId, int partNum) {
    const char* reason = failureReason();
    char name[32];
    formatPartName(name, sizeof name, workerId, partNum);
    fatal("%s %s/%s: %s\n", message, dir, name, reason);
}

hdfsFile openNextPart(hdfsFS fs, hdfsFile file, const char* dir, int workerId, int& partNum) {
    char name[32];
    formatPartName(name, sizeof name, workerId, partNum);
    // On the first call partNum is 0 and file is still null, so there is nothing to flush or
    // close.
    if (partNum > 0) {
        if (hdfsFlush(fs, file) != 0)
            writeFailedPart("Failed to 'flush'", dir, workerId, partNum - 1);
        closeWrittenPart(fs, file, dir, workerId, partNum - 1);
    }
    // name already holds the old number: 0 opens part_0 and leaves partNum at 1, so the writers'
    // partNum - 1 names the open file.
    partNum++;
    // The 2 covers the slash and the NUL: "/out" and "part_3_0" need 4 + 8 + 2 = 14 bytes.
    const size_t size = std::strlen(dir) + std::strlen(name) + 2;
    char* full = static_cast<char*>(std::malloc(size));
    if (full == nullptr) fatal("Out of memory: cannot name a part file of %s!\n", dir);
    std::snprintf(full, size, "%s/%s", dir, name);
    hdfsFile next = getWHandle(full, fs);
    std::free(full);
    return next;
}
