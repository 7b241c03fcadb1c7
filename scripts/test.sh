#!/usr/bin/env bash
# Builds and runs the whole test suite twice: the optimised build in build/ and an
# AddressSanitizer + UndefinedBehaviorSanitizer build in build-sanitize/. A third tree,
# build-fuzz/, holds the libFuzzer targets (clang-14), each run briefly over its seed
# corpus. All trees are built in parallel; any failing fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
# MPI_Init leaks inside hwloc's PCI plugin; leaving that plugin out costs nothing here.
export HWLOC_COMPONENTS=-pci
# A sanitizer report must fail the test that caused it, never pass as a warning.
export ASAN_OPTIONS="abort_on_error=0:halt_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

configure_and_build() {
    local dir=$1
    shift
    cmake -S . -B "$dir" "$@" > "$dir/configure.log" 2>&1 || { cat "$dir/configure.log"; return 1; }
    cmake --build "$dir" -j "$jobs" ${BUILD_TARGET:+--target "$BUILD_TARGET"} > "$dir/build.log" 2>&1 ||
        { tail -n 80 "$dir/build.log"; return 1; }
}

mkdir -p build build-sanitize build-fuzz
configure_and_build build &
normal=$!
configure_and_build build-sanitize -DSANITIZE=ON &
sanitized=$!
# Only the fuzz targets: the rest of that tree would be a third build of the program.
BUILD_TARGET=fuzz_targets CC=clang-14 CXX=clang++-14 configure_and_build build-fuzz -DFUZZ=ON \
    -DFUZZ_SECONDS=20 &
fuzz=$!
status=0
wait $normal || status=1
wait $sanitized || status=1
wait $fuzz || status=1
if ((status != 0)); then
    echo "Build failed." >&2
    exit 1
fi

# CTest names a skipped test but not why; each skipping test prints one "SKIPPED: why"
# line, which its log keeps.
skip_reasons() {
    local log=$1/Testing/Temporary/LastTest.log
    if [[ -f $log ]]; then
        grep -h '^SKIPPED: ' "$log" | sort | uniq -c | sed 's/^ */  skipped (x/; s/ SKIPPED: /): /' || true
    fi
}

echo "== Optimised build =="
(cd build && ctest --output-on-failure -j "$jobs") || status=1
skip_reasons build
echo "== Sanitizer build =="
(cd build-sanitize && ctest --output-on-failure -j "$jobs") || status=1
skip_reasons build-sanitize
echo "== Fuzz smoke (libFuzzer, ASan + UBSan) =="
(cd build-fuzz && ctest --output-on-failure -j "$jobs") || status=1
exit $status
