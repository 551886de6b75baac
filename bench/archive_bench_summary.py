#!/usr/bin/env python3
"""Reads what bench/archive_bench.sh recorded for one case (lines "run N", then one line per
side: name, seconds, peak RSS in KiB, processor seconds (user and system, the program's own,
not Wine's server's), and for ExtractArchive its own line: seconds inside the call and peak
working set) and prints one run's figures (--run N) or the medians over all
runs: times, peak memory, and the ratios of ours to each peer taken run by run."""
import re
import statistics
import sys

PEERS = ("7zr.exe", "7zz")


def read_runs(path):
    runs, current = [], None
    for line in open(path):
        words = line.split()
        if not words:
            continue
        if words[0] == "run":
            current = {}
            runs.append(current)
            continue
        fields = dict(re.findall(r"(\w+)=([\d.]+)", line))
        current[words[0]] = {
            "seconds": float(words[1]),
            "rss_mb": float(words[2]) / 1024,
            "cpu": float(words[3]),
            "inside": float(fields["seconds"]) if "seconds" in fields else None,
            "working_set_mb": float(fields["peak_working_set_mb"]) if "peak_working_set_mb" in fields else None,
        }
    return runs


def ratios(run, side):
    return {peer: run[side]["seconds"] / run[peer]["seconds"] for peer in PEERS if side in run and peer in run}


def describe(name, side):
    text = "%s %.2f s (CPU %.2f s), %.1f MB RSS" % (name, side["seconds"], side["cpu"], side["rss_mb"])
    if side["inside"] is not None:
        text += " (%.2f s inside" % side["inside"]
        if side["working_set_mb"] is not None:
            text += ", peak working set %.1f MB" % side["working_set_mb"]
        text += ")"
    return text


def main():
    if sys.argv[1] == "--run":
        index, path = int(sys.argv[2]), sys.argv[3]
        run = read_runs(path)[index - 1]
        print("run %d: %s" % (index, "; ".join(describe(name, side) for name, side in run.items())))
        for side in ("ours", "reference"):
            if side in run:
                print("       %s / %s" % (side, ", ".join("%s %.2f" % item for item in ratios(run, side).items())))
        return
    runs = read_runs(sys.argv[1])
    names = []
    for run in runs:
        names += [name for name in run if name not in names]
    print("medians of %d runs:" % len(runs))
    for name in names:
        sides = [run[name] for run in runs if name in run]
        line = "  %-10s %6.2f s  CPU %6.2f s   peak RSS %6.1f MB (highest)" % (
            name, statistics.median(s["seconds"] for s in sides), statistics.median(s["cpu"] for s in sides),
            max(s["rss_mb"] for s in sides))
        if sides[0]["inside"] is not None:
            line += "   inside %.2f s" % statistics.median(s["inside"] for s in sides)
        if sides[0]["working_set_mb"] is not None:
            line += ", peak working set %.1f MB (highest)" % max(s["working_set_mb"] for s in sides)
        print(line)
    for side in ("ours", "reference"):
        per_run = [ratios(run, side) for run in runs if side in run]
        if not per_run:
            continue
        print("  %s / peer, median of the per-run ratios: %s" % (side, ", ".join(
            "%s %.2f (%.2f to %.2f)" % (peer, statistics.median(r[peer] for r in per_run),
                                        min(r[peer] for r in per_run), max(r[peer] for r in per_run))
            for peer in PEERS)))
    with_reference = [run for run in runs if "reference" in run and "ours" in run]
    if with_reference:
        changes = [run["ours"]["seconds"] / run["reference"]["seconds"] for run in with_reference]
        print("  ours / reference, median of the per-run ratios: %.2f (%.2f to %.2f)" % (
            statistics.median(changes), min(changes), max(changes)))
    with_floor = [run for run in runs if "floor" in run and "ours" in run]
    if with_floor:
        floor = statistics.median(run["floor"]["seconds"] for run in with_floor)
        print("  Wine floor (create, write, close only) %.2f s; ours / floor %.2f" % (
            floor, statistics.median(run["ours"]["seconds"] / run["floor"]["seconds"] for run in with_floor)))


if __name__ == "__main__":
    main()
