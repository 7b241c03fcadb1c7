// One temporary directory for all workers of a test run under mpiexec: the master makes it
// (a TempDir), every rank learns its path by broadcast. Both the constructor and the
// destructor are collective; the destructor waits for every rank before the master removes
// the directory, so no rank still uses it then.
#pragma once

#include <mpi.h>

#include <memory>
#include <string>

#include "runtime/workers.h"
#include "tests/support/temp_dir.h"

namespace testsupport {

class SharedTempDir {
public:
    explicit SharedTempDir(const std::string& tag) {
        int size = 0;
        if (_my_rank == MASTER_RANK) {
            owned_ = std::make_unique<TempDir>(tag);
            path_ = owned_->path();
            size = static_cast<int>(path_.size());
        }
        MPI_Bcast(&size, 1, MPI_INT, MASTER_RANK, MPI_COMM_WORLD);
        path_.resize(size);
        MPI_Bcast(path_.data(), size, MPI_CHAR, MASTER_RANK, MPI_COMM_WORLD);
    }
    ~SharedTempDir() { MPI_Barrier(MPI_COMM_WORLD); }
    SharedTempDir(const SharedTempDir&) = delete;
    SharedTempDir& operator=(const SharedTempDir&) = delete;

    const std::string& path() const { return path_; }

private:
    std::unique_ptr<TempDir> owned_;  // the master's only
    std::string path_;
};

}  // namespace testsupport
