// The PageRank input line: "id bid wid<TAB>factorA factorB factorN" and then out-edge
// triples "vid bid wid". The line is cut into fields in place. Every field must be one
// whole number of its kind, so a line outside the format is reported (which field, what
// is wrong) instead of being read as a prefix or as 0.
#pragma once

#include <cstddef>

#include "apps/pagerank/pr_vertex.h"

// Fills v from line, whose len bytes are followed by a NUL (line[len] == '\0'); the text
// is modified in place. my_rank is the worker whose part file holds the line, and
// num_workers bounds the out-edges' worker ids. Returns null on success, otherwise a
// static text saying what is wrong, valid until the next call.
const char* parse_vertex_line(char* line, size_t len, int init_mode, int my_rank, int num_workers,
                              PRVertex* v);
