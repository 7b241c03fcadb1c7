"""Turns the raw figures of bench/run.sh into its tables and target checks.

Every figure is first computed per run, then reported as the median over the repetitions
with their minimum and maximum; ratios to the baseline pair each job with the baseline of
the same graph in the same repetition, so a machine that drifts between repetitions moves
both sides of the ratio together.

Usage: summarize.py RESULTS COMMAND [README]  (without README the tables go to stdout)
"""

import datetime
import os
import platform
import statistics
import subprocess
import sys

MIB = 1 << 20
BEGIN = "<!-- bench/run.sh results: begin -->"
END = "<!-- bench/run.sh results: end -->"


def spread(values, fmt):
    if not values:
        return "-"
    med = statistics.median(values)
    if len(values) == 1:
        return fmt.format(med)
    return (fmt + " ({}–{})").format(med, fmt.format(min(values)), fmt.format(max(values)))


def read(path):
    jobs, bases = {}, {}
    for line in open(path):
        f = line.split()
        if f[0] == "job":
            name, k, rep = f[1], int(f[2]), int(f[3])
            steps = [float(x) for x in f[9:]]
            jobs.setdefault((name, k), {})[rep] = dict(
                bytes=int(f[4]), mem_kib=int(f[5]), vertices=int(f[6]),
                load=float(f[7]), dump=float(f[8]), steps=steps)
        elif f[0] == "base":
            bases.setdefault(f[1], {})[int(f[2])] = dict(
                edges=int(f[3]), iterations=int(f[4]), median_ms=float(f[5]))
    return jobs, bases


def figures(run, k, base):
    """The per-run figures of one job; base is the same repetition's baseline run."""
    steps = run["steps"]
    updating = steps[2:-1]  # supersteps 3 .. the one before the halting superstep
    med = statistics.median(updating)
    return dict(
        superstep_ms=med * 1e3,
        ratio=med * 1e3 / base["median_ms"],
        step2=steps[1] / med,
        load=run["bytes"] / k / run["load"] / 1e6,
        dump=run["vertices"] / k / run["dump"] / 1e6,
        mem=run["mem_kib"] * 1024 / 1e6,
        ns_edge=med * 1e9 / base["edges"],
        updates=len(steps) - 3,
    )


def main():
    results, command = sys.argv[1], sys.argv[2]
    readme = sys.argv[3] if len(sys.argv) > 3 else None
    jobs, bases = read(results)
    per = {}  # (graph, k) -> {rep: figures}
    for (name, k), runs in jobs.items():
        per[(name, k)] = {rep: figures(r, k, bases[name][rep]) for rep, r in runs.items()
                          if rep in bases.get(name, {})}
    out = []
    rev = subprocess.run(["git", "-C", os.path.dirname(os.path.abspath(__file__)), "log",
                          "-1", "--format=%h %s"], capture_output=True, text=True).stdout.strip()
    out.append(f"`{command}` on {datetime.datetime.utcnow():%Y-%m-%d %H:%M} UTC, "
               f"{os.cpu_count()} cores, load average {os.getloadavg()[0]:.1f} at the end, "
               f"commit {rev or 'unknown'}.")
    out.append("")
    out.append("Each cell: median over the repetitions (minimum–maximum). Superstep: the median "
               "updating superstep (3 to the last before the halting one) of a run. Baseline: "
               "the same repetition's `build/bench/baseline` median iteration on the same graph. "
               "Load: input bytes per worker / \"Load Time\"; dump: lines per worker / "
               "\"Dump Time\"; memory: peak resident set (`/usr/bin/time -f %M` around each "
               "rank) summed over the workers; MB = 10^6 bytes.")
    graphs = sorted({name for name, _ in per}, key=lambda n: (n[0] != "r", n))
    for name in graphs:
        ks = sorted(k for n, k in per if n == name)
        base = bases[name]
        b0 = next(iter(base.values()))
        v0 = next(iter(jobs[(name, ks[0])].values()))["vertices"]
        out.append("")
        out.append(f"### {name}: {v0:,} vertices, {b0['edges']:,} edges, "
                   f"{b0['iterations']} updates; baseline median iteration "
                   f"{spread([b['median_ms'] for b in base.values()], '{:.1f}')} ms")
        out.append("")
        out.append("| K | superstep ms | over the baseline | superstep 2 over steady | "
                   "load MB/s per worker | dump M lines/s per worker | peak memory MB, all "
                   "workers | ns per edge per superstep |")
        out.append("|---:|---:|---:|---:|---:|---:|---:|---:|")
        for k in ks:
            f = per[(name, k)]
            col = lambda key, fmt: spread([x[key] for x in f.values()], fmt)
            out.append(f"| {k} | {col('superstep_ms', '{:.1f}')} | {col('ratio', '{:.2f}')} | "
                       f"{col('step2', '{:.2f}')} | {col('load', '{:.0f}')} | "
                       f"{col('dump', '{:.2f}')} | {col('mem', '{:.0f}')} | "
                       f"{col('ns_edge', '{:.2f}')} |")
        updates = {x["updates"] for f in (per[(name, k)] for k in ks) for x in f.values()}
        if updates != {b0["iterations"]}:
            out.append("")
            out.append(f"Updates of the job {sorted(updates)} differ from the baseline's "
                       f"{b0['iterations']}.")
    out += targets(per, jobs, bases)
    text = "\n".join(out) + "\n"
    if readme is None:
        sys.stdout.write(text)
        return
    old = open(readme).read() if os.path.exists(readme) else ""
    block = f"{BEGIN}\n{text}{END}"
    if BEGIN in old and END in old:
        new = old[:old.index(BEGIN)] + block + old[old.index(END) + len(END):]
    else:
        new = old + ("\n" if old else "") + block + "\n"
    open(readme, "w").write(new)
    sys.stdout.write(text)


