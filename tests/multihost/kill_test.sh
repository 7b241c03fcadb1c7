#!/usr/bin/env bash
# One worker killed with SIGKILL on host 3 while the job is in its supersteps: the whole
# job must end with a non-zero status within seconds, leaving no process on any host.
# Use: kill_test.sh RUN MAKE_INPUT
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/hosts.sh"
source "$here/job_lib.sh" "$1" "$2"

mh_up 4
# A generous bound for a job that should last a few seconds, so a job that never ends is
# told apart from one that ends late.
export MPIEXEC_TIMEOUT=120
root=$MH_DIR/root
mkdir -p "$root"
# About 20 supersteps of a tenth of a second or more each over the hosts' network.
mh_graph "$root" 4 1000000 8000000
HDFS_LOCAL_ROOT=$root mh_mpiexec -n 4 "$MH_RUN" > "$MH_DIR/report.txt" 2> "$MH_DIR/errors.txt" &
job=$!
mh_wait_line "$MH_DIR/report.txt" '^Superstep 3 done' 100 "$job"

victim=""
for pid in $(ip netns pids "${MH_NS[3]}"); do
    [[ "$(cat "/proc/$pid/comm" 2> /dev/null)" == "$(basename "$MH_RUN")" ]] && victim=$pid
done
[[ -n "$victim" ]] || mh_fail "no worker process on host 3"
kill -KILL "$victim"
killed=$SECONDS
echo "killed worker pid $victim on host 3 after: $(grep -c '^Superstep' "$MH_DIR/report.txt") supersteps"

mh_wait_exit "$job" 30
echo "the job ended with status $MH_STATUS $((SECONDS - killed)) s after the kill"
((MH_STATUS != 0)) || mh_fail "the job exited 0 with a worker killed"
grep -q '^Dump Time' "$MH_DIR/report.txt" && mh_fail "the job finished before the kill landed; use a larger graph"
mh_expect_no_process 10
echo "ok: the job ended with status $MH_STATUS and no process is left on any host"
