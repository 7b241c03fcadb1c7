#!/usr/bin/env bash
# Ranks a sample graph end to end: installs what is missing, builds, generates a skewed
# graph of 50,000 vertices into the local HDFS namespace as 4 input part files, runs the
# job with 4 workers, and shows the master's report and the 10 highest-ranked vertices.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build > /dev/null
cmake --build build -j "$(nproc)" --target run make-input gather-ranks > /dev/null

export HDFS_LOCAL_ROOT=${HDFS_LOCAL_ROOT:-$PWD/hdfs-local}
export HWLOC_COMPONENTS=${HWLOC_COMPONENTS:--pci}
workers=4

echo "== Generating a sample graph (R-MAT, 50000 vertices, 400000 edges) =="
build/tools/make-input --rmat 50000 400000 --seed 2026 -k "$workers" \
    -o "$HDFS_LOCAL_ROOT/pagerank/input"

echo
echo "== Running: mpiexec -n $workers build/run =="
mpiexec -n "$workers" build/run

echo
echo "== The 10 highest-ranked vertices (id rank) =="
build/tools/gather-ranks --top 10 "$HDFS_LOCAL_ROOT/pagerank/output"
