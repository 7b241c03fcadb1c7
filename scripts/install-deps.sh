#!/usr/bin/env bash
# Installs, with apt-get, only the build and test dependencies that are missing.
# A machine that has them all makes no apt call, so this is cheap to run every time.
set -euo pipefail

# python3-networkx and python3-scipy (its pagerank needs scipy): the ranking is checked
# against networkx's pagerank; that test is skipped, visibly, where they are missing.
# clang-14 and its runtime libraries build the libFuzzer tree. iproute2 makes the
# network-namespace hosts of the multi-host tests. time and python3 run the benchmark's
# smoke test (bench/run.sh --quick: each rank's peak memory, the table);
# libbenchmark-dev builds the micro-benchmarks.
packages=(cmake g++ make mpich libmpich-dev googletest libgtest-dev libgmock-dev
    python3-networkx python3-scipy clang-14 libclang-rt-14-dev iproute2 iputils-ping
    time python3 libbenchmark-dev)

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get -o DPkg::Lock::Timeout=300 update -qq
$sudo apt-get install -y --no-install-recommends -o DPkg::Lock::Timeout=300 "${missing[@]}"
