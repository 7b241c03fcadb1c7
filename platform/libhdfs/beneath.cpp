// Where a call's path leads. A cluster path names a directory beneath the namespace root and
// one name in it; the directory is reached with no symlink anywhere on the way, by one
// openat2 call with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS where the kernel offers it, else
// (and whenever directories must be made on the way) by walking the names one at a time
// with O_NOFOLLOW. Holding the directory open, not its path, is what keeps a symlink
// swapped in meanwhile from redirecting the call.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#if defined(SYS_openat2) && __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#define STAND_IN_HAS_OPENAT2 1
#endif

#include "fault_points.h"
#include "local_fs.h"

namespace {

// Set once openat2 has turned out to be missing (an older kernel, or a sandbox that
// refuses the call), so later lookups walk at once.
std::atomic<bool> openat2_missing{false};

// "/a/./b//c/../d" gives a, b, d. False when ".." would climb above the root.
bool splitNamespacePath(const char* path, std::vector<std::string>* parts) {
    const std::string p(path);
    size_t start = 0;
    while (start <= p.size()) {
        size_t end = p.find('/', start);
        if (end == std::string::npos) end = p.size();
        std::string part = p.substr(start, end - start);
        if (part == "..") {
            if (parts->empty()) return false;
            parts->pop_back();
        } else if (!part.empty() && part != ".") {
            parts->push_back(std::move(part));
        }
        start = end + 1;
    }
    return true;
}

// The directory parts[0 .. count) in one call, or -1; errno ENOSYS without openat2.
int openat2Beneath(int rootfd, const std::vector<std::string>& parts, size_t count) {
#ifdef STAND_IN_HAS_OPENAT2
    std::string rel;
    for (size_t i = 0; i < count; i++) {
        if (i > 0) rel += '/';
        rel += parts[i];
    }
    struct open_how how = {};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
    return static_cast<int>(syscall(SYS_openat2, rootfd, rel.c_str(), &how, sizeof how));
#else
    (void)rootfd;
    (void)parts;
    (void)count;
    errno = ENOSYS;
    return -1;
#endif
}

// Takes dir and walks parts[0 .. count) from it, one name at a time, each opened with
// O_NOFOLLOW and required to be a directory; with create, missing ones are made first.
// Returns the last directory, or -1 (dir is closed either way).
int walkBeneath(int dir, const std::vector<std::string>& parts, size_t count, bool create) {
    for (size_t i = 0; i < count; i++) {
        const char* name = parts[i].c_str();
        if (create && mkdirat(dir, name, 0755) != 0 && errno != EEXIST) {
            const int saved = errno;
            close(dir);
            errno = saved;
            return -1;
        }
        const int next = openat(dir, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
        const int saved = errno;
        close(dir);
        if (next < 0) {
            errno = saved;
            return -1;
        }
        struct stat st = {};
        if (fstat(next, &st) != 0 || !S_ISDIR(st.st_mode)) {
            const bool link = S_ISLNK(st.st_mode);
            close(next);
            errno = link ? ELOOP : ENOTDIR;
            return -1;
        }
        dir = next;
    }
    return dir;
}

int openDirectoryBeneath(const std::string& root, const std::vector<std::string>& parts,
                         size_t count, bool create) {
    int rootfd = open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    // A call that creates makes the root again when it is gone, as connecting made it.
    if (rootfd < 0 && errno == ENOENT && create && makeDirectories(root))
        rootfd = open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (rootfd < 0 || count == 0) return rootfd;
    if (!create && !openat2_missing && !hdfs_component_walk_forced()) {
        const int fd = openat2Beneath(rootfd, parts, count);
        if (fd >= 0 || (errno != ENOSYS && errno != EPERM && errno != E2BIG)) {
            const int saved = errno;
            close(rootfd);
            if (fd >= 0) hdfs_count_openat2_lookup();
            errno = saved;
            return fd;
        }
        openat2_missing = true;
    }
    return walkBeneath(rootfd, parts, count, create);
}

}  // namespace

Location::~Location() {
    if (dir >= 0) close(dir);
}

bool locate(hdfsFS fs, const char* path, bool createParents, Location* loc) {
    if (fs == nullptr || path == nullptr || *path == '\0') {
        errno = EINVAL;
        return false;
    }
    if (!connectionLive(fs)) {
        errno = EBADF;
        return false;
    }
    if (!fs->cluster) {
        loc->leaf = path;
        loc->name = path;
        loc->follow = true;
        return !createParents || makeParents(path);
    }
    std::vector<std::string> parts;
    if (!splitNamespacePath(path, &parts)) {
        errno = ENOENT;
        return false;
    }
    loc->name.clear();
    for (const std::string& part : parts) loc->name += "/" + part;
    if (loc->name.empty()) loc->name = "/";
    loc->leaf = parts.empty() ? "." : parts.back();
    loc->dir =
        openDirectoryBeneath(fs->root, parts, parts.empty() ? 0 : parts.size() - 1, createParents);
    return loc->dir >= 0;
}
