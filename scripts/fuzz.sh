#!/usr/bin/env bash
# Runs every libFuzzer target for SECONDS each (default 300) over its seed corpus, in the
# build-fuzz/ tree (built here with clang-14). Usage: scripts/fuzz.sh [seconds]
# A crashing input is kept under build-fuzz/fuzz-artifacts/; make it an ordinary test.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}

bash scripts/install-deps.sh
mkdir -p build-fuzz
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DFUZZ=ON -DFUZZ_SECONDS="$seconds" \
    > build-fuzz/configure.log 2>&1 || { cat build-fuzz/configure.log; exit 1; }
cmake --build build-fuzz -j "$(nproc)" --target fuzz_targets > build-fuzz/build.log 2>&1 ||
    { tail -n 80 build-fuzz/build.log; exit 1; }
# The smoke tests' own time limit grows with FUZZ_SECONDS; each target runs on one core.
(cd build-fuzz && ctest --output-on-failure -j "$(nproc)" -R '^fuzz\.')
