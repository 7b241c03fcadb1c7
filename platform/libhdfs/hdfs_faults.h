// Test-only fault injection for the local libhdfs stand-in: make the n-th call of one
// operation fail with the result libhdfs gives on failure (NULL for open and list, -1 for
// the others), without touching the file system, or make reads short. Production code
// never includes this. Counters are per process and start at zero; a failed call still
// counts as a call. hdfs_faults_reset clears everything set here.
#pragma once

// ConnectLocal is hdfsConnect with a null host: the connection to the local file system.
enum class HdfsOp { Open, Read, Write, Flush, Delete, CreateDirectory, List, ConnectLocal, Close };

// The n-th call of op from now on (1-based) fails with the libhdfs failure result and errno
// EIO. A close that fails still releases the file, as libhdfs' does.
void hdfs_fail_nth(HdfsOp op, int n);
// Clears pending failures and counters.
void hdfs_faults_reset();
// Calls of op since the last reset.
int hdfs_call_count(HdfsOp op);

// Short reads, which libhdfs allows: it promises up to the length asked, not all of it.
// From now on every hdfsRead returns at most max_bytes (0: no limit). A read at the end of
// the file still returns 0, and a read that fails still returns -1.
void hdfs_limit_reads(int max_bytes);
// From now on every hdfsRead returns a length drawn between 1 and the length asked (and
// the limit above, if set), in a pattern that the seed repeats exactly; 0 turns it off.
void hdfs_random_short_reads(unsigned long long seed);

// Connections made and not yet disconnected in this process, of either kind: a job that
// releases what it opens leaves none behind.
int hdfs_live_connections();

// Symlink containment resolves paths with openat2 where the kernel offers it. With the
// switch on, every path is resolved by the fallback instead, a walk over its names with
// O_NOFOLLOW, so that tests check both ways. Off after a reset.
void hdfs_force_component_walk(bool on);
// Lookups that openat2 resolved since the last reset: 0 on a kernel without it.
int hdfs_openat2_lookups();
