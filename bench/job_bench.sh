#!/usr/bin/env bash
# Times whole PageRank jobs: generates an R-MAT graph (default 1M vertices, 10M edges,
# seed 1) for each worker count, runs `mpiexec -n K build/run` on it and prints, per K,
# the master's load time, the number of supersteps, the mean time of an updating
# superstep, the computation and communication times, the dump time and the wall time.
# Usage: [PARTITION=range|hash] bench/job_bench.sh [vertices] [edges] [worker counts...]
set -euo pipefail
cd "$(dirname "$0")/.."
vertices=${1:-1000000}
edges=${2:-10000000}
shift 2 2>/dev/null || true
counts=("$@")
((${#counts[@]})) || counts=(1 2 4 8)
partition=${PARTITION:-range}

cmake --build build -j "$(nproc)" --target run make-input > /dev/null
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
export HDFS_LOCAL_ROOT=$root HWLOC_COMPONENTS=-pci

printf "R-MAT graph: %d vertices, %d edges, %s partition\n" "$vertices" "$edges" "$partition"
printf "%8s %10s %11s %14s %12s %12s %10s %10s\n" workers load_s supersteps superstep_s compute_s comm_s dump_s wall_s
for k in "${counts[@]}"; do
    rm -rf "$root/pagerank"
    build/tools/make-input --rmat "$vertices" "$edges" --seed 1 -k "$k" --partition "$partition" -o "$root/pagerank/input" > /dev/null
    start=$(date +%s.%N)
    mpiexec -n "$k" build/run > "$root/report.txt"
    end=$(date +%s.%N)
    awk -v k="$k" -v wall="$(echo "$end - $start" | bc)" '
        /^Load Time/ { load = $4 }
        /^Superstep / { n++; if ($2 >= 3) { sum += $6; m++ } }
        /^Total Computational Time/ { comp = $5 }
        /^Communication Time/ { comm = $4 }
        /^Dump Time/ { dump = $4 }
        END { printf "%8d %10.3f %11d %14.4f %12.3f %12.3f %10.3f %10.2f\n", k, load, n, (m ? sum / m : 0), comp, comm, dump, wall }
    ' "$root/report.txt"
done
