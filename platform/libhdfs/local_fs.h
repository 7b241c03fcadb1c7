// Internal to the stand-in: what a connection and an open file are, and the helpers that
// every call shares. A cluster connection is only a root directory; HDFS paths are mapped
// into it lexically, so "/a/../b" is "/b" and a path climbing above "/" is refused, and no
// symlink inside it is followed: HDFS paths have none, so one could only lead outside.
#pragma once

#include <fcntl.h>
#include <sys/types.h>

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
    // A namespace file open for writing: the directory it was created in (owned), its name
    // there and in the namespace, and its inode, so that the close can tell whether the
    // name still refers to the file written.
    int dir = -1;
    std::string leaf;
    std::string name;
    dev_t dev = 0;
    ino_t ino = 0;
};

// A create first makes its new file under a hidden name beginning with this, then renames
// it over the file's name; listings leave such names out.
constexpr const char kCreatePrefix[] = ".hdfs-creating.";
bool isCreateTemporary(const char* leaf);

// What the calling thread's last failed call knows beyond errno (which root, which mount
// point), handed out by hdfsGetLastExceptionRootCause. Calls whose failures the file layer
// explains clear it first, so it never describes an older failure.
void setFailureDetail(const std::string& text);
void clearFailureDetail();

// True while fs is a connection that has not been disconnected.
bool connectionLive(hdfsFS fs);

// True when file is open and is used through the live connection that opened it; otherwise
// errno is EBADF.
bool fileUsable(hdfsFS fs, hdfsFile file);

// Where a call acts on a path: a directory and one name in it. A cluster path's directory
// is reached beneath the namespace root with no symlink on the way, and the caller's *at
// call never follows the name either (statFlags, openFlags), so nothing a symlink points at
// is reached. A local path is used as given, from the working directory, following
// symlinks as the local file system does.
struct Location {
    int dir = AT_FDCWD;   // owned unless AT_FDCWD
    std::string leaf;     // the name in dir: the last name ("." for the root), or the local path
    bool follow = false;  // local paths only
    std::string name;     // the path's name in the namespace ("/a/b", "/" for the root), or
                          // the local path as given

    Location() = default;
    ~Location();
    Location(const Location&) = delete;
    Location& operator=(const Location&) = delete;

    int statFlags() const { return follow ? 0 : AT_SYMLINK_NOFOLLOW; }
    int openFlags() const { return follow ? 0 : O_NOFOLLOW; }
};

// Fills loc for path; with createParents the directories above the last name are created.
// False, with errno set, for a null or empty path, a connection that is not live, a path
// that climbs above the root or passes through a symlink, and a directory on the way that
// is missing or cannot be made. Callers report every such path as a missing file.
bool locate(hdfsFS fs, const char* path, bool createParents, Location* loc);

// mkdir -p: true when dir is a directory afterwards. Another process creating the same
// directories at the same time is not an error.
bool makeDirectories(const std::string& dir);

// Creates the directories above a file path.
bool makeParents(const std::string& file);
