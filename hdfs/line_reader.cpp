// The chunked line reader. The newline search is memchr over the unconsumed part of the
// chunk, and each line's bytes are copied once, into lineBuf. Each chunk is read full, in as
// many reads as it takes; a read that returns 0 is the end of the file, and after it the
// reader reads no more.
#include "hdfs/line_reader.h"

#include <cstdlib>
#include <cstring>

#include "hdfs/line_reader_testing.h"
#include "runtime/fatal.h"

namespace {
int line_len_limit = LINE_LEN_LIMIT;
}

void set_line_length_limit(int bytes) { line_len_limit = bytes > 0 ? bytes : LINE_LEN_LIMIT; }

LineReader::LineReader(hdfsFS fs, hdfsFile file, const char* name)
    : chunkPos(0),
      chunkLen(0),
      fs(fs),
      file(file),
      lastChunk(false),
      lineBuf(nullptr),
      lineLen(0),
      lineCap(LINE_BUF_INITIAL),
      name(name) {
    fill();
    lineBuf = static_cast<char*>(std::malloc(lineCap));
    if (lineBuf == nullptr)
        fatal("Out of memory: cannot allocate a %d-byte line buffer!\n", lineCap);
}

LineReader::~LineReader() { std::free(lineBuf); }

// libhdfs promises only "up to" the length asked, so a short read says nothing about the
// end of the file: only a read that returns 0 does.
void LineReader::fill() {
    int len = 0;
    while (len < READ_CHUNK_SIZE) {
        int n = hdfsRead(fs, file, chunk + len, READ_CHUNK_SIZE - len);
        if (n < 0) fatal("Read Failure!\n");
        if (n == 0) {
            lastChunk = true;
            break;
        }
        len += n;
    }
    chunkLen = len;
    chunkPos = 0;
}

// Keeps at least one free byte behind the line for lineText's NUL. The length test is done
// in 64 bits, before any doubling, so neither lineLen nor lineCap can overflow.
void LineReader::appendLine(const char* bytes, int k) {
    long long need = static_cast<long long>(lineLen) + k;
    if (need >= lineCap) {
        if (need >= line_len_limit) {
            if (name != nullptr)
                fatal("Line too long in %s, line %lld: a line must be shorter than %d bytes!\n",
                      name, lineNum, line_len_limit);
            fatal("Line too long on line %lld: a line must be shorter than %d bytes!\n", lineNum,
                  line_len_limit);
        }
        int cap = lineCap;
        while (need >= cap) cap *= 2;
        char* grown = static_cast<char*>(std::realloc(lineBuf, cap));
        if (grown == nullptr)
            fatal("Out of memory: cannot grow the line buffer to %d bytes!\n", cap);
        lineBuf = grown;
        lineCap = cap;
    }
    std::memcpy(lineBuf + lineLen, bytes, k);
    lineLen += k;
}

void LineReader::nextLine() {
    lineLen = 0;
    if (chunkPos == chunkLen) {
        eof = true;
        return;
    }
    eof = false;
    lineNum++;
    for (;;) {
        const char* start = chunk + chunkPos;
        const char* newline =
            static_cast<const char*>(std::memchr(start, '\n', chunkLen - chunkPos));
        if (newline != nullptr) {
            appendLine(start, static_cast<int>(newline - start));
            chunkPos = static_cast<int>(newline - chunk) + 1;
            // A chunk-final newline: read on now, so that the end shows at the next call.
            if (chunkPos == chunkLen && !lastChunk) fill();
            return;
        }
        appendLine(start, chunkLen - chunkPos);
        chunkPos = chunkLen;
        if (lastChunk) return;  // the last line of a file without a final newline
        fill();
    }
}

char* LineReader::lineText() {
    lineBuf[lineLen] = '\0';
    return lineBuf;
}
