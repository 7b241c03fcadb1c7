#!/usr/bin/python3
"""The job's ranking against networkx's pagerank on a MultiDiGraph of the same edge list.

A small multigraph edge list (duplicate edges, self loops, vertices without out-edges,
comments, tabs) goes through make-input and `mpiexec -n K run`, as a user would run them,
in a temporary HDFS_LOCAL_ROOT. Then:

1. The job is networkx's power iteration, update by update: the job started from the
   same uniform ranks and made U = (last superstep reported) - 3 updates, so its output
   equals networkx's U-th iterate up to the 7 digits that "%e" keeps; and U is the first
   iterate whose largest change is at most 0.01/N, the job's stop rule.
2. The job is close to networkx's converged pagerank. networkx stops when the L1 change
   falls below N * tol; the job stops when no single rank moved by more than 0.01/N, so
   its last L1 change can be up to 0.01. Each update contracts the L1 distance to the
   fixed point by 0.85, so that distance is at most 0.85 / 0.15 times the job's last L1
   change: that bound, taken from the actual last change, is the tolerance of the
   comparison, and the top vertices whose ranks are farther apart than it must come out
   in the same order.
3. The graph tells the two models apart: networkx on a DiGraph, which merges duplicate
   edges, lies outside that bound, so a job that merged them would fail step 1 and 2.

Exits 77 (reported by CTest as skipped) when networkx or scipy is missing.
"""

import argparse
import math
import os
import random
import re
import subprocess
import sys
import tempfile

SKIP = 77

try:
    import networkx as nx
    import scipy  # noqa: F401  networkx's pagerank needs it
except ImportError as missing:
    print(f"SKIPPED: {missing.name} is not installed for {sys.executable} "
          "(Debian: python3-networkx, python3-scipy)")
    sys.exit(SKIP)

ALPHA = 0.85


