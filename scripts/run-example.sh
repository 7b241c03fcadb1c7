#!/usr/bin/env bash
# Ranks a sample graph end to end: installs what is missing, builds, generates a skewed
# graph of 50,000 vertices into the local HDFS namespace as 4 input part files, runs the
# job with 4 workers, and shows the master's report and the 10 highest-ranked vertices.
# The configure and build steps say what they do and keep their full output in logs.
set -euo pipefail
cd "$(dirname "$0")/.."

echo "== Checking the build dependencies (scripts/install-deps.sh) =="
bash scripts/install-deps.sh

mkdir -p build
started=$SECONDS
echo "== Configuring build/ with cmake (log: build/configure.log) =="
cmake -S . -B build > build/configure.log 2>&1 || {
    cat build/configure.log
    exit 1
}

echo "== Building run, make-input and gather-ranks (log: build/build.log) =="
targets=(--target run make-input gather-ranks)
if [[ -t 1 ]]; then
    # On a terminal, the build's percentage counts up in place (each target counts from
    # its own start, so only a new highest is shown).
    set +e
    cmake --build build -j "$(nproc)" "${targets[@]}" 2>&1 | tee build/build.log |
        while IFS= read -r line; do
            if [[ $line =~ ^\[\ *([0-9]+)%\] ]] && ((BASH_REMATCH[1] > ${shown:-0})); then
                shown=${BASH_REMATCH[1]}
                printf '\r   %s%%' "$shown"
            fi
        done
    built=${PIPESTATUS[0]}
    set -e
    printf '\r\033[K'
else
    built=0
    cmake --build build -j "$(nproc)" "${targets[@]}" > build/build.log 2>&1 || built=$?
fi
if ((built != 0)); then
    tail -n 60 build/build.log
    exit 1
fi
echo "   configured and built in $((SECONDS - started)) s"

export HDFS_LOCAL_ROOT=${HDFS_LOCAL_ROOT:-$PWD/hdfs-local}
export HWLOC_COMPONENTS=${HWLOC_COMPONENTS:--pci}
workers=4

echo
echo "== Generating a sample graph (R-MAT, 50000 vertices, 400000 edges) =="
echo "   into the local HDFS namespace HDFS_LOCAL_ROOT=$HDFS_LOCAL_ROOT"
build/tools/make-input --rmat 50000 400000 --seed 2026 -k "$workers"

echo
echo "== Running: mpiexec -n $workers build/run =="
mpiexec -n "$workers" build/run

echo
echo "== The 10 highest-ranked vertices (id rank) =="
build/tools/gather-ranks --top 10 "$HDFS_LOCAL_ROOT/pagerank/output"
