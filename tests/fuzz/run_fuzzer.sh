#!/usr/bin/env bash
# Runs one fuzz target for a while over its seed corpus: run_fuzzer.sh BINARY CORPUS SECONDS
# ARTIFACT_DIR. Inputs it discovers go to a scratch directory that is removed afterwards;
# a crashing input is kept in ARTIFACT_DIR, named after the target, for the test to be made
# from it.
set -euo pipefail
binary=$1 corpus=$2 seconds=$3 artifacts=$4
name=$(basename "$binary")
mkdir -p "$artifacts"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export ASAN_OPTIONS="${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
"$binary" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=4096 \
    -print_final_stats=1 -artifact_prefix="$artifacts/$name-" "$scratch" "$corpus"
