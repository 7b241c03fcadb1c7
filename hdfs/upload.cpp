// put and putf: the destination directory is made (or refused) before the local file is
// opened, so an unreadable local file leaves an empty directory behind. Both hold their
// two connections for the whole copy and release everything in one fixed order.
#include "hdfs/upload.h"

#include <hdfs.h>

#include "hdfs/connections.h"
#include "hdfs/line_reader.h"
#include "hdfs/line_writer.h"

namespace {

// Copies the local file line by line into the (already created) directory.
void copyLines(const char* localPath, const char* hdfsDir) {
    hdfsFS fs = getHdfsFS();
    hdfsFS lfs = getlocalFS();
    hdfsFile in = getRHandle(localPath, lfs);
    // The reader holds a 64 KiB chunk: kept off the stack.
    LineReader* reader = new LineReader(lfs, in, localPath);
    LineWriter* writer = new LineWriter(hdfsDir, fs, -1);
    for (;;) {
        reader->nextLine();
        if (reader->atEnd()) break;
        writer->putLine(reader->lineBuf, reader->lineLen);
    }
    hdfsCloseFile(lfs, in);
    delete reader;
    delete writer;
    hdfsDisconnect(lfs);
    hdfsDisconnect(fs);
}

}  // namespace

void put(const char* localPath, const char* hdfsDir) {
    if (dirCheck(hdfsDir, false) == -1) return;
    copyLines(localPath, hdfsDir);
}

void putf(const char* localPath, const char* hdfsDir) {
    // A refusal is impossible with the force flag; any failure has ended the process.
    dirCheck(hdfsDir, true);
    copyLines(localPath, hdfsDir);
}
