// Assignment by locality. It reuses the listing, sort and least-loaded choice of the
// assignment by size and adds the home pass in front: a file whose home worker lies outside
// the W workers (W or more, negative, beyond 32 bits) is treated as one that does not fit.
#include "hdfs/locality.h"

#include <cstring>

#include "hdfs/assignment.h"

const char* rfind(const char* s, char c) {
    for (size_t i = std::strlen(s); i > 0; --i)
        if (s[i - 1] == c) return s + i - 1;
    return s;
}

long long homeWorker(const char* name) {
    const char* base = rfind(name, '/');
    const char* underscore = std::strchr(base, '_');
    const char* p = underscore != nullptr ? underscore + 1 : base;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    // Digits stop at the next "_" by themselves; saturate just past the 32-bit range.
    constexpr long long kBeyond = 1LL << 32;
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (value < kBeyond) value = value * 10 + (*p - '0');
    return negative ? -value : value;
}

namespace {

const char* nameOf(const sizedFName& r) { return r.name; }
const char* nameOf(const sizedFString& r) { return r.name.c_str(); }

template <class Record>
void placeByLocality(std::vector<Record>& records, int numWorkers,
                     std::vector<std::string>* lists) {
    tOffset total = 0;
    for (const Record& r : records) total += r.size;
    const tOffset loadTarget = total / numWorkers;
    std::vector<tOffset> workerLoad(numWorkers, 0);
    sortBySize(records);

    std::vector<const Record*> deferred;
    for (const Record& r : records) {
        long long h = homeWorker(nameOf(r));
        if (h >= 0 && h < numWorkers && workerLoad[h] + r.size <= loadTarget) {
            lists[h].emplace_back(r.name);
            workerLoad[h] += r.size;
        } else {
            deferred.push_back(&r);
        }
    }
    for (const Record* r : deferred) giveToLeastLoaded(*r, workerLoad.data(), numWorkers, lists);
}

}  // namespace

std::vector<std::vector<std::string>>* dispatchLocality(const char* inDir) {
    return dispatchWith(inDir, placeByLocality<sizedFName>);
}

std::vector<std::string>* dispatchLocality(const char* inDir, int numWorkers) {
    return dispatchWith(inDir, numWorkers, placeByLocality<sizedFName>);
}

std::vector<std::vector<std::string>>* dispatchLocality(const std::vector<std::string>& inDirs) {
    return dispatchWith(inDirs, placeByLocality<sizedFString>);
}
