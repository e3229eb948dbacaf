#!/usr/bin/env python3
"""How long the level report takes over every level, the figure that says
whether CI can afford it:

    python3 bench/levels_report.py build/release/bayline [--jobs 6] [--rounds 3]

- wall s: `bayline levels --jobs N`, start to exit; the best of the rounds.
- CPU s: the same runs' CPU time, every process it forked included.

The goal is a minute of wall time at six processes, so that the level tier's
two report tests stay a small part of it. Release builds only tell anything.
"""
import argparse
import resource
import subprocess
import sys
import time

GOAL_WALL_S = 60


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("bayline")
    ap.add_argument("--jobs", type=int, default=6)
    ap.add_argument("--rounds", type=int, default=3)
    a = ap.parse_args()
    walls, cpus = [], []
    for _ in range(a.rounds):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        t0 = time.monotonic()
        p = subprocess.run([a.bayline, "levels", "--jobs", str(a.jobs)], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        walls.append(time.monotonic() - t0)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpus.append((after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime))
        if p.returncode != 0:
            sys.exit("bayline levels failed: " + p.stderr.decode(errors="replace"))
    wall, cpu = min(walls), min(cpus)
    print(f"wall s      {wall:8.2f}   goal {GOAL_WALL_S}   ratio {GOAL_WALL_S / wall:.1f}")
    print(f"CPU s       {cpu:8.2f}")


if __name__ == "__main__":
    main()
