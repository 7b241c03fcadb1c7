// Connections to HDFS and to the local file system, file handles, and the checks of a
// job's input and output directories. A failure to connect or open never reaches the
// caller: one line on standard error and exit status -1. Only the checks refuse by
// returning -1 and leave the decision to their caller.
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

// Whether the input directory holds the part files of exactly `workers` workers: part_0 ..
// part_<workers-1>, and no part_<n> beyond. It only lists the directory, so the master can
// run it before dirCheck changes anything. 0 when they match, or when the directory cannot
// be listed (dirCheck then reports it missing); -1 after one line on standard error.
int partFilesCheck(const char* input, int workers);
