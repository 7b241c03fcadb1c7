// The PageRank input line: "id bid wid<TAB>factorA factorB factorN" and then out-edge
// triples "vid bid wid". The line is cut into fields in place. Lines outside the format
// are reported (what is wrong) instead of being guessed at; within it, numbers read as
// strtol / strtod read them.
#pragma once

#include "apps/pagerank/pr_vertex.h"

// Fills v from line (modified in place). Returns null on success, otherwise a static
// text saying what is wrong. num_workers bounds the out-edges' worker ids.
const char* parse_vertex_line(char* line, int init_mode, int num_workers, PRVertex* v);
