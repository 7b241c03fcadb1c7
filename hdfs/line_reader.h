// Hands out the lines of one open file, reading it in 64 KiB chunks. The chunk lives
// inside the object, so reading allocates nothing; the line buffer only grows. Lines are
// byte-exact: empty lines, carriage returns and NULs are handed on as they are.
#pragma once

#include <hdfs.h>

constexpr int READ_CHUNK_SIZE = 65536;
constexpr int LINE_BUF_INITIAL = 4096;
// Lengths are 32-bit and the capacity doubles, so a line must stay below 2^30 bytes; a
// longer one ends the process with one line naming the file and the line number.
constexpr int LINE_LEN_LIMIT = 1 << 30;

class LineReader {
public:
    char chunk[READ_CHUNK_SIZE];
    int chunkPos;
    int chunkLen;
    hdfsFS fs;
    hdfsFile file;
    bool lastChunk;  // a read has returned 0: the chunk holds the end of the file
    char* lineBuf;
    int lineLen;
    int lineCap;

    // Neither the connection nor the file is owned. name, when given, is the file's path
    // for the message of a line that is too long; it must outlive the reader.
    LineReader(hdfsFS fs, hdfsFile file, const char* name = nullptr);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    void fill();
    void nextLine();
    bool atEnd() const { return eof; }
    // The current line, NUL-terminated, writable in place until the next nextLine().
    char* lineText();

private:
    bool eof = false;
    const char* name;
    long long lineNum = 0;  // the number of the line being collected, from 1

    void appendLine(const char* bytes, int k);
};
