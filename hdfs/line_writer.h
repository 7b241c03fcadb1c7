// Unbuffered writer of whole lines into the part files of one directory (part_0, part_1, ...
// or part_<w>_0, ... with a worker number). It moves to a new part file before a line that
// would bring the current one past PART_SIZE_LIMIT - 1 bytes, so no part file ends inside a
// line and only a single over-long line can make one larger than the limit.
#pragma once

#include <hdfs.h>

// The one-byte text written after every line.
extern const char* newLine;

class LineWriter {
public:
    hdfsFS fs;         // not owned
    const char* path;  // the destination directory; not owned
    int workerId;      // -1: no worker number in the part-file names
    int partNum;       // part files opened so far, also the index of the next one
    int partBytes;     // bytes written to the current part file
    hdfsFile file;

    // Opens part file 0 in the directory at once.
    LineWriter(const char* path, hdfsFS fs, int workerId);
    // Flushes and closes the last part file; the connection stays open.
    ~LineWriter();
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    void nextHdl();
    // Writes the line and a newline; the newline is not counted against the part-size bound.
    void putLine(const char* bytes, int len);
};