def make_edge_list(seed=2026):
    """A skewed multigraph: a few hubs draw many edges, many edges repeat, some loop."""
    rng = random.Random(seed)
    ids = [7 * i - 300 for i in range(400)]  # sparse, some negative
    sources, sinks_only = ids[:300], ids[300:]  # the last 100 never have out-edges
    hubs = [ids[5], ids[17], ids[42], ids[99], ids[250]]
    edges = []
    for s in sources:
        for _ in range(rng.randint(1, 6)):
            if rng.random() < 0.35:
                t = rng.choices(hubs, weights=[16, 8, 4, 2, 1])[0]
            else:
                t = rng.choice(ids)
            edges.append((s, t))
    edges += [(t, t) for t in rng.sample(sources, 15)]  # self loops
    edges += [(s, rng.choice(sinks_only)) for s in rng.sample(sources, 40)]
    # Repeats: a third of the edges two to four times over.
    edges += [e for e in rng.sample(edges, len(edges) // 3) for _ in range(rng.randint(1, 3))]
    edges += [(2000, 2000), (ids[3], 2000)]  # a vertex whose only out-edge is a loop
    rng.shuffle(edges)
    return edges


def write_edge_list(path, edges):
    with open(path, "w") as f:
        f.write("# generated multigraph: src dst\n% another comment style\n")
        for i, (s, t) in enumerate(edges):
            f.write(f"{s}\t{t}\n" if i % 2 else f"{s} {t}\n")


def run(args, env, cwd):
    done = subprocess.run(args, env=env, cwd=cwd, capture_output=True, text=True, timeout=240)
    if done.returncode != 0:
        sys.exit(f"FAILED: {' '.join(args)} exited with {done.returncode}\n"
                 f"stdout:\n{done.stdout}\nstderr:\n{done.stderr}")
    return done.stdout


def read_ranks(output_dir, workers):
    ranks = {}
    for w in range(workers):
        with open(os.path.join(output_dir, f"part_{w}")) as f:
            for line in f:
                vid, rank = line.split(" \t ")
                ranks[int(vid)] = float(rank)
    return ranks


def one_update(graph, x):
    """networkx's own update applied once to x (normalised first, as networkx does)."""
    return nx.pagerank(graph, alpha=ALPHA, nstart=x, max_iter=1, tol=math.inf)


def l1(x, y):
    return sum(abs(x[v] - y[v]) for v in x)


def largest_change(x, y):
    return max(abs(x[v] - y[v]) for v in x)


def check(condition, message):
    if not condition:
        sys.exit("FAILED: " + message)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--make-input", required=True)
    parser.add_argument("--run", required=True)
    parser.add_argument("--mpiexec", required=True)
    parser.add_argument("--np-flag", default="-n")
    parser.add_argument("--workers", type=int, required=True)
    parser.add_argument("--partition", default="range", help="make-input's placement")
    a = parser.parse_args()
    a.make_input, a.run = os.path.abspath(a.make_input), os.path.abspath(a.run)

    with tempfile.TemporaryDirectory(prefix="networkx-compare-") as tmp:
        edges = make_edge_list()
        edge_file = os.path.join(tmp, "edges.txt")
        write_edge_list(edge_file, edges)
        env = dict(os.environ, HDFS_LOCAL_ROOT=os.path.join(tmp, "hdfs"), MPIEXEC_TIMEOUT="120")
        # No -o: make-input writes the job's input directory inside HDFS_LOCAL_ROOT.
        run([a.make_input, "--edges", edge_file, "-k", str(a.workers), "--block-size", "16",
             "--partition", a.partition], env, tmp)
        report = run([a.mpiexec, a.np_flag, str(a.workers), a.run], env, tmp)
        job = read_ranks(os.path.join(tmp, "hdfs", "pagerank", "output"), a.workers)

    graph = nx.MultiDiGraph()
    graph.add_edges_from(edges)
    n = graph.number_of_nodes()
    check(set(job) == set(graph.nodes), "the job's vertices are not the edge list's")
    counts = re.search(r"^\* #\{blocks\} = \d+, #\{vertices\} = (\d+)$", report, re.M)
    check(counts and int(counts.group(1)) == n, f"vertex count line wrong:\n{report}")
    steps = [int(s) for s in re.findall(r"^Superstep (\d+) done\. ", report, re.M)]
    check(steps == list(range(1, len(steps) + 1)) and len(steps) >= 4,
          f"superstep lines wrong:\n{report}")
    updates = steps[-1] - 3

    # 1. Update by update.
    iterates = [{v: 1.0 / n for v in graph.nodes}]
    for _ in range(updates):
        iterates.append(one_update(graph, iterates[-1]))
    mine = iterates[-1]
    worst = max(abs(job[v] - mine[v]) / mine[v] for v in mine)
    check(worst <= 1e-6, f"the job's ranks are not networkx's iterate {updates}: "
          f"relative difference up to {worst:.3g}")
    threshold = 0.01 / n
    last = largest_change(iterates[-1], iterates[-2])
    check(last <= threshold * (1 + 1e-9),
          f"the job stopped at update {updates} although a rank moved by {last:.3g} > 0.01/N")
    if updates >= 2:
        before = largest_change(iterates[-2], iterates[-3])
        check(before > threshold * (1 - 1e-9),
              f"the job went on to update {updates} although update {updates - 1} "
              f"already met the stop rule ({before:.3g} <= 0.01/N)")

    # 2. Against the converged ranking.
    tol = 1e-13
    converged = nx.pagerank(graph, alpha=ALPHA, tol=tol, max_iter=100000)
    rounding = 5e-7  # "%e" keeps 7 significant digits of ranks that sum to 1
    bound = (ALPHA / (1 - ALPHA)) * (l1(iterates[-1], iterates[-2]) + n * tol) + rounding
    distance = l1(job, converged)
    check(distance <= bound, f"L1 distance to networkx {distance:.6g} exceeds the bound {bound:.3g}")
    top = sorted(converged, key=converged.get, reverse=True)[:20]
    separated = 0
    for hi, lo in zip(top, top[1:]):
        if converged[hi] - converged[lo] > bound:
            separated += 1
            check(job[hi] > job[lo], f"vertices {hi} and {lo} are in the wrong order")
    check(separated >= 4, f"only {separated} of the top pairs are farther apart than the bound "
          f"{bound:.3g}: the graph no longer tests the order")

    # 3. Merging duplicate edges gives a different answer.
    simple = nx.pagerank(nx.DiGraph(graph), alpha=ALPHA, tol=tol, max_iter=100000)
    check(l1(job, simple) > 2 * bound, "the graph does not tell MultiDiGraph from DiGraph")

    print(f"{n} vertices, {graph.number_of_edges()} edges, {a.workers} worker(s), "
          f"{a.partition} partition, {updates} updates; L1 distance to networkx {distance:.6g} (bound {bound:.6g}), "
          f"to the DiGraph ranking {l1(job, simple):.3g}; {separated} separated top pairs in order")


if __name__ == "__main__":
    main()
