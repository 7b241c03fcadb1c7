// Directory calls of the stand-in: existence, recursive delete, create with parents and
// listing. Listings are sorted by name, as HDFS returns them, so results do not depend on
// the order of the local directory. A delete stays on one mount, told by statx's mount id
// (st_dev alone misses a bind mount of the same file system): it first looks for a mount
// point in the whole tree and deletes nothing when there is one.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fault_points.h"
#include "local_fs.h"

namespace {

// The mount that an entry lies on; 0 when the kernel cannot say, and then its device.
struct MountOf {
    unsigned long long id = 0;
    dev_t dev = 0;
    bool operator==(const MountOf& o) const { return id == o.id && dev == o.dev; }
};

bool mountOf(int dir, const char* name, MountOf* m) {
    struct statx sx;
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (*name == '\0' ? AT_EMPTY_PATH : 0);
    if (statx(dir, name, flags, STATX_TYPE | STATX_MNT_ID, &sx) != 0) return false;
    m->id = (sx.stx_mask & STATX_MNT_ID) ? sx.stx_mnt_id : 0;
    m->dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    return true;
}

// The namespace name of the first entry at or below name (in parent) that lies on another
// mount than home, written to *where; false when the tree holds none.
bool findMountPoint(int parent, const char* name, const std::string& nsName, const MountOf& home,
                    std::string* where) {
    MountOf m;
    if (!mountOf(parent, name, &m)) return false;  // gone meanwhile: nothing to cross
    if (!(m == home)) {
        *where = nsName;
        return true;
    }
    const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;  // a file, or no directory to look into
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return false;
    }
    bool found = false;
    while (!found) {
        dirent* entry = readdir(dir);
        if (entry == nullptr) break;
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
        found = findMountPoint(fd, entry->d_name, nsName + "/" + entry->d_name, home, where);
    }
    closedir(dir);
    return found;
}

// Removes the tree at name in parent without following a symlink anywhere in it: a link is
// removed, never what it points at. An entry that vanishes meanwhile (another process) is
// not an error. A directory on another mount than home (one mounted since the search) is
// not entered, and the delete fails.
bool removeTree(int parent, const char* name, const MountOf& home) {
    const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    MountOf m;
    if (!mountOf(fd, "", &m) || !(m == home)) {
        close(fd);
        errno = EXDEV;
        return false;
    }
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return false;
    }
    bool ok = true;
    while (dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
        struct stat st;
        if (fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = errno == ENOENT && ok;
            continue;
        }
        if (S_ISDIR(st.st_mode))
            ok = removeTree(fd, entry->d_name, home) && ok;
        else
            ok = (unlinkat(fd, entry->d_name, 0) == 0 || errno == ENOENT) && ok;
    }
    closedir(dir);
    return ok && (unlinkat(parent, name, AT_REMOVEDIR) == 0 || errno == ENOENT);
}

char* copyText(const std::string& s) {
    char* out = static_cast<char*>(malloc(s.size() + 1));
    if (out != nullptr) memcpy(out, s.c_str(), s.size() + 1);
    return out;
}

void describe(const std::string& name, const struct stat& st, hdfsFileInfo* info) {
    bool dir = S_ISDIR(st.st_mode);
    info->mKind = dir ? kObjectKindDirectory : kObjectKindFile;
    info->mName = copyText(name);
    info->mLastMod = st.st_mtime;
    info->mSize = dir ? 0 : static_cast<tOffset>(st.st_size);
    info->mReplication = dir ? 0 : 1;
    info->mBlockSize = dir ? 0 : 134217728;
    info->mOwner = copyText(std::to_string(st.st_uid));
    info->mGroup = copyText(std::to_string(st.st_gid));
    info->mPermissions = static_cast<short>(st.st_mode & 0777);
    info->mLastAccess = st.st_atime;
}

bool listable(const struct stat& st, bool cluster) {
    if (S_ISLNK(st.st_mode)) return false;
    return !cluster || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode);
}

// The name of an entry under a directory's name, without a doubled slash.
std::string childName(const std::string& dirName, const char* entry) {
    if (!dirName.empty() && dirName.back() == '/') return dirName + entry;
    return dirName + "/" + entry;
}

}  // namespace

extern "C" int hdfsExists(hdfsFS fs, const char* path) {
    Location loc;
    struct stat st;
    if (!locate(fs, path, false, &loc)) return -1;
    if (fstatat(loc.dir, loc.leaf.c_str(), &st, loc.statFlags()) != 0) return -1;
    return S_ISLNK(st.st_mode) ? -1 : 0;
}

