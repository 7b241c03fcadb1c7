// The part-file name goes into the caller's fixed buffer; a full path is formatted only
// when a close fails, to name the file in the message.
#include "hdfs/part_file.h"

#include <cstdio>

#include "runtime/fatal.h"

void formatPartName(char* name, size_t size, int workerId, int partNum) {
    if (workerId >= 0)
        std::snprintf(name, size, "part_%d_%d", workerId, partNum);
    else
        std::snprintf(name, size, "part_%d", partNum);
}

void closeWritten(hdfsFS fs, hdfsFile file, const char* path) {
    if (hdfsCloseFile(fs, file) != 0) fatal("Failed to close %s!\n", path);
}

void closeWrittenPart(hdfsFS fs, hdfsFile file, const char* dir, int workerId, int partNum) {
    if (hdfsCloseFile(fs, file) == 0) return;
    char name[32];
    formatPartName(name, sizeof name, workerId, partNum);
    fatal("Failed to close %s/%s!\n", dir, name);
}
