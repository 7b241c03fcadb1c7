// Assignment of the plain files of HDFS directories to workers by locality: a file stays on
// the worker whose number its name carries while that worker's total stays within the mean
// load; the files that do not fit go, largest first, to the least-loaded worker.
#pragma once

#include <string>
#include <vector>

// The last occurrence of c in s, or s itself when c does not occur.
const char* rfind(const char* s, char c);

// The worker number that a listed name carries: the second underscore-separated field of
// its base name, read like atoi, 0 without an underscore. 64-bit, so that a number beyond
// 32 bits stays out of every worker range instead of wrapping onto a worker.
long long homeWorker(const char* name);

// Same containers as dispatchRan: a new vector of _num_workers lists, or a new[]'d array of
// numWorkers lists returned as a pointer to the first.
std::vector<std::vector<std::string>>* dispatchLocality(const char* inDir);
std::vector<std::string>* dispatchLocality(const char* inDir, int numWorkers);
std::vector<std::vector<std::string>>* dispatchLocality(const std::vector<std::string>& inDirs);
