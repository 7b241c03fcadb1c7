#!/usr/bin/env bash
# The whole-job benchmark: generates the benchmark graphs once into a cache outside the
# tree (R-MAT a=0.57 b=0.19 c=0.19 at scales 18, 20, 22, edge factor 16, and a uniform
# graph of scale 20; ids scattered by a seeded permutation, vertex v on worker v mod K),
# then, repetition after repetition, runs the single-thread baseline and
# `mpiexec -n K build/run` on the same graphs, K in the same run, and writes the table and
# every target figure into bench/README.md. The baseline also checks each job's ranks.
#
# Usage: bench/run.sh [--quick] [--big] [--reps R] [--build-dir DIR] [--no-build]
#   --quick      scale 16, K = 1 and 4, 2 repetitions, temporary cache; prints the table
#                and leaves bench/README.md alone (the CI smoke run: it asserts only that
#                every job runs and agrees with the baseline, nothing about speed)
#   --big        also scale 23 at K = 8, once (about 2.5 GB of input, several GB of memory)
#   --reps R     repetitions (default 3)
# Environment: BENCH_CACHE (default ${TMPDIR:-/tmp}/blockrank-bench) holds the graphs.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
quick=0 big=0 reps=3 build="$src/build" do_build=1
while (($#)); do
    case $1 in
        --quick) quick=1 ;;
        --big) big=1 ;;
        --reps) reps=$2; shift ;;
        --build-dir) build=$2; shift ;;
        --no-build) do_build=0 ;;
        *) echo "usage: bench/run.sh [--quick] [--big] [--reps R] [--build-dir DIR] [--no-build]" >&2; exit 2 ;;
    esac
    shift
done
((!do_build)) || cmake --build "$build" -j "$(nproc)" --target run make-input baseline > /dev/null

export HWLOC_COMPONENTS=-pci
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ((quick)); then
    cache=$work/cache reps=2 timeout=300
    plan=("rmat16:1 4")
else
    cache=${BENCH_CACHE:-${TMPDIR:-/tmp}/blockrank-bench} timeout=3000
    plan=("rmat20:1 2 4 8" "uniform20:1 2 4 8" "rmat18:4" "rmat22:4")
    ((!big)) || plan+=("rmat23:8")
fi
results=$work/results.txt
: > "$results"

# The part files of graph $1 for $2 workers, generated once: "$cache/$1/k$2/pagerank/input".
graph_dir() {
    local name=$1 k=$2 kind scale
    kind=${name%%[0-9]*} scale=${name##*[a-z]}
    local dir=$cache/v1/$name/k$k
    if [[ ! -e $dir/.complete ]]; then
        rm -rf "$dir"
        local n=$((1 << scale))
        "$build/tools/make-input" --"$kind" $n $((16 * n)) --seed 1 --permute --partition mod \
            -k "$k" -o "$dir/pagerank/input" >&2
        touch "$dir/.complete"
    fi
    echo "$dir"
}

# One job: figures from the master's report plus every rank's peak resident set.
run_job() {
    local name=$1 k=$2 rep=$3 dir
    dir=$(graph_dir "$name" "$k")
    rm -f "$work"/mem.*
    HDFS_LOCAL_ROOT=$dir MPIEXEC_TIMEOUT=$timeout mpiexec -n "$k" bash -c \
        'exec /usr/bin/time -f %M -o "$0/mem.$PMI_RANK" "$1"' "$work" "$build/run" > "$work/report.txt"
    local bytes vertices edges mem
    bytes=$(cat "$dir"/pagerank/input/part_* | wc -c)
    mem=$(cat "$work"/mem.* | awk '{s += $1} END {print s}')
    awk -v name="$name" -v k="$k" -v rep="$rep" -v bytes="$bytes" -v mem="$mem" '
        /^Load Time/ { load = $4 }
        /#\{vertices\}/ { gsub(",", ""); vertices = $7 }
        /^Superstep / { steps = steps " " $6 }
        /^Dump Time/ { dump = $4 }
        END { printf "job %s %d %d %s %s %s %s %s %s\n", name, k, rep, bytes, mem, vertices, load, dump, steps }
    ' "$work/report.txt" >> "$results"
    echo "$dir"
}

run_baseline() {
    local name=$1 rep=$2 dir=$3
    "$build/bench/baseline" "$dir/pagerank/input" --check "$dir/pagerank/output" > "$work/base.txt" ||
        { cat "$work/base.txt" >&2; echo "run.sh: the job's ranks differ from the baseline's" >&2; exit 1; }
    awk -v name="$name" -v rep="$rep" '
        /^baseline:/ { edges = $4; iterations = $6 }
        /^median iteration:/ { median = $3 }
        END { printf "base %s %d %s %s %s\n", name, rep, edges, iterations, median }
    ' "$work/base.txt" >> "$results"
}

for ((rep = 1; rep <= reps; rep++)); do
    for entry in "${plan[@]}"; do
        name=${entry%%:*} ks=(${entry#*:})
        [[ $name == rmat23 && $rep -gt 1 ]] && continue
        # Rotate the worker counts, so no K always runs first or last on a drifting machine.
        for ((i = 0; i < ${#ks[@]}; i++)); do
            last=$(run_job "$name" "${ks[(i + rep) % ${#ks[@]}]}" "$rep")
        done
        run_baseline "$name" "$rep" "$last"
        echo "run.sh: repetition $rep of $name done" >&2
    done
done

command=bench/run.sh readme=("$src/bench/README.md")
if ((quick)); then command+=" --quick" readme=(); fi
if ((big)); then command+=" --big"; fi
((quick)) || command+=" --reps $reps"
/usr/bin/python3 "$src/bench/summarize.py" "$results" "$command" "${readme[@]}"
