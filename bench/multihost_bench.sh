#!/usr/bin/env bash
# What TCP between hosts costs a superstep: the scale-20 R-MAT benchmark graph at K = 4,
# run alternately on 4 test hosts (network namespaces joined by a bridge, MPI over UCX's
# TCP transport on veths, tests/multihost/hosts.sh) and as 4 ranks on this one host, in
# the same run, so both see the same machine load. Prints, per repetition, the median
# superstep (supersteps 3 and later, those that update ranks) of each and, at the end,
# the median and range over the repetitions. Needs root (network namespaces).
# Usage: bench/multihost_bench.sh [repetitions (default 5)]
# Environment: BENCH_CACHE as bench/run.sh (the graph is generated once and shared);
# MH_MTU, the veths' MTU (default 65535).
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
reps=${1:-5}
build=$src/build
cmake --build "$build" -j "$(nproc)" --target run make-input > /dev/null
export HWLOC_COMPONENTS=-pci MPIEXEC_TIMEOUT=300

# The benchmark graph: R-MAT a=0.57 b=0.19 c=0.19, 2^20 vertices, edge factor 16, ids
# scattered by a seeded permutation, vertex v on worker v mod K; the same files as
# bench/run.sh makes and caches.
cache=${BENCH_CACHE:-${TMPDIR:-/tmp}/blockrank-bench}
graph=$cache/v1/rmat20/k4
if [[ ! -e $graph/.complete ]]; then
    rm -rf "$graph"
    "$build/tools/make-input" --rmat 1048576 16777216 --seed 1 --permute --partition mod \
        -k 4 -o "$graph/pagerank/input" >&2
    touch "$graph/.complete"
fi

source "$src/tests/multihost/hosts.sh"
mh_up 4
report=$MH_DIR/report.txt

# The median of the updating supersteps of the report in $report.
median_superstep() {
    awk '/^Superstep / && $2 >= 3 { print $6 }' "$report" | sort -g |
        awk '{ t[NR] = $1 } END { if (NR == 0) exit 1; print (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'
}
one_host() { HDFS_LOCAL_ROOT=$graph mpiexec -n 4 "$build/run" > "$report"; }
four_hosts() { HDFS_LOCAL_ROOT=$graph mh_mpiexec -n 4 "$build/run" > "$report"; }

echo "R-MAT scale 20 (1,048,576 vertices, 16,777,216 edges), K = 4, $reps repetitions, veth MTU $MH_MTU"
printf "%4s %18s %18s %8s\n" rep one_host_s four_hosts_s ratio
one=() four=() ratio=()
for ((rep = 1; rep <= reps; rep++)); do
    # Alternate which runs first, so neither always meets the machine in the same state.
    if ((rep % 2)); then
        one_host; a=$(median_superstep); four_hosts; b=$(median_superstep)
    else
        four_hosts; b=$(median_superstep); one_host; a=$(median_superstep)
    fi
    one+=("$a") four+=("$b") ratio+=("$(awk -v a="$a" -v b="$b" 'BEGIN { print b / a }')")
    printf "%4d %18.4f %18.4f %8.2f\n" "$rep" "$a" "$b" "${ratio[-1]}"
done

# summary UNIT VALUES...: the median and the range.
summary() {
    local unit=$1
    shift
    printf "%s\n" "$@" | sort -g | awk -v u="$unit" '{ t[NR] = $1 } END {
        m = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
        printf "%.4f%s (range %.4f to %.4f)", m, u, t[1], t[NR] }'
}
echo "median superstep, one host:   $(summary " s" "${one[@]}")"
echo "median superstep, four hosts: $(summary " s" "${four[@]}")"
echo "four hosts / one host:        $(summary "" "${ratio[@]}")"
echo "command: bench/multihost_bench.sh $reps"