// A symlink is deleted as itself, like a file. The mount a delete stays on is the namespace
// root's, or on the local connection the deleted path's own.
extern "C" int hdfsDelete(hdfsFS fs, const char* path, int recursive) {
    clearFailureDetail();
    if (hdfs_fault_hit(HdfsOp::Delete)) return -1;
    Location loc;
    if (!locate(fs, path, false, &loc)) return -1;
    if (fs->cluster && loc.name == "/") return -1;  // the namespace root stays
    const char* leaf = loc.leaf.c_str();
    struct stat st;
    if (fstatat(loc.dir, leaf, &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    MountOf home;
    if (!(fs->cluster ? mountOf(AT_FDCWD, fs->root.c_str(), &home) : mountOf(loc.dir, leaf, &home)))
        return -1;
    std::string where;
    if (findMountPoint(loc.dir, leaf, loc.name, home, &where)) {
        setFailureDetail(where +
                         " is a mount point, and a delete does not cross into another "
                         "file system");
        errno = EXDEV;
        return -1;
    }
    if (!S_ISDIR(st.st_mode)) return unlinkat(loc.dir, leaf, 0) == 0 ? 0 : -1;
    if (recursive) {
        if (removeTree(loc.dir, leaf, home)) return 0;
        if (errno == EXDEV)
            setFailureDetail(loc.name +
                             " has a mount point below it since the delete began, "
                             "and a delete does not cross into another file system");
        return -1;
    }
    return unlinkat(loc.dir, leaf, AT_REMOVEDIR) == 0 ? 0 : -1;
}

extern "C" int hdfsCreateDirectory(hdfsFS fs, const char* path) {
    if (hdfs_fault_hit(HdfsOp::CreateDirectory)) return -1;
    Location loc;
    if (!locate(fs, path, true, &loc)) return -1;
    const char* leaf = loc.leaf.c_str();
    if (mkdirat(loc.dir, leaf, 0755) != 0 && errno != EEXIST) return -1;
    struct stat st;
    return fstatat(loc.dir, leaf, &st, loc.statFlags()) == 0 && S_ISDIR(st.st_mode) ? 0 : -1;
}

// In the namespace only files and directories are entries: a symlink, a FIFO, a device or a
// socket is left out of a listing. The local file system lists all but symlinks.
extern "C" hdfsFileInfo* hdfsListDirectory(hdfsFS fs, const char* path, int* numEntries) {
    if (numEntries != nullptr) *numEntries = 0;
    if (hdfs_fault_hit(HdfsOp::List)) return nullptr;
    Location loc;
    if (numEntries == nullptr || !locate(fs, path, false, &loc)) return nullptr;
    struct stat st;
    if (fstatat(loc.dir, loc.leaf.c_str(), &st, loc.statFlags()) != 0 || !listable(st, fs->cluster))
        return nullptr;

    std::vector<std::pair<std::string, struct stat>> found;
    if (!S_ISDIR(st.st_mode)) {
        found.emplace_back(loc.name, st);  // a file lists as itself, as in HDFS
    } else {
        const int fd =
            openat(loc.dir, loc.leaf.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | loc.openFlags());
        if (fd < 0) return nullptr;
        DIR* dir = fdopendir(fd);
        if (dir == nullptr) {
            close(fd);
            return nullptr;
        }
        while (dirent* entry = readdir(dir)) {
            if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
            struct stat child;
            // An entry deleted meanwhile is left out, and so is a create's temporary.
            if (fstatat(fd, entry->d_name, &child, loc.statFlags()) != 0 ||
                !listable(child, fs->cluster) || (fs->cluster && isCreateTemporary(entry->d_name)))
                continue;
            found.emplace_back(childName(loc.name, entry->d_name), child);
        }
        closedir(dir);
        std::sort(found.begin(), found.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    // One element at least, so that an empty directory gives a non-null array.
    auto* infos =
        static_cast<hdfsFileInfo*>(calloc(std::max<size_t>(found.size(), 1), sizeof(hdfsFileInfo)));
    if (infos == nullptr) return nullptr;
    for (size_t i = 0; i < found.size(); ++i) describe(found[i].first, found[i].second, &infos[i]);
    *numEntries = static_cast<int>(found.size());
    return infos;
}

extern "C" void hdfsFreeFileInfo(hdfsFileInfo* infos, int numEntries) {
    if (infos == nullptr) return;
    for (int i = 0; i < numEntries; ++i) {
        free(infos[i].mName);
        free(infos[i].mOwner);
        free(infos[i].mGroup);
    }
    free(infos);
}
