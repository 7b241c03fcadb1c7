#!/usr/bin/env bash
# Runs the PageRank job on test hosts many times and counts the jobs that did not end:
# over UCX's TCP transport MPICH 4.0's MPI_Finalize can hang after the output is written
# (runtime/finalize_guard.cpp), more often the busier the machine, which a single run
# rarely shows. Given several programs (say two builds of run to compare) it
# alternates them job by job, so that they share the machine's load, and prints for each
# the hung / total count and the distribution of mpiexec's exit status. Every job's part
# files are compared byte for byte with a run of the same job on this one host. A job that
# printed its dump time and then timed out hung in finalising. Run by hand; CTest runs
# single jobs.
#
# Use: tests/multihost/repeat_job.sh [-n JOBS] [-l BUSY] [-p PPN] [-H HOSTS] [-t TIMEOUT]
#                                    [-m MAKE_INPUT] [RUN...]
#   -n JOBS     jobs per program (default 20)
#   -l BUSY     busy-looping processes started for the whole run and ended by pid (0..64,
#               default 0)
#   -p PPN      ranks per host, 1 to 8 (default 1)
#   -H HOSTS    test hosts (default 4)
#   -t TIMEOUT  MPIEXEC_TIMEOUT of every job in seconds (default 30)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$here/../.." && pwd)/build
jobs=20 busy=0 ppn=1 hosts=4 timeout=30 make_input=$build/tools/make-input
while getopts "n:l:p:H:t:m:" opt; do
    case $opt in
        n) jobs=$OPTARG ;;
        l) busy=$OPTARG ;;
        p) ppn=$OPTARG ;;
        H) hosts=$OPTARG ;;
        t) timeout=$OPTARG ;;
        m) make_input=$OPTARG ;;
        *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
programs=("$@")
((${#programs[@]} > 0)) || programs=("$build/run")
((busy >= 0 && busy <= 64)) || { echo "repeat_job.sh: -l takes 0 to 64" >&2; exit 2; }
((ppn >= 1 && ppn <= 8)) || { echo "repeat_job.sh: -p takes 1 to 8" >&2; exit 2; }
k=$((hosts * ppn))

source "$here/hosts.sh"
source "$here/job_lib.sh" "${programs[0]}" "$make_input"

# Ends the busy processes. The script's exit status is kept by bash across the EXIT trap.
busy_pids=()
stop_load() {
    local pid
    for pid in "${busy_pids[@]}"; do kill "$pid" 2> /dev/null || true; done
    for pid in "${busy_pids[@]}"; do wait "$pid" 2> /dev/null || true; done
    busy_pids=()
}

mh_up "$hosts"
# Without set -e inside the trap, or a failed run's status would end it before mh_down.
trap 'set +e; stop_load; mh_down' EXIT
root=$MH_DIR/root single=$MH_DIR/single
mkdir -p "$root" "$single"
mh_graph "$root" "$k" 100000 1000000
cp -r "$root/pagerank" "$single/"
HDFS_LOCAL_ROOT=$single HWLOC_COMPONENTS=-pci mpiexec -n "$k" "${programs[0]}" > /dev/null ||
    mh_fail "the job on one host exited with $?"

for ((b = 0; b < busy; b++)); do
    bash -c 'while :; do :; done' &
    busy_pids+=($!)
done
load_start=$(cut -d ' ' -f 1-3 /proc/loadavg)

declare -A hung total differs statuses slow slowest
for ((r = 1; r <= jobs; r++)); do
    for ((a = 0; a < ${#programs[@]}; a++)); do
        program=${programs[a]}
        rm -rf "$root/pagerank/output"
        status=0 start=$(date +%s%N)
        MPIEXEC_TIMEOUT=$timeout HDFS_LOCAL_ROOT=$root mh_mpiexec -n "$k" -ppn "$ppn" "$program" \
            > "$MH_DIR/report.txt" 2>&1 || status=$?
        ms=$((($(date +%s%N) - start) / 1000000))
        ((ms > 5000)) && slow[$a]=$((${slow[$a]:-0} + 1))
        ((ms > ${slowest[$a]:-0})) && slowest[$a]=$ms
        total[$a]=$((${total[$a]:-0} + 1))
        statuses[$a]="${statuses[$a]:-} $status"
        verdict=ok
        if ((status != 0)); then
            if grep -q '^Dump Time' "$MH_DIR/report.txt"; then
                hung[$a]=$((${hung[$a]:-0} + 1))
                verdict="hung after the dump"
            else
                verdict=failed
                tail -n 5 "$MH_DIR/report.txt"
            fi
        fi
        for ((w = 0; w < k; w++)); do
            if ! cmp -s "$root/pagerank/output/part_$w" "$single/pagerank/output/part_$w"; then
                differs[$a]=$((${differs[$a]:-0} + 1))
                verdict="$verdict, output differs"
                break
            fi
        done
        echo "job $r, program $a: $verdict (status $status, $ms ms)"
        mh_expect_no_process 15
    done
done
load_end=$(cut -d ' ' -f 1-3 /proc/loadavg)
stop_load || true

echo "== $hosts hosts x $ppn ranks, $busy busy processes, MPIEXEC_TIMEOUT=$timeout;" \
    "load average at start $load_start, at end $load_end"
bad=0
for ((a = 0; a < ${#programs[@]}; a++)); do
    dist=$(tr ' ' '\n' <<< "${statuses[$a]}" | grep . | sort -n | uniq -c |
        awk '{ printf "%s%s x %s", sep, $2, $1; sep = ", " }')
    echo "program $a (${programs[a]}): ${hung[$a]:-0} hung / ${total[$a]}; status: $dist;" \
        "output differs: ${differs[$a]:-0}; jobs over 5 s: ${slow[$a]:-0}," \
        "slowest $((${slowest[$a]:-0} / 1000)).$(printf %03d $((${slowest[$a]:-0} % 1000))) s"
    ((${hung[$a]:-0} == 0 && ${differs[$a]:-0} == 0)) || bad=1
    [[ "$dist" == "0 x ${total[$a]}" ]] || bad=1
done
((bad == 0))
