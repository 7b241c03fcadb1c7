// Directory calls of the stand-in: existence, recursive delete, create with parents and
// listing. Listings are sorted by name, as HDFS returns them, so results do not depend on
// the order of the local directory.
#include <dirent.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "fault_points.h"
#include "local_fs.h"

namespace {

// Removes a tree; an entry that vanishes meanwhile (another process) is not an error.
bool removeTree(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    if (!S_ISDIR(st.st_mode)) return unlink(path.c_str()) == 0 || errno == ENOENT;
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) return errno == ENOENT;
    bool ok = true;
    while (dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
        ok = removeTree(path + "/" + entry->d_name) && ok;
    }
    closedir(dir);
    return ok && (rmdir(path.c_str()) == 0 || errno == ENOENT);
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

// The name of an entry under a directory's name, without a doubled slash.
std::string childName(const std::string& dirName, const char* entry) {
    if (!dirName.empty() && dirName.back() == '/') return dirName + entry;
    return dirName + "/" + entry;
}

}  // namespace

extern "C" int hdfsExists(hdfsFS fs, const char* path) {
    std::string local, name;
    struct stat st;
    if (!resolvePath(fs, path, &local, &name)) return -1;
    return stat(local.c_str(), &st) == 0 ? 0 : -1;
}

extern "C" int hdfsDelete(hdfsFS fs, const char* path, int recursive) {
    if (hdfs_fault_hit(HdfsOp::Delete)) return -1;
    std::string local, name;
    if (!resolvePath(fs, path, &local, &name)) return -1;
    if (fs->cluster && name == "/") return -1;  // the namespace root stays
    struct stat st;
    if (lstat(local.c_str(), &st) != 0) return -1;
    if (!S_ISDIR(st.st_mode)) return unlink(local.c_str()) == 0 ? 0 : -1;
    if (recursive) return removeTree(local) ? 0 : -1;
    return rmdir(local.c_str()) == 0 ? 0 : -1;
}

extern "C" int hdfsCreateDirectory(hdfsFS fs, const char* path) {
    if (hdfs_fault_hit(HdfsOp::CreateDirectory)) return -1;
    std::string local, name;
    if (!resolvePath(fs, path, &local, &name)) return -1;
    return makeDirectories(local) ? 0 : -1;
}

extern "C" hdfsFileInfo* hdfsListDirectory(hdfsFS fs, const char* path, int* numEntries) {
    if (numEntries != nullptr) *numEntries = 0;
    if (hdfs_fault_hit(HdfsOp::List)) return nullptr;
    std::string local, name;
    if (numEntries == nullptr || !resolvePath(fs, path, &local, &name)) return nullptr;
    struct stat st;
    if (stat(local.c_str(), &st) != 0) return nullptr;

    std::vector<std::pair<std::string, struct stat>> found;
    if (!S_ISDIR(st.st_mode)) {
        found.emplace_back(name, st);  // a file lists as itself, as in HDFS
    } else {
        DIR* dir = opendir(local.c_str());
        if (dir == nullptr) return nullptr;
        while (dirent* entry = readdir(dir)) {
            if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
            struct stat child;
            // An entry deleted meanwhile is left out.
            if (stat((local + "/" + entry->d_name).c_str(), &child) != 0) continue;
            found.emplace_back(childName(name, entry->d_name), child);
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
