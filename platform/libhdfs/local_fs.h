// Internal to the stand-in: what a connection and an open file are, and the helpers that
// every call shares. A cluster connection is only a root directory; HDFS paths are mapped
// into it lexically, so "/a/../b" is "/b" and a path climbing above "/" is refused.
#pragma once

#include <string>

#include "hdfs.h"

struct hdfs_internal {
    bool cluster;               // false: the local file system, paths used as given
    std::string root;           // cluster: absolute local directory holding the namespace
    unsigned long long serial;  // unique in the process, so a reused address is told apart
};

// A file belongs to the connection that opened it. Like libhdfs, the stand-in refuses a file
// used through another connection or after its own was closed, which catches a file layer
// that disconnects before it has written and closed its files.
struct hdfsFile_internal {
    int fd;
    bool writing;
    hdfsFS owner;
    unsigned long long owner_serial;
};

// True while fs is a connection that has not been disconnected.
bool connectionLive(hdfsFS fs);

// True when file is open and is used through the live connection that opened it; otherwise
// errno is EBADF.
bool fileUsable(hdfsFS fs, hdfsFile file);

// The local path of an HDFS path and its normalised name in the namespace ("/a/b", "/" for
// the root; the path as given on the local file system). False for a null or empty path,
// for one that leaves the namespace, which callers report as a missing file, and for a
// connection that is not live.
bool resolvePath(hdfsFS fs, const char* path, std::string* local, std::string* name);

// mkdir -p: true when dir is a directory afterwards. Another process creating the same
// directories at the same time is not an error.
bool makeDirectories(const std::string& dir);

// Creates the directories above a file path.
bool makeParents(const std::string& file);
