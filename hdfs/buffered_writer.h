// Collects output text in memory and writes it in pieces of at least 8 MiB, either all
// into one file or into rolling part files (part_<w>_<k>) that never split an appended text.
#pragma once

#include <hdfs.h>

#include <vector>

constexpr int PART_SIZE_LIMIT = 8388608;

class BufferedWriter {
public:
    hdfsFS fs;         // not owned
    const char* path;  // the file (single-file form) or the directory; not owned
    int workerId;      // -1 marks the single-file writer
    int partNum;
    std::vector<char> pending;
    hdfsFile file;

    // Single-file writer: opens path at once.
    BufferedWriter(const char* path, hdfsFS fs);
    // Multi-file writer: opens part file 0 in the directory.
    BufferedWriter(const char* path, hdfsFS fs, int workerId);
    ~BufferedWriter();
    BufferedWriter(const BufferedWriter&) = delete;
    BufferedWriter& operator=(const BufferedWriter&) = delete;

    void append(const char* text);
    // Same, for callers that already know the length; inline, since the dump calls it
    // once per output line.
    void append(const char* bytes, int len) { pending.insert(pending.end(), bytes, bytes + len); }
    void spillIfFull();
    void nextHdl();

private:
    // Ends the process with message, the path of the file being written and the reason.
    [[noreturn]] void failed(const char* message) const;
};
