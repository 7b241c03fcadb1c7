// What the two writers share about the files they write: the names of rolling part files,
// the step from one to the next, the message of a failed write and the close that ends each
// one. On HDFS the close is where the last blocks are acknowledged, so a failed close loses
// the end of the file and is fatal, like a failed write.
#pragma once

#include <hdfs.h>

#include <cstddef>

// "part_<w>_<k>" with a worker number w >= 0, else "part_<k>".
void formatPartName(char* name, size_t size, int workerId, int partNum);

// Closes a file written at path; a failure ends the process with one line naming it.
void closeWritten(hdfsFS fs, hdfsFile file, const char* path);
// The same for the part file partNum of directory dir, named as formatPartName names it.
void closeWrittenPart(hdfsFS fs, hdfsFile file, const char* dir, int workerId, int partNum);

// A write to a file failed: one line with the file's path and the reason, then exit -1.
[[noreturn]] void writeFailed(const char* message, const char* path);
// The same for the part file partNum of directory dir.
[[noreturn]] void writeFailedPart(const char* message, const char* dir, int workerId, int partNum);
// Rolls to the next part file of directory dir: when partNum > 0, flushes and closes file,
// part partNum - 1; then counts partNum on and returns part partNum - 1 opened for writing.
// Any failure ends the process with one line naming the file.
hdfsFile openNextPart(hdfsFS fs, hdfsFile file, const char* dir, int workerId, int& partNum);
