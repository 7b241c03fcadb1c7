// Test-only fault injection for the local libhdfs stand-in: make the n-th call of one
// operation fail with the result libhdfs gives on failure (NULL for open and list, -1 for
// the others), without touching the file system. Production code never includes this.
// Counters are per process and start at zero; a failed call still counts as a call.
#pragma once

// ConnectLocal is hdfsConnect with a null host: the connection to the local file system.
enum class HdfsOp { Open, Read, Write, Flush, Delete, CreateDirectory, List, ConnectLocal };

// The n-th call of op from now on (1-based) fails with the libhdfs failure result.
void hdfs_fail_nth(HdfsOp op, int n);
// Clears pending failures and counters.
void hdfs_faults_reset();
// Calls of op since the last reset.
int hdfs_call_count(HdfsOp op);

// Connections made and not yet disconnected in this process, of either kind: a job that
// releases what it opens leaves none behind.
int hdfs_live_connections();
