// Shared by the stand-in's tests: whole-file reads and writes through the libhdfs calls,
// giving texts that a table of expected results can hold.
#pragma once

#include <fcntl.h>
#include <hdfs.h>

#include <string>

inline const std::string kNull = "NULL";
inline const std::string kDir = "<dir>";
inline const std::string kAbsent = "<absent>";

// Opens for reading and returns the whole file, or "NULL".
inline std::string readAll(hdfsFS fs, const std::string& path, int flags = O_RDONLY) {
    hdfsFile f = hdfsOpenFile(fs, path.c_str(), flags, 0, 0, 0);
    if (f == nullptr) return kNull;
    std::string out;
    char buf[7];  // small, so that a file takes several calls
    tSize n;
    while ((n = hdfsRead(fs, f, buf, sizeof buf)) > 0) out.append(buf, n);
    hdfsCloseFile(fs, f);
    return n == 0 ? out : "read error";
}

// Opens with the flags, writes the text, closes: "0", or "NULL" when the open fails.
inline std::string writeAll(hdfsFS fs, const std::string& path, const std::string& text,
                            int flags = O_WRONLY | O_CREAT) {
    hdfsFile f = hdfsOpenFile(fs, path.c_str(), flags, 0, 0, 0);
    if (f == nullptr) return kNull;
    tSize n = hdfsWrite(fs, f, text.data(), static_cast<tSize>(text.size()));
    int flushed = hdfsFlush(fs, f);
    hdfsCloseFile(fs, f);
    return n == static_cast<tSize>(text.size()) && flushed == 0 ? "0" : "write error";
}

// The names a listing gives, or "NULL".
inline std::string listed(hdfsFS fs, const std::string& path) {
    int n = 0;
    hdfsFileInfo* infos = hdfsListDirectory(fs, path.c_str(), &n);
    if (infos == nullptr) return kNull;
    std::string names;
    for (int i = 0; i < n; ++i) names += std::string(infos[i].mName) + " ";
    hdfsFreeFileInfo(infos, n);
    return names;
}
