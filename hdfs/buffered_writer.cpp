// The buffered part-file writer. Text collects in one vector whose capacity survives every
// spill; a spill is one hdfsWrite of all of it, and only the owner's spillIfFull starts one,
// so the multi-file writer never splits an appended text across part files.
#include "hdfs/buffered_writer.h"

#include <cstring>

#include "hdfs/connections.h"
#include "hdfs/part_file.h"

BufferedWriter::BufferedWriter(const char* path, hdfsFS fs)
    : fs(fs), path(path), workerId(-1), partNum(0), file(nullptr) {
    file = getWHandle(path, fs);
}

BufferedWriter::BufferedWriter(const char* path, hdfsFS fs, int workerId)
    : fs(fs), path(path), workerId(workerId), partNum(0), file(nullptr) {
    nextHdl();
}

BufferedWriter::~BufferedWriter() {
    // Also a write of 0 bytes, so that the last part file is written like the others.
    if (hdfsWrite(fs, file, pending.data(), static_cast<tSize>(pending.size())) == -1)
        failed("Failed to write file!");
    pending.clear();
    if (hdfsFlush(fs, file) != 0) failed("Failed to 'flush'");
    if (partNum == 0)  // the single-file writer
        closeWritten(fs, file, path);
    else
        closeWrittenPart(fs, file, path, workerId, partNum - 1);
    std::vector<char>().swap(pending);
}

void BufferedWriter::failed(const char* message) const {
    if (partNum == 0)  // the single-file writer
        writeFailed(message, path);
    writeFailedPart(message, path, workerId, partNum - 1);
}

void BufferedWriter::append(const char* text) { append(text, static_cast<int>(std::strlen(text))); }

void BufferedWriter::spillIfFull() {
    if (pending.size() <= static_cast<size_t>(PART_SIZE_LIMIT - 1)) return;
    if (hdfsWrite(fs, file, pending.data(), static_cast<tSize>(pending.size())) == -1)
        failed("Failed to write file!");
    pending.clear();
    if (workerId != -1) nextHdl();
}

void BufferedWriter::nextHdl() { file = openNextPart(fs, file, path, workerId, partNum); }
