// The job's parameters: where its input part files are and where the results go.
#pragma once

#include <string>

struct WorkerParams {
    std::string input_path;
    std::string output_path;
    // Delete and recreate an existing output directory instead of refusing the job.
    bool overwrite_output = true;
};
