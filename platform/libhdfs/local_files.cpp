// Open files of the stand-in: a POSIX descriptor each, written through with no buffer of
// our own, so another handle or process sees the bytes at once and hdfsFlush has nothing
// to do. hdfsRead loops over short POSIX reads, so it fills the buffer unless the file ends
// (or a test has asked for short reads, which libhdfs' contract allows).
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fault_points.h"
#include "local_fs.h"

extern "C" hdfsFile hdfsOpenFile(hdfsFS fs, const char* path, int flags, int /*bufferSize*/,
                                 short /*replication*/, tSize /*blocksize*/) {
    if (hdfs_fault_hit(HdfsOp::Open)) return nullptr;
    Location loc;
    int fd = -1;
    bool writing = false;
    switch (flags & O_ACCMODE) {
        case O_RDONLY: {
            if (!locate(fs, path, false, &loc)) return nullptr;
            // The creation flag is ignored, as libhdfs does: a missing file stays missing.
            fd = openat(loc.dir, loc.leaf.c_str(), O_RDONLY | O_CLOEXEC | loc.openFlags());
            struct stat st;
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
    return new hdfsFile_internal{fd, writing, fs, fs->serial};
}

extern "C" int hdfsCloseFile(hdfsFS fs, hdfsFile file) {
    if (file == nullptr) return -1;
    // A file closed through the wrong connection or after it is still freed, but reported;
    // so is one whose close a test makes fail.
    const bool injected = hdfs_fault_hit(HdfsOp::Close);
    const bool usable = fileUsable(fs, file);
    int rc = close(file->fd);
    delete file;
    return rc == 0 && usable && !injected ? 0 : -1;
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
