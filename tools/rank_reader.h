// Reading the output part files of a job: one "id \t rank" line per vertex, the rank in
// exponent form (as "%d \t %e\n" writes it, so "nan" and "inf" occur when ranks diverge).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct RankEntry {
    int32_t id;
    double rank;
};

// Appends the file's entries to *out; false with *error naming the file and, for a bad
// line, its number. The id must start the line; blanks separate the fields and may end it.
bool read_rank_file(const std::string& path, std::vector<RankEntry>* out, std::string* error);

}  // namespace tools