def targets(per, jobs, bases):
    rows = []

    def paired(a, b, fn):
        return [fn(per[a][r], per[b][r]) for r in per.get(a, {}) if r in per.get(b, {})]

    main = "rmat20"
    for k, limit in ((1, 3.0), (2, 1.6), (4, 0.8), (8, 0.5)):
        if (main, k) in per:
            v = [x["ratio"] for x in per[(main, k)].values()]
            rows.append((f"median superstep over the baseline, K = {k}", f"at most {limit}",
                         spread(v, "{:.2f}"), statistics.median(v) <= limit))
    v = paired((main, 1), (main, 8), lambda a, b: a["superstep_ms"] / b["superstep_ms"])
    if v:
        rows.append(("scaling: median superstep K = 1 over K = 8", "at least 5",
                     spread(v, "{:.2f}"), statistics.median(v) >= 5))
    keys = [key for key in per if key[0] == main]
    for label, key, limit, fmt, worse in (
            ("superstep 2 over the median steady superstep (worst K)", "step2", 1.5, "{:.2f}", max),
            ("load MB/s per worker (worst K)", "load", 300, "{:.0f}", min),
            ("dump million lines/s per worker (worst K)", "dump", 10, "{:.2f}", min)):
        meds = {key_: statistics.median(x[key] for x in per[key_].values()) for key_ in keys}
        if not meds:
            continue
        kw = worse(meds, key=meds.get)
        v = [x[key] for x in per[kw].values()]
        ok = meds[kw] <= limit if worse is max else meds[kw] >= limit
        rows.append((label + f": K = {kw[1]}",
                     ("at most " if worse is max else "at least ") + str(limit),
                     spread(v, fmt), ok))
    for key in sorted(keys, key=lambda x: x[1]):
        run = next(iter(jobs[key].values()))
        edges = next(iter(bases[main].values()))["edges"]
        budget = (24 * edges + 150 * run["vertices"] + 32 * MIB * key[1]) / 1e6
        v = [x["mem"] for x in per[key].values()]
        rows.append((f"peak memory MB, all workers, K = {key[1]}",
                     f"at most {budget:.0f} (24 B/edge + 150 B/vertex + 32 MiB/worker)",
                     spread(v, "{:.0f}"), statistics.median(v) <= budget))
    v = paired(("rmat22", 4), ("rmat18", 4), lambda a, b: a["ns_edge"] / b["ns_edge"])
    if v:
        rows.append(("ns per edge per superstep, scale 22 over scale 18, K = 4", "at most 1.5",
                     spread(v, "{:.2f}"), statistics.median(v) <= 1.5))
    if ("rmat23", 8) in jobs:
        rows.append(("scale 23, K = 8", "runs to the end", "ran to the end", True))
        run = next(iter(jobs[("rmat23", 8)].values()))
        edges = next(iter(bases["rmat23"].values()))["edges"]
        budget = (24 * edges + 150 * run["vertices"] + 32 * MIB * 8) / 1e6
        v = [x["mem"] for x in per[("rmat23", 8)].values()]
        rows.append(("peak memory MB, all workers, scale 23, K = 8 (the budget formula "
                     "applied beyond its graph)", f"at most {budget:.0f}", spread(v, "{:.0f}"),
                     statistics.median(v) <= budget))
    if not rows:
        return []
    out = ["", "### Targets (R-MAT scale 20 unless stated)", "",
           "| figure | target | measured | met |", "|---|---|---|---|"]
    out += [f"| {a} | {b} | {c} | {'yes' if ok else 'no'} |" for a, b, c, ok in rows]
    return out


if __name__ == "__main__":
    main()
