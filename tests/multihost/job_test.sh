#!/usr/bin/env bash
# The PageRank job with K workers spread over 4 test hosts, PPN per host, against the
# same job on this one host: every output part file byte for byte, the report apart from
# its times, and every host's veth counters grown by at least the bytes of the messages
# that had to leave that host. The messages are counted from the part files, not from the
# job, so a job that silently stayed on shared memory cannot pass.
# Use: job_test.sh RUN MAKE_INPUT MPIEXEC K PPN
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/hosts.sh"
source "$here/job_lib.sh" "$1" "$2"
mpiexec_program=$3 k=$4 ppn=$5
hosts=$((k / ppn))
((hosts * ppn == k)) || mh_fail "K=$k is not a multiple of PPN=$ppn"

mh_up "$hosts"
export MPIEXEC_TIMEOUT=120
multi=$MH_DIR/multi single=$MH_DIR/single
mkdir -p "$multi" "$single"
mh_graph "$multi" "$k" 100000 1000000
cp -r "$multi/pagerank" "$single/"

declare -a tx0 rx0
for ((i = 1; i <= hosts; i++)); do
    tx0[i]=$(mh_counter "$i" tx) rx0[i]=$(mh_counter "$i" rx)
done
HDFS_LOCAL_ROOT=$multi mh_mpiexec -n "$k" -ppn "$ppn" "$MH_RUN" > "$MH_DIR/multi.txt" ||
    mh_fail "the job on $hosts hosts exited with $?"
for ((i = 1; i <= hosts; i++)); do
    tx[i]=$(($(mh_counter "$i" tx) - tx0[i])) rx[i]=$(($(mh_counter "$i" rx) - rx0[i]))
done
HDFS_LOCAL_ROOT=$single HWLOC_COMPONENTS=-pci "$mpiexec_program" -n "$k" "$MH_RUN" > "$MH_DIR/single.txt" ||
    mh_fail "the job on one host exited with $?"

# Same results.
for ((w = 0; w < k; w++)); do
    cmp "$multi/pagerank/output/part_$w" "$single/pagerank/output/part_$w" ||
        mh_fail "output part_$w differs from the one-host run"
done
[[ -e "$multi/pagerank/output/part_$k" ]] && mh_fail "a part file beyond part_$((k - 1))"
diff <(mh_report_shape "$MH_DIR/single.txt") <(mh_report_shape "$MH_DIR/multi.txt") ||
    mh_fail "the report differs from the one-host run's beyond its times"
echo "ok: $k output part files and the report match the one-host run"

# The bytes crossed the network. Every superstep that reports messages sends the same
# combined lists, 12 bytes (id and share) per message at the least.
rounds=$(grep -c -E '^#vmsgs: [1-9]' "$MH_DIR/multi.txt" || true)
((rounds > 0)) || mh_fail "the job reported no messages"
awk -v PPN="$ppn" -f "$here/cross_messages.awk" "$multi"/pagerank/input/part_* > "$MH_DIR/cross.txt"
all=$(awk '$1 == "all" { print $2 }' "$MH_DIR/cross.txt")
# The count from the part files must be the job's own, or the bound below means nothing.
grep -E '^#vmsgs: [1-9]' "$MH_DIR/multi.txt" | sort -u | grep -q -x "#vmsgs: $all" ||
    mh_fail "the part files give $all messages a superstep, the job reported $(grep -m1 -E '^#vmsgs: [1-9]' "$MH_DIR/multi.txt")"
for ((i = 1; i <= hosts; i++)); do
    for dir in tx rx; do
        n=$(awk -v d=$dir -v h=$((i - 1)) '$1 == d && $2 == h { print $3 }' "$MH_DIR/cross.txt")
        ((n > 0)) || mh_fail "host $i has no $dir messages: the graph is too small"
        need=$((n * 12 * rounds))
        [[ $dir == tx ]] && got=${tx[i]} || got=${rx[i]}
        ((got >= need)) || mh_fail "host $i: $dir grew by $got bytes, the job's messages need $need"
        echo "ok: host $i $dir $got bytes >= $need ($n messages x 12 bytes x $rounds supersteps)"
    done
done
