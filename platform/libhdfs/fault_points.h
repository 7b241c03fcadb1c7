// Internal to the stand-in: the check each injectable call makes before it touches the file
// system. It counts the call and says whether a test asked for this one to fail.
#pragma once

#include "hdfs_faults.h"

bool hdfs_fault_hit(HdfsOp op);
