#!/usr/bin/env python3
"""Checks that speed work left the game's behaviour alone: plays the same
headless runs with two builds of `bayline` and compares their reports byte
for byte (levels with and without their stored solutions, pages opened by
taps, the other scenes, the ads).

    python3 bench/same_reports.py OLD_BAYLINE NEW_BAYLINE [--seconds S]

Exit 0 when every report is the same, 1 (naming the runs) when not.
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOLUTIONS = os.path.join(HERE, "..", "tests", "data", "solutions.json")


def cases(seconds):
    levels = json.load(open(SOLUTIONS))["levels"]
    out = []
    for n in ("1", "3", "12", "21", "30", "38", "50"):
        out.append((f"level {n} solved", ["--scene", "gameplay", "--level", n, "--seconds", str(seconds)],
                    {"actions": levels[n]}))
        out.append((f"level {n} untouched", ["--scene", "gameplay", "--level", n, "--seconds", "20"], None))
    # Pages opened by taps, and closed again, over a level and after a win.
    taps = lambda *names: {"actions": [{"at": 1.0 + 1.5 * i, "tap": t} for i, t in enumerate(names)]}
    out.append(("settings page", ["--scene", "gameplay", "--level", "2", "--seconds", "8"], taps("SettingsButton")))
    out.append(("garage page", ["--scene", "gameplay", "--level", "2", "--seconds", "8"], taps("GarageButton")))
    out.append(("level select", ["--scene", "gameplay", "--level", "2", "--seconds", "8"], taps("LevelSelectButton")))
    out.append(("hint", ["--scene", "gameplay", "--level", "4", "--seconds", "8"], taps("HintButton")))
    out.append(("restart", ["--scene", "gameplay", "--level", "5", "--seconds", "8"], taps("RestartButton")))
    won = {"actions": levels["6"] + [{"at": 6.0, "tap": "Btn_Claim"}, {"at": 14.0, "tap": "Btn_NextLevel"}]}
    out.append(("win then next", ["--scene", "gameplay", "--level", "6", "--seconds", "30"], won))
    chest = {"actions": [{"at": 0.1, "tap": "OpenChestRoom"}, {"at": 0.5, "tap": "Chest5"}, {"at": 2.0, "tap": "Chest2"}]}
    out.append(("chest room", ["--scene", "chest_room", "--seconds", "12"], chest))
    out.append(("splash to gameplay", ["--scene", "splash", "--seconds", "20", "--ads", "fill"], None))
    out.append(("level with ads", ["--scene", "gameplay", "--level", "9", "--seconds", str(seconds), "--ads", "flaky",
                                   "--seed", "7"], {"actions": levels["9"]}))
    out.append(("terrain", ["--scene", "terrain", "--seconds", "10"], None))
    out.append(("gallery", ["--scene", "gallery", "--seconds", "5"], None))
    return out


def run(bayline, args, script, tmp):
    cmd = [bayline, "run", "--fresh"] + args
    if script is not None:
        path = os.path.join(tmp, "input.json")
        with open(path, "w") as f:
            json.dump(script, f)
        cmd += ["--input", path]
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return p.returncode, p.stdout, p.stderr


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("old")
    ap.add_argument("new")
    ap.add_argument("--seconds", type=float, default=60)
    a = ap.parse_args()
    bad = 0
    with tempfile.TemporaryDirectory() as tmp:
        for name, args, script in cases(a.seconds):
            old, new = run(a.old, args, script, tmp), run(a.new, args, script, tmp)
            same = old == new
            print(f"{'same' if same else 'DIFFERENT'}  {name} (exit {new[0]}, {len(new[1])} bytes)")
            if not same:
                bad += 1
                if old[0] != new[0]:
                    print(f"    exit {old[0]} -> {new[0]}")
                if old[2] != new[2]:
                    print(f"    stderr differs: {old[2][:200]!r} -> {new[2][:200]!r}")
                ol, nl = old[1].decode().splitlines(), new[1].decode().splitlines()
                for i, (x, y) in enumerate(zip(ol, nl)):
                    if x != y:
                        print(f"    line {i + 1}: {x.strip()[:120]} -> {y.strip()[:120]}")
                        break
    print(f"{bad} of {len(cases(a.seconds))} runs differ" if bad else "every report is the same")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
