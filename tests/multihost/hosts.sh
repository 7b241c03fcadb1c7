# Test hosts made of Linux network namespaces on this machine, sourced by the multi-host
# tests and the benchmark. Each host is a namespace with loopback and one veth interface,
# all veths joined by a bridge in a namespace of its own, so every byte between hosts
# crosses a real network stack and nothing in the machine's own namespace is touched.
# The file system is shared by all hosts, as HDFS or a network file system would be.
#
# Use:  source tests/multihost/hosts.sh; mh_up 4; mh_mpiexec -n 4 build/run; (trap runs mh_down)
# mh_up installs an EXIT/INT/TERM trap that removes everything it made.

MH_HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
MH_IF=mhnet           # the veth name inside every host
MH_MTU=${MH_MTU:-65535}
MH_SKIP=77            # exit status CTest reads as "skipped"

mh_log() { echo "multihost: $*" >&2; }

# Exits with the skip status, and the reason, when this machine cannot make the hosts.
mh_skip() {
    echo "SKIPPED: $*"
    exit $MH_SKIP
}

# mh_up N: makes hosts 1..N. Sets MH_NS[i], MH_ADDR[i], MH_BRNS, MH_DIR (scratch dir with
# the hostfile and the launcher's map) and MH_HOSTFILE.
mh_up() {
    local n=$1 i why
    [[ $(id -u) -eq 0 ]] || mh_skip "not root: making network namespaces needs CAP_SYS_ADMIN"
    command -v ip > /dev/null || mh_skip "no ip command (iproute2)"
    command -v unshare > /dev/null || mh_skip "no unshare command (util-linux)"
    # Unique per run: the pid is unique among live processes, the random part guards
    # against a pid reused by a run whose clean-up was cut short.
    MH_TAG="mh$$r$RANDOM"
    local b=$(((($$ >> 8) % 200) + 20)) c=$((($$ % 250) + 1))
    MH_NET="10.$b.$c"
    MH_DIR=$(mktemp -d "${TMPDIR:-/tmp}/$MH_TAG.XXXX")
    MH_BRNS="$MH_TAG-br"
    MH_NS=() MH_ADDR=()
    trap mh_down EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    why=$(ip netns add "$MH_BRNS" 2>&1) || mh_skip "cannot make a network namespace: $why"
    ip -n "$MH_BRNS" link set lo up
    ip -n "$MH_BRNS" link add br0 type bridge
    ip -n "$MH_BRNS" link set br0 mtu "$MH_MTU" up
    : > "$MH_DIR/hostmap"
    for ((i = 1; i <= n; i++)); do
        MH_NS[i]="$MH_TAG-h$i"
        MH_ADDR[i]="$MH_NET.$i"
        ip netns add "${MH_NS[i]}"
        ip -n "${MH_NS[i]}" link set lo up
        # Both ends are made inside the bridge's namespace and one end moved to the host:
        # no interface ever appears in the machine's own namespace.
        ip -n "$MH_BRNS" link add "p$i" mtu "$MH_MTU" type veth peer name "$MH_IF" mtu "$MH_MTU" netns "${MH_NS[i]}"
        ip -n "$MH_BRNS" link set "p$i" master br0 up
        ip -n "${MH_NS[i]}" addr add "${MH_ADDR[i]}/24" dev "$MH_IF"
        ip -n "${MH_NS[i]}" link set "$MH_IF" up
        echo "${MH_ADDR[i]} ${MH_NS[i]} host$i" >> "$MH_DIR/hostmap"
    done
    # The hostfile names hosts by address, so nothing has to resolve names.
    : > "$MH_DIR/hosts"
    for ((i = 1; i <= n; i++)); do echo "${MH_ADDR[i]}" >> "$MH_DIR/hosts"; done
    MH_HOSTFILE="$MH_DIR/hosts"
    mh_wait_links "$n" || exit 1
}

# Waits until every host reaches every other one (the bridge's ports need a moment to
# forward); fails after 30 s.
mh_wait_links() {
    local n=$1 i j deadline=$((SECONDS + 30))
    for ((i = 1; i <= n; i++)); do
        for ((j = 1; j <= n; j++)); do
            ((i == j)) && continue
            until ip netns exec "${MH_NS[i]}" ping -c 1 -W 1 "${MH_ADDR[j]}" > /dev/null 2>&1; do
                if ((SECONDS > deadline)); then
                    mh_log "host $i cannot reach host $j"
                    return 1
                fi
                sleep 0.2
            done
        done
    done
}

# Pids of every process in the hosts' namespaces.
mh_pids() {
    local ns
    for ns in "${MH_NS[@]}" ${MH_BRNS:+"$MH_BRNS"}; do
        ip netns pids "$ns" 2> /dev/null
    done
}

# Removes everything mh_up made: SIGKILL to every process in the namespaces first (a
# rank stuck on a dead link obeys nothing else), then the namespaces, whose deletion
# takes the veths and the bridge with them.
mh_down() {
    local status=$? ns pid pids killed="" tries
    trap - EXIT INT TERM
    [[ -n "${MH_TAG:-}" ]] || return $status
    for tries in 1 2 3 4 5 6 7 8 9 10; do
        pids=$(mh_pids)
        [[ -z "$pids" ]] && break
        for pid in $pids; do kill -KILL "$pid" 2> /dev/null || true; done
        killed="$killed $pids"
        sleep 0.2
    done
    # A killed process leaves its namespace's list before it is gone; wait (10 s at most)
    # until all have been reaped, so that nothing of ours outlives the clean-up.
    local deadline=$((SECONDS + 10))
    for pid in $killed; do
        while kill -0 "$pid" 2> /dev/null && ((SECONDS < deadline)); do sleep 0.1; done
    done
    for ns in "${MH_NS[@]}" ${MH_BRNS:+"$MH_BRNS"}; do
        ip netns delete "$ns" 2> /dev/null || true
    done
    [[ -n "${MH_DIR:-}" && -d "$MH_DIR" ]] && rm -rf "$MH_DIR"
    MH_TAG=""
    return $status
}

# mh_exec I CMD...: runs CMD on host I, with the host's own name.
mh_exec() {
    local i=$1
    shift
    ip netns exec "${MH_NS[i]}" unshare --uts sh -c 'hostname "$0"; exec "$@"' "host$i" "$@"
}

# The environment a job needs on these hosts: MPICH sends through UCX, which silently
# uses shared memory between namespaces unless held to TCP on the veth.
mh_mpi_env() {
    echo UCX_TLS=tcp "UCX_NET_DEVICES=$MH_IF" HWLOC_COMPONENTS=-pci
}

# mh_mpiexec ARGS...: mpiexec on host 1 over the hosts' network, hydra reaching each
# host through our launcher. Without -iface the proxies are told to call back on the
# machine's main interface, which no host has, and mpiexec hangs.
mh_mpiexec() {
    mh_exec 1 env $(mh_mpi_env) MH_HOSTMAP="$MH_DIR/hostmap" \
        mpiexec -launcher ssh -launcher-exec "$MH_HERE/launch.sh" -iface "$MH_IF" \
        -f "$MH_HOSTFILE" "$@"
}

# mh_counter I tx|rx: the byte counter of host I's veth.
mh_counter() {
    ip netns exec "${MH_NS[$1]}" cat "/sys/class/net/$MH_IF/statistics/$2_bytes"
}
