#!/usr/bin/env python3
"""Renderer figures under Mesa's software renderer, each with its ratio to its budget.

  frame_540x960_ms     mean of every frame of level 3 played with its solution for 6 s (bayline shot --stats)
  frame_1080x1920_ms   the same at 1080 x 1920
  page_open_worst_ms   the worst frame after the first of level 3 played into its level-complete page (9 s)
  first_frame_ms       the window player, from its start to its first presented frame (under Xvfb)
  window_rss_MB        the window player's peak resident memory over 4 s of level 3 (under Xvfb)
  window_sound_rss_MB  the same with a sound device (OpenAL's null output), as a player with a sound
                       card has it: the sounds are made ahead and held
  window_floor_MB      (no budget) the same of bench/bayline_window_floor: a bare window of the same
                       size and hints drawing one triangle with one shader, what the GL driver costs
                       any program that draws; on Mesa's software renderer most of the window's
                       memory is this
  window_over_floor_MB (no budget) window_rss_MB less window_floor_MB: what the game adds to it

With --base EXE, a second build (say a release build of an older commit) is measured in the same
run, alternating with this one, and each figure's ratio to it is printed too. Every figure is the
median of --runs runs. The budgets are the goals for this machine's software renderer.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

BUDGETS = {
    "frame_540x960_ms": 4.0,
    "frame_1080x1920_ms": 9.0,
    "page_open_worst_ms": 16.0,
    "first_frame_ms": 150.0,
    "window_rss_MB": 100.0,
    "window_sound_rss_MB": 100.0,
}


def shot(exe, script, size, seconds, out):
    r = subprocess.run([exe, "shot", "--scene", "gameplay", "--level", "3", "--input", script, "--seconds", str(seconds),
                        "--size", size, "--out", out, "--stats"], capture_output=True, text=True, check=True)
    return json.loads(r.stdout)


def window(exe, display, extra_env=None):
    env = dict(os.environ, DISPLAY=display, **(extra_env or {}))
    for attempt in range(2):  # a window that did not open is tried once more
        with tempfile.TemporaryDirectory() as d:
            prefs = os.path.join(d, "prefs.db")
            r = subprocess.run(["/usr/bin/time", "-f", "RSS_KB %M", exe, "play", "--prefs", prefs, "--level", "3",
                                "--quit-after", "4", "--stats"], capture_output=True, text=True, env=env)
        lines = [line for line in r.stdout.splitlines() if line.startswith("{")]
        if lines:
            stats = json.loads(lines[0])
            rss = next(int(line.split()[1]) for line in r.stderr.splitlines() if line.startswith("RSS_KB"))
            return stats["first_frame_ms"], rss / 1024.0
    sys.exit(f"render_bench: the window player gave no figures:\n{r.stderr[-2000:]}")


def floor_rss(floor, display):
    r = subprocess.run(["/usr/bin/time", "-f", "RSS_KB %M", floor, "4"], capture_output=True, text=True,
                       env=dict(os.environ, DISPLAY=display))
    if r.returncode != 0:
        sys.exit(f"render_bench: the bare window failed:\n{r.stderr[-2000:]}")
    return next(int(line.split()[1]) for line in r.stderr.splitlines() if line.startswith("RSS_KB")) / 1024.0


def measure(exe, script, out, display, floor):
    f = {}
    f["frame_540x960_ms"] = shot(exe, script, "540x960", 6, out)["mean_frame_ms"]
    f["frame_1080x1920_ms"] = shot(exe, script, "1080x1920", 6, out)["mean_frame_ms"]
    page = shot(exe, script, "540x960", 9, out)
    if "worst_later_frame_ms" in page:  # older builds do not give it
        f["page_open_worst_ms"] = page["worst_later_frame_ms"]
    if display:
        f["first_frame_ms"], f["window_rss_MB"] = window(exe, display)
        f["window_sound_rss_MB"] = window(exe, display, {"ALSOFT_DRIVERS": "null"})[1]
        if floor:
            f["window_floor_MB"] = floor_rss(floor, display)
            f["window_over_floor_MB"] = f["window_rss_MB"] - f["window_floor_MB"]
    return f


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(here)
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--exe", default=os.path.join(root, "build/release/bayline"))
    ap.add_argument("--base", help="another build to measure alongside, alternating")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--floor", help="the bare window (default: bench/bayline_window_floor beside --exe)")
    args = ap.parse_args()
    floor = args.floor or os.path.join(os.path.dirname(os.path.abspath(args.exe)), "bench", "bayline_window_floor")
    if not os.access(floor, os.X_OK):
        print(f"no {floor}: the window's floor is not measured", file=sys.stderr)
        floor = None
    with open(os.path.join(root, "tests/data/solutions.json")) as fh:
        actions = json.load(fh)["levels"]["3"]
    work = tempfile.mkdtemp(prefix="bayline-render-bench-")
    script = os.path.join(work, "level3.json")
    with open(script, "w") as fh:
        json.dump({"actions": actions}, fh)
    out = os.path.join(work, "shot.png")

    xvfb, display = None, None
    if shutil.which("Xvfb"):
        # Xvfb picks a free display number and writes it to the pipe.
        rd, wr = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(wr), "-screen", "0", "540x960x24"], pass_fds=(wr,),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(wr)
        display = ":" + os.read(rd, 16).decode().strip()
        os.close(rd)
    else:
        print("no Xvfb: the window figures are skipped", file=sys.stderr)

    builds = [("this", args.exe)] + ([("base", args.base)] if args.base else [])
    runs = {name: [] for name, _ in builds}
    try:
        for _ in range(args.runs):
            for name, exe in builds:
                runs[name].append(measure(exe, script, out, display, floor))
                time.sleep(0.2)
    finally:
        if xvfb:
            xvfb.terminate()
            xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)

    def median(name, key):
        values = [r[key] for r in runs[name] if key in r]
        return statistics.median(values) if values else None

    head = f"{'figure':22s} {'this':>9s} {'budget':>8s} {'/budget':>8s}"
    if args.base:
        head += f" {'base':>9s} {'/base':>7s}"
    print(head)
    for key, budget in list(BUDGETS.items()) + [("window_floor_MB", None), ("window_over_floor_MB", None)]:
        this = median("this", key)
        if this is None:
            continue
        line = f"{key:22s} {this:9.2f} " + (f"{budget:8.1f} {this / budget:7.2f}x" if budget else f"{'-':>8s} {'-':>8s}")
        if args.base:
            base = median("base", key)
            line += f" {base:9.2f} {this / base:6.2f}x" if base else f" {'-':>9s} {'-':>7s}"
        print(line)


if __name__ == "__main__":
    main()
