#!/usr/bin/env python3
"""Headless figures of a `bayline` build, each printed with its goal and the
ratio against it (above 1 meets the goal), optionally beside other builds
measured in the same run, their runs alternating so that the machine's load
falls on each alike:

    python3 bench/headless.py build/release/bayline [--against NAME=OTHER_BAYLINE ...] [--rounds N]

- x real time: 600 s of a three-car level (3) played with its stored
  solution, most of it the level-complete page left open, against the CPU
  time the process took (user + system); the best of the rounds.
- start CPU: `run --level 3 --seconds 0`, the process's CPU time in ms.
- peak RSS: the 600 s run's, in MB (as /usr/bin/time -v reports it).
- solve CPU: `solve --level 30 --workers 1`, CPU of the whole search (its
  planning, the solver and its workers over the candidates played) up to the
  win (a build without the solver shows n/a).

Release builds only tell anything; CPU times rather than the wall clock, so a
busy machine blurs the figures less.
"""
import argparse
import json
import os
import re
import resource
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOLUTIONS = os.path.join(HERE, "..", "tests", "data", "solutions.json")
LEVEL, SECONDS, SOLVE_LEVEL = 3, 600, 30
GOALS = {"x real time": (5000, True), "start CPU ms": (20, False), "peak RSS MB": (12, False),
         "solve CPU ms": (None, False)}


def measure(cmd):
    """CPU seconds of the command and every process it waited for, its peak RSS in MB, its stderr."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, err = p.communicate()
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    # ru_maxrss of RUSAGE_CHILDREN is the largest child's so far: run the
    # memory figure through /usr/bin/time instead, for this process alone.
    return cpu, p.returncode, err.decode(errors="replace")


def peak_rss(cmd):
    p = subprocess.run(["/usr/bin/time", "-v"] + cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    m = re.search(r"Maximum resident set size \(kbytes\): (\d+)", p.stderr.decode(errors="replace"))
    return int(m.group(1)) / 1024 if m else float("nan")


def figures(bayline, script):
    run = [bayline, "run", "--scene", "gameplay", "--level", str(LEVEL), "--fresh"]
    out = {}
    cpu, code, err = measure(run + ["--seconds", str(SECONDS), "--input", script])
    if code != 0:
        sys.exit(f"{bayline}: the level run failed: {err.strip()}")
    out["x real time"] = SECONDS / cpu
    out["start CPU ms"] = min(measure(run + ["--seconds", "0"])[0] for _ in range(5)) * 1000
    out["peak RSS MB"] = peak_rss(run + ["--seconds", str(SECONDS), "--input", script])
    cpu, code, err = measure([bayline, "solve", "--level", str(SOLVE_LEVEL), "--workers", "1", "--candidates", "400"])
    out["solve CPU ms"] = cpu * 1000 if re.search(r"won by candidate", err) else None
    return out


def best(a, b, name):
    if a is None or b is None:
        return a if b is None else b
    return max(a, b) if GOALS[name][1] else min(a, b)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("bayline")
    ap.add_argument("--against", action="append", default=[], help="NAME=PATH of another build")
    ap.add_argument("--rounds", type=int, default=3)
    a = ap.parse_args()
    builds = [tuple(x.split("=", 1)) for x in a.against] + [("this", a.bayline)]
    with tempfile.TemporaryDirectory() as tmp:
        script = os.path.join(tmp, "solution.json")
        with open(script, "w") as f:
            json.dump({"actions": json.load(open(SOLUTIONS))["levels"][str(LEVEL)]}, f)
        results = {name: {} for name, _ in builds}
        for _ in range(a.rounds):
            for name, path in builds:  # alternating
                for k, v in figures(path, script).items():
                    results[name][k] = best(results[name].get(k), v, k)
    width = max(12, *(len(n) for n, _ in builds))
    print(f"{'figure':<18}" + "".join(f"{n:>{width}}" for n, _ in builds) + f"{'goal':>10}{'ratio':>8}")
    for k, (goal, higher) in GOALS.items():
        row = f"{k:<18}"
        for name, _ in builds:
            v = results[name][k]
            row += f"{'n/a':>{width}}" if v is None else f"{v:>{width}.1f}"
        mine = results["this"][k]
        if goal is None or mine is None:
            row += f"{'-':>10}{'-':>8}"
        else:
            ratio = mine / goal if higher else goal / mine
            row += f"{goal:>10}{ratio:>8.2f}"
        print(row)


if __name__ == "__main__":
    main()
