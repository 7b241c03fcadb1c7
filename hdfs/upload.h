// Upload of a local text file into a new HDFS directory as part files of whole lines.
// put refuses an existing destination and returns; putf deletes and recreates it. Every
// other failure ends the process with one line on standard error.
#pragma once

void put(const char* localPath, const char* hdfsDir);
void putf(const char* localPath, const char* hdfsDir);
