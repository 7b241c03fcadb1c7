// Internal to the stand-in: the check each injectable call makes before it touches the file
// system. It counts the call and says whether a test asked for this one to fail; reads
// also ask how many bytes they may return.
#pragma once

#include "hdfs_faults.h"

bool hdfs_fault_hit(HdfsOp op);

// The number of bytes this hdfsRead may return, at most `asked` (which is above 0).
int hdfs_read_length(int asked);

// Whether a test forces the component walk, and the count of openat2 lookups behind it.
bool hdfs_component_walk_forced();
void hdfs_count_openat2_lookup();
