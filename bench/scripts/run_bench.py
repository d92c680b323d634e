#!/usr/bin/python3
"""Runs the benchmark table: kovlib on generated libraries against plain tools on the same file.

    run_bench.py [--sizes 10000,50000,200000,1000000] [--pairs 5] [--build build/bench]
                 [--libs DIR]

Whole-process figures are medians of alternating runs (kovlib first in even rounds, the
baseline first in odd ones); in-process figures come from kov_bench_info_io (Google
Benchmark). The libraries are made once by make_library.py and kept under BUILD/libs.
"""
import argparse
import hashlib
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PYTHON = "/usr/bin/python3"


def generator_stamp():
    with open(os.path.join(HERE, "make_library.py"), "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def ensure_library(libs, units):
    """The directory of the library of that size, made anew when the generator changed."""
    directory = os.path.join(libs, "lib_%d" % units)
    stamp_path = os.path.join(directory, "stamp")
    stamp = generator_stamp()
    if os.path.exists(stamp_path) and open(stamp_path).read() == stamp:
        return directory
    print("making a library of %d units ..." % units, file=sys.stderr, flush=True)
    subprocess.run([PYTHON, os.path.join(HERE, "make_library.py"), str(units), directory],
                   check=True, stdout=subprocess.DEVNULL)
    with open(stamp_path, "w") as f:
        f.write(stamp)
    return directory


def run(cmd, env):
    """Wall time in seconds and peak resident set in bytes of one run of cmd."""
    with tempfile.NamedTemporaryFile("r") as rss:
        start = time.perf_counter()
        subprocess.run(["/usr/bin/time", "-o", rss.name, "-f", "%M"] + cmd, env=env, check=True,
                       stdout=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
        return elapsed, int(rss.read().split()[-1]) * 1024


builds_by_program = {}  # kov_open_walk of each build measured -> its build directory


def measure(commands, pairs, env):
    """Medians of time and peak RSS per command, the commands run in alternating order."""
    times = {name: [] for name in commands}
    peaks = {name: [] for name in commands}
    names = list(commands)
    for round_no in range(pairs):
        order = names if round_no % 2 == 0 else names[::-1]
        for name in order:
            cmd = commands[name]
            # A build's own library goes first: a copy of a build directory still names the
            # original's library in its run path.
            build = builds_by_program.get(cmd[0])
            run_env = dict(env, LD_LIBRARY_PATH=os.path.join(build, "src")) if build else env
            t, m = run(cmd, run_env)
            times[name].append(t)
            peaks[name].append(m)
    return ({n: statistics.median(v) for n, v in times.items()},
            {n: statistics.median(v) for n, v in peaks.items()})


def in_process(build, libs, sizes, env):
    """Medians from the Google Benchmark program, by (benchmark name, units).

    Each benchmark and size runs in a process of its own: images that earlier benchmarks left
    open would share the process-wide property store with the one measured (a second image
    of the same library makes every string a shared one, and doubles what the caches hold)."""
    program = os.path.join(build, "bench", "kov_bench_info_io")
    out = os.path.join(libs, "info_io.json")
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    results = {}
    for n in sizes:
        for benchmark in ("open_walk", "write", "find_primary_tolerant"):
            # What earlier writes left for the disk goes there first, not while this one runs
            # (the writes of 1M units of one build slowed the writes of the next build's
            # smaller libraries by a quarter).
            os.sync()
            done = subprocess.run(
                [program, "--benchmark_filter=^%s/" % benchmark, "--benchmark_out=" + out,
                 "--benchmark_out_format=json"],
                env=dict(env, KOV_BENCH_LIBS=libs, KOV_BENCH_SIZES=str(n)),
                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            if done.returncode != 0:
                sys.exit(done.stderr)
            for b in json.load(open(out))["benchmarks"]:
                if b.get("aggregate_name") != "median":
                    continue
                name, units = b["run_name"].split("/")[:2]
                results[(name, int(units))] = b["real_time"] * scale[b["time_unit"]]
    return results


def machine():
    model = "unknown CPU"
    for line in open("/proc/cpuinfo"):
        if line.startswith("model name"):
            model = line.split(":", 1)[1].strip()
            break
    return "%s, %d cores, load average %s" % (model, os.cpu_count(),
                                             " ".join(open("/proc/loadavg").read().split()[:3]))


def fmt_time(seconds):
    return "%.3g s" % seconds


def mb(size):
    return "%.3g MB" % (size / 1e6)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--sizes", default="10000,50000,200000,1000000")
    parser.add_argument("--pairs", type=int, default=5)
    parser.add_argument("--build", default="build/bench")
    parser.add_argument("--libs", help="where the generated libraries are kept")
    parser.add_argument("--before", metavar="BUILD",
                        help="another build (say, of an older commit) measured in the same "
                             "rounds, for a column of its own")
    parser.add_argument("--whole-only", action="store_true",
                        help="leave out the in-process benchmarks")
    args = parser.parse_args()
    sizes = [int(s) for s in args.sizes.split(",")]
    builds = {"kovlib": os.path.abspath(args.build)}
    if args.before:
        builds = {"before": os.path.abspath(args.before), "kovlib": builds["kovlib"]}
    libs = os.path.abspath(args.libs) if args.libs else os.path.join(builds["kovlib"], "libs")
    os.makedirs(libs, exist_ok=True)
    env = dict(os.environ, ZUT_LOCATION_MAP="NO_MAP", LC_ALL="C")
    start_machine = machine()

    # What a process costs before it reads anything worth the name: a library of one unit.
    # Taken off the time per unit below, so that a fixed cost does not pass for growth.
    for b in builds.values():
        builds_by_program[os.path.join(b, "bench", "kov_open_walk")] = b
    start = measure({name: [os.path.join(b, "bench", "kov_open_walk"), ensure_library(libs, 1)]
                     for name, b in builds.items()}, args.pairs, env)[0]
    whole = {}
    for n in sizes:
        directory = ensure_library(libs, n)
        info = os.path.join(directory, "_info")
        copy = os.path.join(libs, "cp_%d" % n)
        print("measuring %d units ..." % n, file=sys.stderr, flush=True)
        commands = {name: [os.path.join(b, "bench", "kov_open_walk"), directory]
                    for name, b in builds.items()}
        commands.update({
            "wc": ["wc", "-l", info],
            "py": [PYTHON, os.path.join(HERE, "py_reader.py"), directory],
            "cp": ["cp", info, copy],
            # A copy that is on the disk when it ends, as the library's write is.
            "cp+sync": ["dd", "if=" + info, "of=" + copy, "bs=1M", "conv=fsync", "status=none"],
        })
        times, peaks = measure(commands, args.pairs, env)
        os.remove(copy)
        whole[n] = (times, peaks, os.path.getsize(info))
    inproc = {}
    for name, b in builds.items() if not args.whole_only else ():
        print("in-process benchmarks of %s ..." % name, file=sys.stderr, flush=True)
        inproc[name] = in_process(b, libs, sizes, env)

    names = list(builds)

    def row(work, values, base, ratios, target):
        print("| %s | %s | %s | %s | %s |" % (work, " | ".join(values), base, " | ".join(ratios),
                                             target))

    print()
    print("Machine: %s (at the start); %s (at the end)." %
          (start_machine, machine().split("load average ")[1]))
    print("Whole-process figures: medians of %d alternating rounds; in-process: Google Benchmark "
          "medians." % args.pairs)
    print()
    print("| work | %s | baseline | %s | target |" % (
        " | ".join(names), " | ".join("ratio " + n for n in names)))
    print("|---|%s---|%s---|" % ("---|" * len(names), "---|" * len(names)))
    for n in sizes:
        times, _, size = whole[n]
        row("open + walk every primary, %d units (%s)" % (n, mb(size)),
            [fmt_time(times[b]) for b in names], "`wc -l` %s" % fmt_time(times["wc"]),
            ["%.1f×" % (times[b] / times["wc"]) for b in names], "≤ 30×")
    for b in names:
        per_unit = [whole[n][0][b] / n * 1e6 for n in sizes]
        # Flat within ±20 %: every size within 20 % of the sizes' median. The spread (largest
        # over smallest) is printed beside it, as the stricter reading.
        middle = statistics.median(per_unit)
        off = max(abs(u / middle - 1) for u in per_unit) * 100
        spread = (max(per_unit) / min(per_unit) - 1) * 100
        row("time per unit on open (%s), %s" % (b, " / ".join("%dk" % (n // 1000) for n in sizes)),
            [" / ".join("%.2f µs" % u for u in per_unit) if x == b else "" for x in names], "—",
            ["within ±%.0f %% of the median (spread %.0f %%)" % (off, spread) if x == b else ""
             for x in names], "flat within ±20 %")
        net = [(whole[n][0][b] - start[b]) / n * 1e6 for n in sizes]
        middle = statistics.median(net)
        off = max(abs(u / middle - 1) for u in net) * 100
        spread = (max(net) / min(net) - 1) * 100
        row("the same less the start of a process (%s, one-unit library %s)" %
            (b, fmt_time(start[b])),
            [" / ".join("%.2f µs" % u for u in net) if x == b else "" for x in names], "—",
            ["within ±%.0f %% of the median (spread %.0f %%)" % (off, spread) if x == b else ""
             for x in names], "flat within ±20 %")
    for n in sizes:
        times = whole[n][0]
        row("open + walk against the Python script, %d units" % n,
            [fmt_time(times[b]) for b in names], "script %s" % fmt_time(times["py"]),
            ["%.1f× faster" % (times["py"] / times[b]) for b in names], "≥ 5× faster")
    inproc = {b: inproc.get(b, {}) for b in names}
    for n in sizes:
        writes = [inproc[b].get(("write", n)) for b in names]
        if None in writes:
            continue
        for base in ("cp", "cp+sync"):
            t = whole[n][0][base]
            row("the `_info` write alone (in process), %d units" % n,
                [fmt_time(w) for w in writes], "`%s` %s" % (base, fmt_time(t)),
                ["%.1f×" % (w / t) for w in writes], "≤ 5×")
    for n in sizes:
        _, peaks, size = whole[n]
        row("peak RSS after open, %d units" % n, [mb(peaks[b]) for b in names],
            "file %s" % mb(size), ["%.2f×" % (peaks[b] / size) for b in names], "≤ 3×")
    for n in sizes:
        finds = [inproc[b].get(("find_primary_tolerant", n)) for b in names]
        if None not in finds:
            row("`kov_LibFindPrimaryDesignUnit` (exact 0), %d units" % n,
                ["%.0f ns" % (f * 1e9) for f in finds], "—", ["—" for _ in names], "≤ 300 ns")
    for n in sizes:
        walks = [inproc[b].get(("open_walk", n)) for b in names]
        if None not in walks:
            row("read again + walk, in process (frees the old image), %d units" % n,
                [fmt_time(w) for w in walks], "—", ["%.2f µs per unit" % (w / n * 1e6) for w in walks],
                "—")


if __name__ == "__main__":
    main()
