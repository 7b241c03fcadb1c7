#!/usr/bin/env bash
# A completed job ends with status 0 even when a rank is held in MPI_Finalize
# (finalize_hold.c): held late, so its flushes to peers already in the launcher's barrier
# go unanswered, and held after finalising, so it never returns. Each time the output
# part files and the report match an unheld run of the same job, and no process of the
# job is left. Without the finalize guard both held jobs hang until MPIEXEC_TIMEOUT.
# Use: finalize_guard_test.sh RUN MAKE_INPUT MPIEXEC HOLD_LIBRARY
set -euo pipefail
run=$1 make_input=$2 mpiexec=$3 hold=$4
k=4
skip() {
    echo "SKIPPED: $*"
    exit 77
}
fail() {
    echo "FAILED: $*" >&2
    exit 1
}
[[ -r /proc/self/syscall ]] || skip "no /proc/<pid>/syscall: the guard cannot see the launcher's barrier"
"$mpiexec" --version 2>&1 | grep -q HYDRA || skip "mpiexec is not MPICH's hydra (no PMI_FD)"
if command -v mpichversion > /dev/null; then
    mpichversion | grep -q 'ch4:ucx' || skip "MPICH is not built on UCX: no TCP finalise to hold"
fi
dir=$(mktemp -d "${TMPDIR:-/tmp}/finalize_guard.XXXX")
trap 'rm -rf "$dir"' EXIT
export HWLOC_COMPONENTS=-pci

"$make_input" --rmat 20000 200000 --seed 11 --partition hash -k $k \
    -o "$dir/plain/pagerank/input" > /dev/null || fail "make-input"
report_shape() { sed -E 's/[0-9][0-9.e+-]* seconds/<t> seconds/' "$1" | sort; }
HDFS_LOCAL_ROOT=$dir/plain MPIEXEC_TIMEOUT=120 "$mpiexec" -n $k "$run" > "$dir/plain.txt" ||
    fail "the unheld job exited with $?"

# mode, held rank
for hold_case in "late 1" "after 2"; do
    read -r mode rank <<< "$hold_case"
    root=$dir/$mode
    mkdir -p "$root/pagerank"
    cp -r "$dir/plain/pagerank/input" "$root/pagerank/"
    # In a session of its own, so that whatever the job leaves behind can be found.
    status=0
    HDFS_LOCAL_ROOT=$root MPIEXEC_TIMEOUT=60 UCX_TLS=tcp setsid --wait "$mpiexec" \
        -genv LD_PRELOAD "$hold" -genv FINALIZE_HOLD "$mode" -genv FINALIZE_HOLD_RANK "$rank" \
        -n $k "$run" > "$dir/$mode.txt" 2> "$dir/$mode.err" &
    session=$!
    wait $session || status=$?
    cat "$dir/$mode.err" >&2
    ((status == 0)) || fail "held $mode on rank $rank: the job exited with $status"
    for ((w = 0; w < k; w++)); do
        cmp "$root/pagerank/output/part_$w" "$dir/plain/pagerank/output/part_$w" ||
            fail "held $mode on rank $rank: output part_$w differs from the unheld run's"
    done
    diff <(report_shape "$dir/plain.txt") <(report_shape "$dir/$mode.txt") ||
        fail "held $mode on rank $rank: the report differs from the unheld run's"
    left=""
    for ((t = 0; t < 50; t++)); do
        left=$(pgrep -s "$session" || true)
        [[ -z "$left" ]] && break
        sleep 0.1
    done
    [[ -z "$left" ]] || fail "held $mode on rank $rank: processes left: $left"
    echo "ok: held $mode on rank $rank, status 0, output and report match, nothing left"
done
