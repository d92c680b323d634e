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


def measure(commands, pairs, env):
    """Medians of time and peak RSS per command, the commands run in alternating order."""
    times = {name: [] for name in commands}
    peaks = {name: [] for name in commands}
    names = list(commands)
    for round_no in range(pairs):
        order = names if round_no % 2 == 0 else names[::-1]
        for name in order:
            t, m = run(commands[name], env)
            times[name].append(t)
            peaks[name].append(m)
    return ({n: statistics.median(v) for n, v in times.items()},
            {n: statistics.median(v) for n, v in peaks.items()})


def in_process(build, libs, sizes, env):
    """Medians from the Google Benchmark program, by (benchmark name, units)."""
    program = os.path.join(build, "bench", "kov_bench_info_io")
    out = os.path.join(libs, "info_io.json")
    env = dict(env, KOV_BENCH_LIBS=libs, KOV_BENCH_SIZES=",".join(map(str, sizes)))
    done = subprocess.run([program, "--benchmark_out=" + out, "--benchmark_out_format=json"],
                          env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        sys.exit(done.stderr)
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    results = {}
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


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--sizes", default="10000,50000,200000,1000000")
    parser.add_argument("--pairs", type=int, default=5)
    parser.add_argument("--build", default="build/bench")
    parser.add_argument("--libs", help="where the generated libraries are kept")
    args = parser.parse_args()
    sizes = [int(s) for s in args.sizes.split(",")]
    build = os.path.abspath(args.build)
    libs = os.path.abspath(args.libs) if args.libs else os.path.join(build, "libs")
    os.makedirs(libs, exist_ok=True)
    env = dict(os.environ, ZUT_LOCATION_MAP="NO_MAP", LC_ALL="C")
    before = machine()

    walker = os.path.join(build, "bench", "kov_open_walk")
    whole = {}
    for n in sizes:
        directory = ensure_library(libs, n)
        info = os.path.join(directory, "_info")
        copy = os.path.join(libs, "cp_%d" % n)
        print("measuring %d units ..." % n, file=sys.stderr, flush=True)
        times, peaks = measure({
            "kov": [walker, directory],
            "wc": ["wc", "-l", info],
            "py": [PYTHON, os.path.join(HERE, "py_reader.py"), directory],
            "cp": ["cp", info, copy],
        }, args.pairs, env)
        os.remove(copy)
        whole[n] = (times, peaks, os.path.getsize(info))
    print("in-process benchmarks ...", file=sys.stderr, flush=True)
    inproc = in_process(build, libs, sizes, env)

    def row(work, kov, base, ratio, target):
        print("| %s | %s | %s | %s | %s |" % (work, kov, base, ratio, target))

    mb = lambda b: "%.3g MB" % (b / 1e6)
    print()
    print("Machine: %s (at the start); %s (at the end)." % (before, machine().split("load average ")[1]))
    print("Whole-process figures: medians of %d alternating pairs; in-process: Google Benchmark medians." % args.pairs)
    print()
    print("| work | kovlib | baseline | ratio | target |")
    print("|---|---|---|---|---|")
    for n in sizes:
        times, _, size = whole[n]
        row("open + walk every primary, %d units (%s)" % (n, mb(size)), fmt_time(times["kov"]),
            "`wc -l` %s" % fmt_time(times["wc"]), "%.1f×" % (times["kov"] / times["wc"]), "≤ 30×")
    per_unit = [whole[n][0]["kov"] / n * 1e6 for n in sizes]
    spread = (max(per_unit) / min(per_unit) - 1) * 100
    row("time per unit on open, %s" % " / ".join("%dk" % (n // 1000) for n in sizes),
        " / ".join("%.2f µs" % u for u in per_unit), "—", "spread %.0f %%" % spread,
        "flat within ±20 %")
    for n in sizes:
        times = whole[n][0]
        row("open + walk against the Python script, %d units" % n, fmt_time(times["kov"]),
            "script %s" % fmt_time(times["py"]), "%.1f× faster" % (times["py"] / times["kov"]),
            "≥ 5× faster")
    for n in sizes:
        write = inproc.get(("write", n))
        if write is None:
            continue
        cp = whole[n][0]["cp"]
        row("the `_info` write alone (in process), %d units" % n, fmt_time(write),
            "`cp` %s" % fmt_time(cp), "%.1f×" % (write / cp), "≤ 5×")
    for n in sizes:
        _, peaks, size = whole[n]
        row("peak RSS after open, %d units" % n, mb(peaks["kov"]), "file %s" % mb(size),
            "%.2f×" % (peaks["kov"] / size), "≤ 3×")
    for n in sizes:
        find = inproc.get(("find_primary_tolerant", n))
        if find is not None:
            row("`kov_LibFindPrimaryDesignUnit` (exact 0), %d units" % n, "%.0f ns" % (find * 1e9),
                "—", "—", "≤ 300 ns")
    for n in sizes:
        walk = inproc.get(("open_walk", n))
        if walk is not None:
            row("read again + walk, in process (frees the old image), %d units" % n, fmt_time(walk), "—",
                "%.2f µs per unit" % (walk / n * 1e6), "—")


if __name__ == "__main__":
    main()
