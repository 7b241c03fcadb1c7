// The part of the libhdfs C API that this system calls, with libhdfs' published types and
// signatures, so the same code builds against our local stand-in or a real libhdfs.
// Results follow libhdfs: 0 / -1 for status calls, NULL for a failed open or listing.
#pragma once

#include <fcntl.h>  // O_RDONLY, O_WRONLY, O_RDWR for hdfsOpenFile's flags
#include <stdint.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t tSize;
typedef time_t tTime;
typedef int64_t tOffset;
typedef uint16_t tPort;

typedef enum tObjectKind { kObjectKindFile = 'F', kObjectKindDirectory = 'D' } tObjectKind;

struct hdfs_internal;
typedef struct hdfs_internal* hdfsFS;
struct hdfsFile_internal;
typedef struct hdfsFile_internal* hdfsFile;

typedef struct {
    tObjectKind mKind;
    char* mName;
    tTime mLastMod;
    tOffset mSize;
    short mReplication;
    tOffset mBlockSize;
    char* mOwner;
    char* mGroup;
    short mPermissions;
    tTime mLastAccess;
} hdfsFileInfo;

hdfsFS hdfsConnect(const char* nn, tPort port);
int hdfsDisconnect(hdfsFS fs);

hdfsFile hdfsOpenFile(hdfsFS fs, const char* path, int flags, int bufferSize, short replication,
                      tSize blocksize);
int hdfsCloseFile(hdfsFS fs, hdfsFile file);
tSize hdfsRead(hdfsFS fs, hdfsFile file, void* buffer, tSize length);
tSize hdfsWrite(hdfsFS fs, hdfsFile file, const void* buffer, tSize length);
int hdfsFlush(hdfsFS fs, hdfsFile file);

int hdfsExists(hdfsFS fs, const char* path);
int hdfsDelete(hdfsFS fs, const char* path, int recursive);
int hdfsCreateDirectory(hdfsFS fs, const char* path);
hdfsFileInfo* hdfsListDirectory(hdfsFS fs, const char* path, int* numEntries);
void hdfsFreeFileInfo(hdfsFileInfo* hdfsFileInfo, int numEntries);

// The root cause of the calling thread's last failure, when the library knows more than
// errno tells; NULL otherwise. The text belongs to the library.
char* hdfsGetLastExceptionRootCause(void);

#ifdef __cplusplus
}
#endif
