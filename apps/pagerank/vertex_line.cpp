// The parser's entry: the one-pass path (vertex_line_plain.cpp) takes the plain line, and
// every other line, valid or not, goes to the general parser (vertex_line_full.cpp), which
// alone words a refusal.
#include "apps/pagerank/vertex_line.h"

#include "apps/pagerank/vertex_line_paths.h"

const char* parse_vertex_line(char* line, size_t len, int init_mode, int my_rank, int num_workers,
                              PRVertex* v) {
    if (parse_plain_vertex_line(line, len, init_mode, my_rank, num_workers, v)) return nullptr;
    return parse_vertex_line_fully(line, len, init_mode, my_rank, num_workers, v);
}
