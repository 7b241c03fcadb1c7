#!/usr/bin/env bash
# Host 2's link cut (its bridge port set down) while the job is in its supersteps. MPI
# does not notice a dead link, so the job hangs; MPIEXEC_TIMEOUT must end it within its
# bound, and the clean-up must leave no process, namespace or interface behind.
# Use: cut_test.sh RUN MAKE_INPUT
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/hosts.sh"
source "$here/job_lib.sh" "$1" "$2"

mh_up 4
# Longer than the whole job takes uncut (a few seconds), so only the cut can make it
# time out.
timeout=30
root=$MH_DIR/root
mkdir -p "$root"
mh_graph "$root" 4 1000000 8000000
MPIEXEC_TIMEOUT=$timeout HDFS_LOCAL_ROOT=$root mh_mpiexec -n 4 "$MH_RUN" \
    > "$MH_DIR/report.txt" 2> "$MH_DIR/errors.txt" &
job=$!
started=$SECONDS
mh_wait_line "$MH_DIR/report.txt" '^Superstep 3 done' 100 "$job"
ip -n "$MH_BRNS" link set p2 down
echo "cut host 2's link after $(grep -c '^Superstep' "$MH_DIR/report.txt") supersteps"

mh_wait_exit "$job" $((timeout + 60))
took=$((SECONDS - started))
echo "the job ended with status $MH_STATUS after $took s (MPIEXEC_TIMEOUT=$timeout)"
((MH_STATUS != 0)) || mh_fail "the job exited 0 with a host cut off"
grep -q '^Dump Time' "$MH_DIR/report.txt" && mh_fail "the job finished despite the cut"

# The clean-up, as every test ends: nothing of the hosts may survive it.
pids=$(mh_pids)
tag=$MH_TAG
mh_down
for pid in $pids; do
    kill -0 "$pid" 2> /dev/null && mh_fail "process $pid outlived the clean-up"
done
ip netns list | grep -q -F "$tag" && mh_fail "a namespace $tag-* outlived the clean-up"
echo "ok: the timeout ended the cut-off job and the clean-up left nothing"
