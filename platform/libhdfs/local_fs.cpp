// Connections of the stand-in and the mapping of HDFS paths into its namespace directory.
// The root is made absolute on connect, so a later chdir of the process changes nothing.
#include "local_fs.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "fault_points.h"

namespace {

thread_local std::string failure_detail;
thread_local bool failure_detail_set = false;

std::mutex live_mutex;
// Never destroyed: the file layer's fatal paths exit with a connection still open (as
// libhdfs allows), and the set keeps it reachable to the end instead of freeing the record
// of it in the static destructors before the process is gone.
std::unordered_set<hdfsFS>& live_connections = *new std::unordered_set<hdfsFS>;
unsigned long long next_serial = 1;

hdfsFS registerConnection(bool cluster, std::string root) {
    std::lock_guard<std::mutex> lock(live_mutex);
    hdfsFS fs = new hdfs_internal{cluster, std::move(root), next_serial++};
    live_connections.insert(fs);
    return fs;
}

bool isDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The root's name as a user would look for it: absolute, from the working directory.
std::string absoluteName(const std::string& root) {
    if (!root.empty() && root[0] == '/') return root;
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return root;
    return std::string(cwd) + "/" + root;
}

const char* rootOrigin(bool from_env) {
    return from_env ? "named by HDFS_LOCAL_ROOT" : "hdfs-local, as HDFS_LOCAL_ROOT is not set";
}

// mkdir -p of the root; *created tells whether this call made the root itself, so that of
// several workers connecting at once only one announces it. A root that is not a directory
// afterwards is described for the caller's message.
bool makeRoot(std::string root, bool from_env, bool* created) {
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    if (isDirectory(root)) return true;
    if (makeParents(root)) *created = mkdir(root.c_str(), 0755) == 0;
    if (isDirectory(root)) return true;
    const int saved = errno;
    struct stat st;
    if (lstat(root.c_str(), &st) == 0)
        setFailureDetail("The namespace root " + absoluteName(root) + " is not a directory (" +
                         rootOrigin(from_env) + ")");
    else
        setFailureDetail("The namespace root " + absoluteName(root) + " cannot be made (" +
                         rootOrigin(from_env) + "): " + std::strerror(saved));
    errno = saved == EEXIST ? ENOTDIR : saved;
    return false;
}

// A new root is an empty namespace, so a job will not find its input there: say which
// directory it is and where its name came from, so the refusal that follows explains itself.
void announceNewRoot(const char* absolute, bool from_env) {
    std::fprintf(stderr,
                 "HDFS stand-in: namespace directory %s did not exist; created it, empty (%s)\n",
                 absolute,
                 from_env ? "named by HDFS_LOCAL_ROOT"
                          : "HDFS_LOCAL_ROOT is not set, so it is hdfs-local in the current "
                            "directory");
}

}  // namespace

void setFailureDetail(const std::string& text) {
    failure_detail = text;
    failure_detail_set = true;
}

void clearFailureDetail() { failure_detail_set = false; }

extern "C" char* hdfsGetLastExceptionRootCause(void) {
    return failure_detail_set ? failure_detail.data() : nullptr;
}

bool makeDirectories(const std::string& dir) {
    for (size_t slash = dir.find('/', 1); slash != std::string::npos;
         slash = dir.find('/', slash + 1)) {
        std::string prefix = dir.substr(0, slash);
        if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return false;
    return isDirectory(dir);
}

bool makeParents(const std::string& file) {
    size_t slash = file.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return true;
    return makeDirectories(file.substr(0, slash));
}

bool connectionLive(hdfsFS fs) {
    std::lock_guard<std::mutex> lock(live_mutex);
    return fs != nullptr && live_connections.count(fs) != 0;
}

bool fileUsable(hdfsFS fs, hdfsFile file) {
    if (file != nullptr && fs == file->owner && connectionLive(fs) &&
        fs->serial == file->owner_serial)
        return true;
    errno = EBADF;
    return false;
}

int hdfs_live_connections() {
    std::lock_guard<std::mutex> lock(live_mutex);
    return static_cast<int>(live_connections.size());
}

extern "C" hdfsFS hdfsConnect(const char* nn, tPort /*port*/) {
    clearFailureDetail();
    if (nn == nullptr) {
        if (hdfs_fault_hit(HdfsOp::ConnectLocal)) return nullptr;
        return registerConnection(false, std::string());
    }
    const char* env = getenv("HDFS_LOCAL_ROOT");
    const bool from_env = env != nullptr && *env != '\0';
    std::string root = from_env ? env : "hdfs-local";
    bool created = false;
    if (!makeRoot(root, from_env, &created)) return nullptr;
    char absolute[PATH_MAX];
    if (realpath(root.c_str(), absolute) == nullptr) return nullptr;
    if (created) announceNewRoot(absolute, from_env);
    return registerConnection(true, absolute);
}

extern "C" int hdfsDisconnect(hdfsFS fs) {
    {
        std::lock_guard<std::mutex> lock(live_mutex);
        if (fs == nullptr || live_connections.erase(fs) == 0) {
            errno = EBADF;
            return -1;
        }
    }
    delete fs;
    return 0;
}
