#!/usr/bin/env bash
# Runs the PageRank job on 4 test hosts N times in a row (default 20) and counts the runs
# that did not end: over UCX's TCP transport MPICH's MPI_Finalize hangs now and then, more
# often the busier the machine (runtime/workers.cpp), which a single run rarely shows. A
# run that printed its dump time and then timed out hung in finalising. Run by hand; CTest
# runs single jobs.
# Use: tests/multihost/repeat_job.sh [N] [RUN] [MAKE_INPUT]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$here/../.." && pwd)/build
runs=${1:-20}
source "$here/hosts.sh"
source "$here/job_lib.sh" "${2:-$build/run}" "${3:-$build/tools/make-input}"

mh_up 4
root=$MH_DIR/root
mkdir -p "$root"
mh_graph "$root" 4 100000 1000000
hung=0 failed=0
for ((r = 1; r <= runs; r++)); do
    status=0
    MPIEXEC_TIMEOUT=30 HDFS_LOCAL_ROOT=$root mh_mpiexec -n 4 "$MH_RUN" > "$MH_DIR/report.txt" 2>&1 || status=$?
    if ((status == 0)); then
        echo "run $r: ok"
    elif grep -q '^Dump Time' "$MH_DIR/report.txt"; then
        hung=$((hung + 1))
        echo "run $r: hung after the dump (status $status)"
    else
        failed=$((failed + 1))
        echo "run $r: failed (status $status)"
        tail -n 5 "$MH_DIR/report.txt"
    fi
    mh_expect_no_process 10
done
echo "$runs runs: $hung hung in finalising, $failed failed otherwise"
((hung == 0 && failed == 0))
