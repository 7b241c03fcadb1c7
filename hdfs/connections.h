// Connections to HDFS and to the local file system, file handles, and the check of a
// job's input and output directories. A failure to connect or open never reaches the
// caller: one line on standard error and exit status -1. Only dirCheck refuses by
// returning -1 and leaves the decision to its caller.
#pragma once

#include <hdfs.h>

#include <string>
#include <vector>

#ifndef NAME_NODE_HOST
#define NAME_NODE_HOST "localhost"
#endif
constexpr int NAME_NODE_PORT = 9000;

hdfsFS getHdfsFS();
hdfsFS getlocalFS();
hdfsFile getRHandle(const char* path, hdfsFS fs);
hdfsFile getWHandle(const char* path, hdfsFS fs);
hdfsFile getRWHandle(const char* path, hdfsFS fs);

// 0 when the output directory is ready (new and empty), -1 on a refusal.
int dirCheck(const char* input, const char* output, bool print, bool force);
int dirCheck(const std::vector<std::string>& inputs, const char* output, bool print, bool force);
int dirCheck(const char* output, bool force);
