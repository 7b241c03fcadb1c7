// Open files of the stand-in: a POSIX descriptor each, written through with no buffer of
// our own, so another handle or process sees the bytes at once and hdfsFlush has nothing
// to do. hdfsRead loops over short POSIX reads, so it fills the buffer unless the file ends
// (or a test has asked for short reads, which libhdfs' contract allows).
//
// In the namespace only regular files are files, and a create behaves as HDFS's does: it
// puts a new inode under the name (never writing into the one there, which a planted hard
// link could share with a file outside), and the writer holds an flock on it until it
// closes. The lock is what makes a second open for writing of the same name fail, across
// processes too, and it dies with its process, so a crashed writer blocks nobody.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>

#include "fault_points.h"
#include "local_fs.h"

namespace {

std::atomic<unsigned long long> temporary_serial{0};

bool sameInode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void closeKeepingErrno(int fd) {
    const int saved = errno;
    close(fd);
    errno = saved;
}

// Opens leaf in dir when it is a regular file, never blocking: a FIFO or a device is
// looked at before it is opened and refused, and the open itself does not wait (a FIFO
// swapped in meanwhile is caught by the check after it). *st is the file's status.
int openRegular(int dir, const std::string& leaf, const std::string& name, int flags,
                struct stat* st) {
    if (fstatat(dir, leaf.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    if (S_ISREG(st->st_mode)) {
        const int fd = openat(dir, leaf.c_str(), flags | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0644);
        struct stat opened;
        if (fd < 0) return -1;
        if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode)) {
            *st = opened;
            return fd;
        }
        close(fd);
    }
    if (S_ISDIR(st->st_mode)) {
        errno = EISDIR;
    } else if (S_ISLNK(st->st_mode)) {
        errno = ELOOP;
    } else {
        setFailureDetail(name + " is neither a file nor a directory");
        errno = EINVAL;
    }
    return -1;
}

// A new, empty file under a hidden name in dir, locked by this process alone.
int createTemporary(int dir, std::string* tmp) {
    for (int attempt = 0; attempt < 100; attempt++) {
        *tmp = std::string(kCreatePrefix) + std::to_string(getpid()) + "." +
               std::to_string(++temporary_serial);
        const int fd =
            openat(dir, tmp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            if (flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
            closeKeepingErrno(fd);
            unlinkat(dir, tmp->c_str(), 0);
            return -1;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

// Puts the temporary under leaf. A file already there is replaced only while this process
// holds its lock; every writer holds the lock on its file for as long as it writes, so a
// file open for writing is never replaced and of two creates of one name one fails. A
// missing name is taken only if it is still missing at the rename.
bool replaceName(int dir, const std::string& tmp, const std::string& leaf,
                 const std::string& name) {
    for (int attempt = 0; attempt < 100; attempt++) {
        struct stat old;
        const int oldfd = openRegular(dir, leaf, name, O_RDONLY, &old);
        if (oldfd < 0) {
            if (errno != ENOENT) return false;
            if (renameat2(dir, tmp.c_str(), dir, leaf.c_str(), RENAME_NOREPLACE) == 0) return true;
            if (errno == EEXIST) continue;
            if (errno != EINVAL && errno != ENOSYS) return false;
            // A file system without the no-replace rename: a hard link refuses a taken name
            // just as well.
            if (linkat(dir, tmp.c_str(), dir, leaf.c_str(), 0) == 0) {
                unlinkat(dir, tmp.c_str(), 0);
                return true;
            }
            if (errno == EEXIST) continue;
            return false;
        }
        if (flock(oldfd, LOCK_EX | LOCK_NB) != 0) {
            const bool busy = errno == EWOULDBLOCK;
            closeKeepingErrno(oldfd);
            if (busy) {
                setFailureDetail(name + " is open for writing elsewhere");
                errno = EBUSY;
            }
            return false;
        }
        // Locked: unless the name moved on before the lock was had, nobody else replaces it.
        struct stat now;
        if (fstatat(dir, leaf.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !sameInode(now, old)) {
            close(oldfd);
            continue;
        }
        const bool renamed = renameat(dir, tmp.c_str(), dir, leaf.c_str()) == 0;
        closeKeepingErrno(oldfd);
        return renamed;
    }
    errno = EBUSY;
    return false;
}

hdfsFile newFile(int fd, bool writing, hdfsFS fs) {
    hdfsFile file = new hdfsFile_internal();
    file->fd = fd;
    file->writing = writing;
    file->owner = fs;
    file->owner_serial = fs->serial;
    return file;
}

// The handle of a namespace file open for writing; it takes over loc's directory.
hdfsFile openedForWriting(hdfsFS fs, Location& loc, int fd, const struct stat& st) {
    hdfsFile file = newFile(fd, true, fs);
    file->dir = loc.dir;
    loc.dir = AT_FDCWD;
    file->leaf = loc.leaf;
    file->name = loc.name;
    file->dev = st.st_dev;
    file->ino = st.st_ino;
    return file;
}

// A create in the namespace: a new locked file, then its name.
hdfsFile createInNamespace(hdfsFS fs, Location& loc) {
    std::string tmp;
    const int fd = createTemporary(loc.dir, &tmp);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !replaceName(loc.dir, tmp, loc.leaf, loc.name)) {
        closeKeepingErrno(fd);
        const int saved = errno;
        unlinkat(loc.dir, tmp.c_str(), 0);
        errno = saved;
        return nullptr;
    }
    return openedForWriting(fs, loc, fd, st);
}

// An append in the namespace writes into the file there, under its lock.
hdfsFile appendInNamespace(hdfsFS fs, Location& loc) {
    struct stat st;
    int fd = openRegular(loc.dir, loc.leaf, loc.name, O_WRONLY | O_APPEND, &st);
    if (fd < 0 && errno == ENOENT)
        fd = openat(loc.dir, loc.leaf.c_str(),
                    O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    if (fstat(fd, &st) != 0) {
        closeKeepingErrno(fd);
        return nullptr;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            setFailureDetail(loc.name + " is open for writing elsewhere");
            errno = EBUSY;
        }
        closeKeepingErrno(fd);
        return nullptr;
    }
    return openedForWriting(fs, loc, fd, st);
}

// Whether a namespace file's name still refers to the inode written; HDFS fails the close
// of a file deleted while open for writing, and so does the stand-in.
bool nameStillHeld(hdfsFile file) {
    struct stat named;
    if (fstatat(file->dir, file->leaf.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == file->dev && named.st_ino == file->ino)
        return true;
    setFailureDetail(file->name + " was deleted or replaced while open for writing");
    errno = ENOENT;
    return false;
}

}  // namespace

bool isCreateTemporary(const char* leaf) {
    return std::strncmp(leaf, kCreatePrefix, sizeof kCreatePrefix - 1) == 0;
}

extern "C" hdfsFile hdfsOpenFile(hdfsFS fs, const char* path, int flags, int /*bufferSize*/,
                                 short /*replication*/, tSize /*blocksize*/) {
    clearFailureDetail();
    if (hdfs_fault_hit(HdfsOp::Open)) return nullptr;
    Location loc;
    int fd = -1;
    bool writing = false;
    switch (flags & O_ACCMODE) {
        case O_RDONLY: {
            if (!locate(fs, path, false, &loc)) return nullptr;
            // The creation flag is ignored, as libhdfs does: a missing file stays missing.
            struct stat st;
            if (fs->cluster) {
                fd = openRegular(loc.dir, loc.leaf, loc.name, O_RDONLY, &st);
                break;
            }
            // The local file system as it is: a pipe is read as a stream.
            fd = openat(loc.dir, loc.leaf.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0 && (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))) {
                close(fd);
                errno = EISDIR;
                return nullptr;
            }
            break;
        }
        case O_WRONLY: {
            writing = true;
            if (!locate(fs, path, true, &loc)) return nullptr;
            if (fs->cluster)
                return (flags & O_APPEND) ? appendInNamespace(fs, loc) : createInNamespace(fs, loc);
            // Never through a symlink, on either connection: a planted link must not turn
            // a write into one outside.
            const int mode = (flags & O_APPEND) ? O_APPEND : O_TRUNC;
            fd = openat(loc.dir, loc.leaf.c_str(),
                        O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | mode, 0644);
            break;
        }
        default:  // O_RDWR: not offered by HDFS
            errno = ENOTSUP;
            return nullptr;
    }
    if (fd < 0) return nullptr;
    return newFile(fd, writing, fs);
}

extern "C" int hdfsCloseFile(hdfsFS fs, hdfsFile file) {
    clearFailureDetail();
    if (file == nullptr) return -1;
    // A file closed through the wrong connection or after it is still freed, but reported;
    // so is one whose close a test makes fail.
    const bool injected = hdfs_fault_hit(HdfsOp::Close);
    const bool usable = fileUsable(fs, file);
    const bool held = file->dir < 0 || nameStillHeld(file);
    const int saved = errno;
    int rc = close(file->fd);  // also releases the writer's lock
    if (file->dir >= 0) close(file->dir);
    delete file;
    if (rc == 0) errno = saved;
    return rc == 0 && usable && held && !injected ? 0 : -1;
}

extern "C" tSize hdfsRead(hdfsFS fs, hdfsFile file, void* buffer, tSize length) {
    if (hdfs_fault_hit(HdfsOp::Read)) return -1;
    if (!fileUsable(fs, file) || file->writing || length < 0) return -1;
    if (length > 0) length = hdfs_read_length(length);
    char* out = static_cast<char*>(buffer);
    tSize done = 0;
    while (done < length) {
        ssize_t n = read(file->fd, out + done, length - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        done += static_cast<tSize>(n);
    }
    return done;
}

extern "C" tSize hdfsWrite(hdfsFS fs, hdfsFile file, const void* buffer, tSize length) {
    clearFailureDetail();
    if (hdfs_fault_hit(HdfsOp::Write)) return -1;
    if (!fileUsable(fs, file) || !file->writing || length < 0) return -1;
    const char* in = static_cast<const char*>(buffer);
    tSize done = 0;
    while (done < length) {
        ssize_t n = write(file->fd, in + done, length - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        done += static_cast<tSize>(n);
    }
    return done;
}

extern "C" int hdfsFlush(hdfsFS fs, hdfsFile file) {
    if (hdfs_fault_hit(HdfsOp::Flush)) return -1;
    return (fileUsable(fs, file) && file->writing) ? 0 : -1;
}
