// The two paths of the vertex-line parser, apart from its entry parse_vertex_line: the
// one-pass path for the plain line that make-input and most writers produce, and the
// general parser that takes every other line and words every refusal. Tests and
// benchmarks reach both through this header.
#pragma once

#include <cstddef>

#include "apps/pagerank/pr_vertex.h"

// Every form the format allows; null on success, else what is wrong (parse_vertex_line's
// contract). Cuts the line in place.
const char* parse_vertex_line_fully(char* line, size_t len, int init_mode, int my_rank,
                                    int num_workers, PRVertex* v);

// The plain form only: single spaces, a tab after the worker id, integers as optional '-'
// and at most 10 digits, no blanks at the end (a final carriage return is allowed). True
// when the line is plain and valid, and v is filled exactly as the general parser fills
// it; false otherwise, with v's fields unspecified and its out-edges empty. Reads only.
bool parse_plain_vertex_line(const char* line, size_t len, int init_mode, int my_rank,
                             int num_workers, PRVertex* v);

inline double initial_rank(int init_mode, double factor_a, double factor_b, int factor_n) {
    switch (init_mode) {
        case 0:
            return factor_a * factor_b;
        case 1:
            return static_cast<double>(factor_n) * factor_a;
        case 2:
            return (static_cast<double>(factor_n) * factor_a) * factor_b;
        default:
            return factor_b;
    }
}
