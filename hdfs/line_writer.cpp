// LineWriter: every line costs two hdfsWrite calls (the line, then its newline) and nothing
// is buffered, so the size test before each line is all that keeps part files within bounds.
#include "hdfs/line_writer.h"

#include "hdfs/buffered_writer.h"
#include "hdfs/part_file.h"

const char* newLine = "\n";

LineWriter::LineWriter(const char* path, hdfsFS fs, int workerId)
    : fs(fs), path(path), workerId(workerId), partNum(0), partBytes(0), file(nullptr) {
    nextHdl();
}

LineWriter::~LineWriter() {
    if (hdfsFlush(fs, file) != 0) writeFailedPart("Failed to 'flush'", path, workerId, partNum - 1);
    closeWrittenPart(fs, file, path, workerId, partNum - 1);
}

void LineWriter::nextHdl() {
    file = openNextPart(fs, file, path, workerId, partNum);
    partBytes = 0;
}

void LineWriter::putLine(const char* bytes, int len) {
    // 64-bit sum: an over-long line can already have pushed partBytes past the limit.
    if (static_cast<long long>(partBytes) + len > PART_SIZE_LIMIT - 1) nextHdl();
    tSize n = hdfsWrite(fs, file, bytes, len);
    if (n == -1) writeFailedPart("Failed to write file!", path, workerId, partNum - 1);
    partBytes += n;
    if (hdfsWrite(fs, file, newLine, 1) == -1)
        writeFailedPart("Failed to create a new line!", path, workerId, partNum - 1);
    partBytes += 1;
}
