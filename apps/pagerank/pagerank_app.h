// One whole PageRank job on the calling worker: parameters, worker, combiner, aggregator.
#pragma once

#include <string>

void quorix_app_pagerank2(std::string in_path, std::string out_path);
