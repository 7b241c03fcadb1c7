#!/bin/sh
# Hydra's "ssh" to the test hosts: called as `launch.sh [ssh options] HOST COMMAND...`,
# it runs COMMAND in HOST's network namespace under HOST's own host name. Like ssh it
# hands the command words to a shell as one line, since hydra quotes them for one.
# HOST is an address of $MH_HOSTMAP, whose lines are "address namespace name".
set -eu
while [ $# -gt 0 ]; do
    case $1 in
        -[1246AaCfGgKkMNnqsTtVvXxYy]) shift ;;
        -*) shift 2 ;;
        *) break ;;
    esac
done
host=$1
shift
line=$(awk -v h="$host" '$1 == h || $3 == h { print $2, $3; exit }' "$MH_HOSTMAP")
if [ -z "$line" ]; then
    echo "launch.sh: no test host $host in $MH_HOSTMAP" >&2
    exit 255
fi
ns=${line% *}
name=${line#* }
exec ip netns exec "$ns" unshare --uts sh -c "hostname $name && exec $*"
