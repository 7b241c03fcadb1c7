// Assignment of the plain files of HDFS directories to workers by size: largest file first,
// each to the worker with the smallest byte total so far (longest-processing-time first).
// The listing, record order and least-loaded choice below are shared with the assignment by
// locality, which differs only in how it places the sorted records.
#pragma once

#include <hdfs.h>

#include <algorithm>
#include <string>
#include <vector>

// A file of a held listing; name points into the listing.
struct sizedFName {
    char* name;
    tOffset size;
    // Inverted on purpose: an ascending sort puts the largest file first.
    bool operator<(const sizedFName& other) const { return size > other.size; }
};

// A file of a listing already freed; name is an owned copy.
struct sizedFString {
    std::string name;
    tOffset size;
    bool operator<(const sizedFString& other) const { return size > other.size; }
};

// The lowest-numbered worker among those with the smallest load.
int leastLoadedWorker(const tOffset* workerLoad, int numWorkers);

// One list of file names per worker. The one-directory and several-directory forms return a
// new vector; the counted form returns a new[]'d array of numWorkers lists (delete[] it).
std::vector<std::vector<std::string>>* dispatchRan(const char* inDir);
std::vector<std::string>* dispatchRan(const char* inDir, int numWorkers);
std::vector<std::vector<std::string>>* dispatchRan(const std::vector<std::string>& inDirs);

// Prints lists 0 to _num_workers - 1 (vector form) or 0 to numWorkers - 1 on standard output.
void reportAssignment(const std::vector<std::vector<std::string>>* assignment);
void reportAssignment(const std::vector<std::string>* assignment, int numWorkers);

// ---- Shared with the assignment by locality ----

// Places the records of one call on lists[0 .. numWorkers - 1]; the records may be reordered.
using PlaceNames = void (*)(std::vector<sizedFName>& records, int numWorkers,
                            std::vector<std::string>* lists);
using PlaceStrings = void (*)(std::vector<sizedFString>& records, int numWorkers,
                              std::vector<std::string>* lists);

// The three forms of a dispatch with the placement left open: check the worker count before
// any connection, make the lists, list, place, and release listing and connection.
std::vector<std::vector<std::string>>* dispatchWith(const char* inDir, PlaceNames place);
std::vector<std::string>* dispatchWith(const char* inDir, int numWorkers, PlaceNames place);
std::vector<std::vector<std::string>>* dispatchWith(const std::vector<std::string>& inDirs,
                                                    PlaceStrings place);

template <class Record>
void sortBySize(std::vector<Record>& records) {
    std::sort(records.begin(), records.end());
}

// Gives one file to the least-loaded worker of the moment.
template <class Record>
void giveToLeastLoaded(const Record& record, tOffset* workerLoad, int numWorkers,
                       std::vector<std::string>* lists) {
    int w = leastLoadedWorker(workerLoad, numWorkers);
    lists[w].emplace_back(record.name);
    workerLoad[w] += record.size;
}
