// Why: MPICH 4.0.x over UCX (Debian's 4.0.2 here) disconnects every UCX endpoint in flush
// mode, waits for the disconnects while progressing UCX, and only then enters the
// launcher's (PMI) final barrier. A rank that gets there first no longer progresses UCX,
// so a peer's flush to it is never answered and that peer spins forever; the job's output
// is complete by then, yet mpiexec never returns. Later MPICH releases enter the barrier
// before the disconnects and do not need this. No UCX setting bounds a flush over TCP.
//
// What: a thread armed from worker_finalize, so only after every part file was closed and
// the worker's final barrier passed, when no failure can still come. The process otherwise
// starts no thread and calls MPI from one; this thread calls nothing of MPI and lives only
// from arming to MPI_Finalize's return. When the main thread still waits in the launcher's
// barrier (a read on PMI_FD, seen in /proc) 5 s after arming, it shuts this rank's
// connected TCP sockets made since start (not the launcher's, not listening ones): a stuck
// peer's pending flush then fails, the peer joins the barrier and every MPI_Finalize
// returns. A plain _exit with the caller's status 5 s later is the last resort. A real
// libhdfs's sockets are closed by then (every phase disconnects). Without PMI_FD (another
// launcher) or without /proc it shuts nothing and only the last resort remains.
#include "runtime/finalize_guard.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Several times the longest healthy finalise seen on a heavily loaded machine, so a slow
// but healthy finalise is never cut short.
constexpr auto kShutAfter = std::chrono::seconds(5);
constexpr auto kExitAfterShut = std::chrono::seconds(5);
constexpr auto kPollEvery = std::chrono::milliseconds(100);

std::vector<unsigned long> inherited_sockets;  // sorted inodes

std::mutex guard_mutex;
std::condition_variable guard_cv;
bool guard_done = false;
std::thread guard_thread;

// Calls f(fd, inode) for every socket among this process's descriptors; false when the
// descriptors cannot be listed.
template <typename F>
bool for_each_socket(F f) {
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return false;
    const int own = dirfd(dir);
    while (dirent* e = readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(e->d_name, &end, 10);
        if (end == e->d_name || *end != '\0' || fd == own) continue;
        char path[64], link[64];
        std::snprintf(path, sizeof path, "/proc/self/fd/%ld", fd);
        const ssize_t n = readlink(path, link, sizeof link - 1);
        if (n <= 0) continue;
        link[n] = '\0';
        unsigned long inode = 0;
        if (std::sscanf(link, "socket:[%lu]", &inode) == 1) f(static_cast<int>(fd), inode);
    }
    closedir(dir);
    return true;
}

// True when thread tid is blocked in a read on fd.
bool blocked_reading(long tid, int fd) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%ld/syscall", tid);
    FILE* in = std::fopen(path, "r");
    if (in == nullptr) return false;
    long nr = -1;
    unsigned long arg0 = 0;
    const bool parsed = std::fscanf(in, "%ld %lx", &nr, &arg0) == 2;
    std::fclose(in);
    return parsed && nr == SYS_read && arg0 == static_cast<unsigned long>(fd);
}

bool connected_tcp(int fd) {
    int domain = 0, type = 0, listening = 0;
    socklen_t len = sizeof domain;
    if (getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &len) != 0) return false;
    if (domain != AF_INET && domain != AF_INET6) return false;
    len = sizeof type;
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_STREAM) return false;
    len = sizeof listening;
    if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &len) != 0 || listening) return false;
    sockaddr_storage peer;
    len = sizeof peer;
    return getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0;
}

void shut_job_sockets(int launcher_fd) {
    for_each_socket([launcher_fd](int fd, unsigned long inode) {
        if (fd == launcher_fd) return;
        if (std::binary_search(inherited_sockets.begin(), inherited_sockets.end(), inode)) return;
        if (connected_tcp(fd)) shutdown(fd, SHUT_RDWR);
    });
}

// The launcher's descriptor for its final barrier (hydra's simple PMI), or -1.
int launcher_fd() {
    const char* text = std::getenv("PMI_FD");
    if (text == nullptr) return -1;
    char* end = nullptr;
    const long fd = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && fd >= 0 ? static_cast<int>(fd) : -1;
}

void watch(long tid, int pmi_fd, int exit_status) {
    const Clock::time_point armed = Clock::now();
    Clock::time_point exit_at = armed + kShutAfter + kExitAfterShut;
    bool shut = false;
    std::unique_lock<std::mutex> lock(guard_mutex);
    if (guard_cv.wait_until(lock, armed + kShutAfter, [] { return guard_done; })) return;
    while (Clock::now() < exit_at) {
        if (!shut && pmi_fd >= 0 && blocked_reading(tid, pmi_fd)) {
            shut_job_sockets(pmi_fd);
            shut = true;
            exit_at = std::max(exit_at, Clock::now() + kExitAfterShut);
        }
        if (guard_cv.wait_for(lock, kPollEvery, [] { return guard_done; })) return;
    }
    _exit(exit_status);
}

}  // namespace

void finalize_guard_note_inherited() {
    inherited_sockets.clear();
    for_each_socket([](int, unsigned long inode) { inherited_sockets.push_back(inode); });
    std::sort(inherited_sockets.begin(), inherited_sockets.end());
}

void finalize_guard_arm(int exit_status) {
    if (guard_thread.joinable()) return;
    guard_done = false;
    const long tid = syscall(SYS_gettid);
    guard_thread = std::thread(watch, tid, launcher_fd(), exit_status);
}

void finalize_guard_disarm() {
    if (!guard_thread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(guard_mutex);
        guard_done = true;
    }
    guard_cv.notify_one();
    guard_thread.join();
}
