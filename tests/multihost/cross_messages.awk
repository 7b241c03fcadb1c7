# Counts, from a job's input part files, the messages of one PageRank superstep after
# combining: one per (sending worker, target vertex) pair, since the combiner folds all
# shares a worker sends to one vertex. Workers w lie on host int(w / PPN), so a pair whose
# target lies on another host is a message that must cross the network.
# Use: awk -v PPN=2 -f cross_messages.awk part_*
# Prints "all N", then "tx H N" and "rx H N" for every host H (0-based).
# Fields: id bid wid, three factors, then "vid bid wid" per out-edge.
{
    src = $3
    for (f = 7; f + 2 <= NF; f += 3) {
        key = src " " $f
        if (key in seen) continue
        seen[key] = 1
        all++
        from = int(src / PPN)
        to = int($(f + 2) / PPN)
        if (from != to) {
            tx[from]++
            rx[to]++
        }
        if (from + 1 > hosts) hosts = from + 1
        if (to + 1 > hosts) hosts = to + 1
    }
}
END {
    print "all", all + 0
    for (h = 0; h < hosts; h++) {
        print "tx", h, tx[h] + 0
        print "rx", h, rx[h] + 0
    }
}
