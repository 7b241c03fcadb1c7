# Helpers shared by the multi-host job tests: the programs under test, a graph in a
# namespace root every host sees, and the parts of a report that must not depend on
# where the workers ran. Sourced after hosts.sh.
#
# Use: source job_lib.sh RUN MAKE_INPUT  (the paths of build/run and build/tools/make-input)

MH_RUN=$1
MH_MAKE_INPUT=$2

mh_fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# mh_graph ROOT K VERTICES EDGES: R-MAT part files for K workers under ROOT, hash
# partition so every worker sends to every other one.
mh_graph() {
    "$MH_MAKE_INPUT" --rmat "$3" "$4" --seed 11 --partition hash -k "$2" \
        -o "$1/pagerank/input" > /dev/null || mh_fail "make-input"
}

# The report with every time replaced and the workers' "loaded" lines, which arrive in
# any order, sorted after the master's lines.
mh_report_shape() {
    grep -v '^Worker ' "$1" | sed -E 's/[0-9][0-9.e+-]* seconds/<t> seconds/'
    grep '^Worker ' "$1" | sort
}

# mh_wait_line FILE REGEX SECONDS PID: waits until FILE has a line matching REGEX; fails
# if PID ends first or the time runs out.
mh_wait_line() {
    local deadline=$((SECONDS + $3))
    until grep -q -E "$2" "$1" 2> /dev/null; do
        kill -0 "$4" 2> /dev/null || mh_fail "the job ended before a line matching '$2'"
        ((SECONDS < deadline)) || mh_fail "no line matching '$2' within $3 s"
        sleep 0.05
    done
}

# mh_wait_exit PID SECONDS: waits for the background job PID, at most SECONDS; sets
# MH_STATUS to its exit status, or fails.
mh_wait_exit() {
    local deadline=$((SECONDS + $2))
    while kill -0 "$1" 2> /dev/null; do
        ((SECONDS < deadline)) || mh_fail "the job still runs after $2 s"
        sleep 0.1
    done
    MH_STATUS=0
    wait "$1" || MH_STATUS=$?
}

# Fails unless no process is left in any host's namespace within SECONDS.
mh_expect_no_process() {
    local deadline=$((SECONDS + $1)) left
    while left=$(mh_pids) && [[ -n "$left" ]]; do
        if ((SECONDS >= deadline)); then
            ps -o pid,comm,args -p "$(echo $left | tr ' ' ,)" >&2 || true
            mh_fail "processes left in the hosts' namespaces after $1 s"
        fi
        sleep 0.1
    done
}
