// Assignment by size and the frame it shares with the assignment by locality: worker-count
// check, listing, placement, release. Records of the one-directory forms point into the held
// listing, so the sort moves no text and a name is copied only when it is assigned.
#include "hdfs/assignment.h"

#include <cstdio>

#include "hdfs/connections.h"
#include "runtime/fatal.h"
#include "runtime/workers.h"

int leastLoadedWorker(const tOffset* workerLoad, int numWorkers) {
    int choice = 0;
    tOffset least = workerLoad[0];
    for (int w = 1; w < numWorkers; ++w) {
        if (workerLoad[w] < least) {
            choice = w;
            least = workerLoad[w];
        }
    }
    return choice;
}

namespace {

// A count below 1 leaves no list to take a file.
void requireWorkers(int numWorkers) {
    if (numWorkers < 1)
        fatal("Cannot assign files to %d workers: the worker count must be at least 1!\n",
              numWorkers);
}

hdfsFileInfo* listOrDie(hdfsFS fs, const char* dir, int* count) {
    hdfsFileInfo* entries = hdfsListDirectory(fs, dir, count);
    if (entries == nullptr) fatal("Failed to list directory %s!\n", dir);
    return entries;
}

template <class Record>
void placeBySize(std::vector<Record>& records, int numWorkers, std::vector<std::string>* lists) {
    sortBySize(records);
    std::vector<tOffset> workerLoad(numWorkers, 0);
    for (const Record& r : records) giveToLeastLoaded(r, workerLoad.data(), numWorkers, lists);
}

void assignDirectory(const char* inDir, int numWorkers, std::vector<std::string>* lists,
                     PlaceNames place) {
    hdfsFS fs = getHdfsFS();
    int count = 0;
    hdfsFileInfo* entries = listOrDie(fs, inDir, &count);
    std::vector<sizedFName> records;
    for (int i = 0; i < count; ++i)
        if (entries[i].mKind == kObjectKindFile)
            records.push_back({entries[i].mName, entries[i].mSize});
    // The listing stays held until every name has been copied into the lists.
    place(records, numWorkers, lists);
    hdfsFreeFileInfo(entries, count);
    hdfsDisconnect(fs);
}

void assignDirectories(const std::vector<std::string>& inDirs, int numWorkers,
                       std::vector<std::string>* lists, PlaceStrings place) {
    hdfsFS fs = getHdfsFS();
    std::vector<sizedFString> records;
    for (const std::string& dir : inDirs) {
        int count = 0;
        hdfsFileInfo* entries = listOrDie(fs, dir.c_str(), &count);
        for (int i = 0; i < count; ++i)
            if (entries[i].mKind == kObjectKindFile)
                records.push_back({entries[i].mName, entries[i].mSize});
        hdfsFreeFileInfo(entries, count);
    }
    hdfsDisconnect(fs);
    place(records, numWorkers, lists);
}

}  // namespace

std::vector<std::vector<std::string>>* dispatchWith(const char* inDir, PlaceNames place) {
    int numWorkers = _num_workers;
    requireWorkers(numWorkers);
    auto* assignment = new std::vector<std::vector<std::string>>(numWorkers);
    assignDirectory(inDir, numWorkers, assignment->data(), place);
    return assignment;
}

std::vector<std::string>* dispatchWith(const char* inDir, int numWorkers, PlaceNames place) {
    requireWorkers(numWorkers);
    auto* assignment = new std::vector<std::string>[numWorkers];
    assignDirectory(inDir, numWorkers, assignment, place);
    return assignment;
}

std::vector<std::vector<std::string>>* dispatchWith(const std::vector<std::string>& inDirs,
                                                    PlaceStrings place) {
    int numWorkers = _num_workers;
    requireWorkers(numWorkers);
    auto* assignment = new std::vector<std::vector<std::string>>(numWorkers);
    assignDirectories(inDirs, numWorkers, assignment->data(), place);
    return assignment;
}

std::vector<std::vector<std::string>>* dispatchRan(const char* inDir) {
    return dispatchWith(inDir, placeBySize<sizedFName>);
}

std::vector<std::string>* dispatchRan(const char* inDir, int numWorkers) {
    return dispatchWith(inDir, numWorkers, placeBySize<sizedFName>);
}

std::vector<std::vector<std::string>>* dispatchRan(const std::vector<std::string>& inDirs) {
    return dispatchWith(inDirs, placeBySize<sizedFString>);
}

namespace {

// One write per line, flushed, so the listing interleaves with other workers' output only
// between lines (under mpiexec a rank's standard output is unbuffered).
void printLine(const char* text, size_t len) {
    std::string line(text, len);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

void reportLists(const std::vector<std::string>* lists, int numWorkers) {
    for (int w = 0; w < numWorkers; ++w) {
        char header[40];
        int len = std::snprintf(header, sizeof header, "====== Rank %d ======", w);
        printLine(header, len);
        for (const std::string& name : lists[w]) printLine(name.data(), name.size());
    }
}

}  // namespace

void reportAssignment(const std::vector<std::vector<std::string>>* assignment) {
    reportLists(assignment->data(), _num_workers);
}

void reportAssignment(const std::vector<std::string>* assignment, int numWorkers) {
    reportLists(assignment, numWorkers);
}
