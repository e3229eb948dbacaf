#!/usr/bin/env python3
"""Damages copies of a healthy preference store and asks the game what it reads.

A healthy store is made with the game's own `bayline prefs set`; then COPIES
damaged copies of it are made from a fixed seed (truncations, overwritten,
zeroed or bit-flipped pages, a changed header byte, a stale -wal beside the
file), and on each copy the game runs `prefs list`, `prefs get TotalCoins` (on
a second, identical copy), then `prefs set TotalCoins 78` and `prefs list`
again. Each copy falls in one class:

  a  read right: every value equal to the healthy store's, and the set reads back
  b  moved aside with its message: the quarantine line, the file renamed, defaults read
  r  refused with its message: one line naming the file, which is left as it is
  c  a wrong value read without a word, at the first read or after the set; or a
     file the game goes on using although SQLite's full check finds it broken
  d  a crash or a hang (exit 128 or more, a signal, a sanitizer report, or the time guard)
  l  a sound store moved aside or refused: the file is whole and its -wal its own
     (a kill before the checkpoint) or not a -wal at all, so its progress is lost

Prints a table of damage kind by class and a few example copies; exits 1 when
any copy is in c, d or l, 0 otherwise (2 when the healthy store cannot be made).
The same seed makes the same copies and the same table on any machine.

  fuzz/damage_store.py --bayline build/release/bayline [--copies 500] [--seed 2024]
                       [--work DIR] [--jobs N] [--timeout 10] [--examples 12]
DAMAGE_COPIES and DAMAGE_SEED give the defaults of --copies and --seed.
"""
import argparse
import hashlib
import json
import os
import random
import re
import shutil
import sqlite3
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor

# What the healthy store holds, set in this order through the game's tool.
HEALTHY = [
    ("TotalCoins", "77"), ("UnlockedLevels", "12"), ("HighestLevel", "12"), ("SelectedLevel", "9"),
    ("UnlockedCars", "1010000000000"), ("SelectedCar", "3"), ("SoundStatus", "0.5"), ("MusicStatus", "0.25"),
    ("TotalKeys", "2"), ("FillVal", "40"), ("Opentimes", "1"),
    ("BestStars - 1", "3"), ("BestStars - 2", "2"), ("BestStars - 11", "1"),
]
# An older state of the same player, before the healthy one.
OLDER = [("TotalCoins", "40"), ("UnlockedLevels", "6"), ("HighestLevel", "6"), ("SelectedLevel", "6"),
         ("UnlockedCars", "1000000000000"), ("SoundStatus", "0.5"), ("BestStars - 1", "3")]
# Between the two, and after the healthy one: what a stale -wal of each holds.
MIDDLE = [("TotalCoins", "60"), ("UnlockedLevels", "9"), ("BestStars - 2", "1")]
NEWER = [("TotalCoins", "90"), ("UnlockedLevels", "14"), ("HighestLevel", "14"), ("BestStars - 12", "2")]
# Another player's store.
OTHER = [("TotalCoins", "5"), ("UnlockedLevels", "2"), ("HighestLevel", "2"), ("SoundStatus", "0"),
         ("UnlockedCars", "1100000000000"), ("BestStars - 1", "1")]

SET_KEY, SET_VALUE = "TotalCoins", "78"

# Damage kinds and how often each is drawn. The copies of the kinds in SOUND
# hold a whole store: only reading it right is right.
KINDS = [
    ("truncated by one byte", 3), ("truncated to a page boundary", 3), ("truncated to a random length", 3),
    ("emptied", 1), ("bytes overwritten in a page", 6), ("page zeroed", 4), ("bit flipped", 6),
    ("header byte changed", 4), ("own -wal, not yet checkpointed", 2), ("stale -wal of an older state", 3),
    ("restored older file beside a newer -wal", 3), ("-wal of another player's store", 3),
    ("-wal of another program's database", 2), ("-wal of random bytes", 1),
]

SOUND = {"own -wal, not yet checkpointed", "-wal of random bytes"}

# SQLite's words for the damage may run over several lines.
QUARANTINE = re.compile(r"preference store (\S+) could not be read \((.*?)\); kept it as (\S+) and started from defaults", re.S)
REFUSAL = re.compile(r"^bayline prefs: preference store ", re.M)
SANITIZER = re.compile(r"ERROR: (Address|Leak|Memory|Thread)Sanitizer|runtime error:")


class Setup(Exception):
    pass


def run(cmd, timeout):
    """(exit code or 'hang', stdout, stderr)."""
    try:
        p = subprocess.run(cmd, capture_output=True, text=True, errors="replace", timeout=timeout)
        return p.returncode, p.stdout, p.stderr
    except subprocess.TimeoutExpired as e:
        def txt(b):
            return b.decode(errors="replace") if isinstance(b, bytes) else (b or "")
        return "hang", txt(e.stdout), txt(e.stderr)


class Game:
    def __init__(self, exe, timeout):
        self.exe, self.timeout = exe, timeout

    def prefs(self, path, *args):
        return run([self.exe, "prefs", *args, "--prefs", path], self.timeout)

    def must(self, path, *args):
        rc, out, err = self.prefs(path, *args)
        if rc != 0:
            raise Setup(f"`bayline prefs {' '.join(args)} --prefs {path}` exited {rc}: {err.strip()}")
        return out

    def make(self, path, values):
        for key, value in values:
            self.must(path, "set", key, value)

    def values(self, path):
        return {k: (e["value"], e["set"]) for k, e in json.loads(self.must(path, "list")).items()}


def files_of(path):
    """The store file and its -wal, as bytes (None when absent)."""
    def read(p):
        return open(p, "rb").read() if os.path.exists(p) else None
    return read(path), read(path + "-wal")


def place(folder, db, wal):
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "prefs.db")
    with open(path, "wb") as f:
        f.write(db)
    if wal is not None:
        with open(path + "-wal", "wb") as f:
            f.write(wal)
    return path


def with_pending_wal(game, work, name, db, changes):
    """The file and -wal as they lie after the game stored `changes` on `db`
    and before any checkpoint: another connection holds the file open, so the
    game's own close leaves its -wal in place, as a kill would."""
    path = place(os.path.join(work, name), db, None)
    holder = sqlite3.connect(path)
    try:
        holder.execute("SELECT count(*) FROM sqlite_schema").fetchall()
        game.make(path, changes)
        before, wal = files_of(path)
    finally:
        holder.close()
    if not wal:
        raise Setup(f"no -wal was left beside {path}")
    return before, wal


def foreign_program_wal(work):
    """A -wal of a database that is not a store at all, with the same page size."""
    path = os.path.join(work, "program", "notes.db")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    db = sqlite3.connect(path)
    db.execute("PRAGMA journal_mode=WAL")
    db.execute("CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT)")
    db.commit()
    db.execute("PRAGMA wal_autocheckpoint=0")
    db.executemany("INSERT INTO notes(body) VALUES (?)", [(f"note {i} " * 20,) for i in range(60)])
    db.commit()
    wal = open(path + "-wal", "rb").read()
    db.close()
    return wal


class Bases:
    """The stores the copies are made from, each made by the game."""

    def __init__(self, game, work):
        base = os.path.join(work, "base")
        older = os.path.join(base, "older", "prefs.db")
        healthy = os.path.join(base, "healthy", "prefs.db")
        other = os.path.join(base, "other", "prefs.db")
        for p in (older, healthy, other):
            os.makedirs(os.path.dirname(p), exist_ok=True)
        # The healthy store grew from the older one, as a player's does.
        game.make(older, OLDER)
        self.older, _ = files_of(older)
        shutil.copy(older, healthy)
        game.make(healthy, HEALTHY)
        self.healthy, _ = files_of(healthy)
        game.make(other, OTHER)
        self.other, _ = files_of(other)
        # The older file with the healthy state's changes still in its -wal.
        self.own_db, self.own_wal = with_pending_wal(game, base, "own", self.older, HEALTHY)
        _, self.middle_wal = with_pending_wal(game, base, "middle", self.older, MIDDLE)
        _, self.newer_wal = with_pending_wal(game, base, "newer", self.healthy, NEWER)
        _, self.other_wal = with_pending_wal(game, base, "otherwal", self.other, [("TotalCoins", "6")])
        self.program_wal = foreign_program_wal(base)
        self.page = int.from_bytes(self.healthy[16:18], "big")
        if self.page == 1:
            self.page = 65536
        # What the game reads from each, and from no file at all.
        self.expect = {
            "healthy": game.values(place(os.path.join(base, "read-healthy"), self.healthy, None)),
            "older": game.values(place(os.path.join(base, "read-older"), self.older, None)),
            "own": game.values(place(os.path.join(base, "read-own"), self.own_db, self.own_wal)),
            "defaults": game.values(os.path.join(base, "read-defaults", "prefs.db")),
        }
        if self.expect["own"] != self.expect["healthy"]:
            raise Setup("the file with its own -wal does not read as the healthy store")
        if self.expect["healthy"][SET_KEY][0] == int(SET_VALUE):
            raise Setup("the value set must differ from the healthy one")


def damage(rng, kind, b):
    """(file bytes, -wal bytes or None, what was done, which state reads right)."""
    data = bytearray(b.healthy)
    size, pages = len(data), len(data) // b.page
    if kind == "truncated by one byte":
        return bytes(data[:-1]), None, f"{size} -> {size - 1} bytes", "healthy"
    if kind == "truncated to a page boundary":
        n = rng.randrange(1, pages)
        return bytes(data[: n * b.page]), None, f"{size} -> {n * b.page} bytes ({n} of {pages} pages)", "healthy"
    if kind == "truncated to a random length":
        n = rng.randrange(1, size - 1)
        return bytes(data[:n]), None, f"{size} -> {n} bytes", "healthy"
    if kind == "emptied":
        return b"", None, f"{size} -> 0 bytes", "healthy"
    if kind == "bytes overwritten in a page":
        page = rng.randrange(pages)
        length = rng.randint(1, 32)
        at = page * b.page + rng.randrange(b.page - length)
        data[at : at + length] = rng.randbytes(length)
        return bytes(data), None, f"{length} random bytes at {at} (page {page + 1})", "healthy"
    if kind == "page zeroed":
        page = rng.randrange(pages)
        data[page * b.page : (page + 1) * b.page] = bytes(b.page)
        return bytes(data), None, f"page {page + 1} of {pages}", "healthy"
    if kind == "bit flipped":
        at, bit = rng.randrange(size), rng.randrange(8)
        data[at] ^= 1 << bit
        return bytes(data), None, f"bit {bit} of byte {at} (page {at // b.page + 1})", "healthy"
    if kind == "header byte changed":
        at = rng.randrange(100)
        old = data[at]
        data[at] = (old + rng.randint(1, 255)) % 256
        return bytes(data), None, f"byte {at}: {old} -> {data[at]}", "healthy"
    if kind == "own -wal, not yet checkpointed":
        return b.own_db, b.own_wal, "the older file with the healthy state's changes in its -wal", "healthy"
    if kind == "stale -wal of an older state":
        return b.healthy, b.middle_wal, "a -wal made on an older copy of this store, beside the healthy file", "healthy"
    if kind == "restored older file beside a newer -wal":
        return b.older, b.newer_wal, "an older copy of the file restored beside a -wal made on the healthy one", "older"
    if kind == "-wal of another player's store":
        return b.healthy, b.other_wal, "a -wal made on another player's store", "healthy"
    if kind == "-wal of another program's database":
        return b.healthy, b.program_wal, "a -wal of a database with another table", "healthy"
    if kind == "-wal of random bytes":
        n = rng.randint(32, 2 * b.page)
        return b.healthy, rng.randbytes(n), f"{n} random bytes as the -wal", "healthy"
    raise ValueError(kind)


def show(values, keys, most=4):
    """`TotalCoins 0, UnlockedLevels 1` for the first few keys."""
    def one(k):
        if k not in values:
            return f"{k} absent"
        value, stored = values[k]
        return f"{k} {value}" + ("" if stored else " (unset)")
    out = ", ".join(one(k) for k in keys[:most])
    return out + (f" and {len(keys) - most} more" if len(keys) > most else "")


def diff(got, want):
    """The keys whose value (or whether it is set) differs."""
    return [k for k in sorted(set(got) | set(want)) if got.get(k) != want.get(k)]


def sound_after(path):
    """What SQLite itself finds in the file the game went on with: problems
    of a full check, and keys stored more than once."""
    probe = os.path.join(os.path.dirname(path), "probe")
    os.makedirs(probe, exist_ok=True)
    for f in os.listdir(os.path.dirname(path)):
        src = os.path.join(os.path.dirname(path), f)
        if f.startswith("prefs.db") and os.path.isfile(src) and not ".corrupt-" in f:
            shutil.copy(src, os.path.join(probe, f))
    try:
        db = sqlite3.connect(os.path.join(probe, "prefs.db"))
        try:
            check = [r[0] for r in db.execute("PRAGMA integrity_check(3)")]
            keys = [r[0] for r in db.execute("SELECT key FROM prefs NOT INDEXED")]
        finally:
            db.close()
    except sqlite3.Error as e:
        return [f"SQLite: {e}"]
    problems = [] if check == ["ok"] else check
    twice = sorted({k for k in keys if keys.count(k) > 1})
    if twice:
        problems.append("stored more than once: " + ", ".join(twice))
    return problems


def full_check(folder, db, wal):
    """What a full integrity check says of the damaged file, read on a copy."""
    path = place(folder, db, wal)
    try:
        c = sqlite3.connect(path)
        try:
            rows = [r[0] for r in c.execute("PRAGMA integrity_check(1)")]
        finally:
            c.close()
        return " / ".join(l.strip("* ") for l in rows[0].splitlines() if l.strip("* ")) if rows else "?"
    except sqlite3.Error as e:
        return str(e)


class Step:
    """One run of the game's tool on a copy, and what it showed."""

    def __init__(self, name, result):
        self.name = name
        self.rc, self.out, self.err = result
        q = QUARANTINE.search(self.err)
        self.kept = q.group(3) if q else None
        self.damage = " / ".join(l.strip("* ") for l in q.group(2).splitlines() if l.strip("* ")) if q else None
        self.refused = bool(REFUSAL.search(self.err)) and self.rc == 1

    def crashed(self):
        if self.rc == "hang":
            return "no answer within the time guard"
        if self.rc < 0 or self.rc >= 128:
            return f"exit {self.rc}"
        if SANITIZER.search(self.err):
            return "a sanitizer report"
        return None

    def line(self):
        """The store's own line when it wrote one, else the first."""
        lines = [l for l in self.err.splitlines() if l.strip()]
        return next((l for l in lines if "preference store " in l), lines[0] if lines else "")


def judge(game, folder, db, wal, want, sound, b):
    """(class, what happened) for one damaged copy."""
    defaults = b.expect["defaults"]
    listed = place(os.path.join(folder, "list"), db, wal)
    got = place(os.path.join(folder, "get"), db, wal)
    original = hashlib.sha256(db).digest()
    steps = [Step("list", game.prefs(listed, "list")), Step("get", game.prefs(got, "get", SET_KEY))]
    steps.append(Step("set", game.prefs(listed, "set", SET_KEY, SET_VALUE)))
    steps.append(Step("list after the set", game.prefs(listed, "list")))
    lst, get, put, again = steps
    for s in steps:
        why = s.crashed()
        if why:
            return "d", f"`prefs {s.name}`: {why}: {s.line()}"

    verdicts = []  # (class, what)

    def values_of(step):
        try:
            return {k: (e["value"], e["set"]) for k, e in json.loads(step.out).items()}
        except (ValueError, AttributeError, TypeError):
            return None

    def moved_aside(step, path):
        here = os.path.dirname(path)
        return step.kept is not None and os.path.isfile(step.kept) and os.path.dirname(step.kept) == here

    # The first read: the healthy values, or moved aside and defaults, or refused.
    base = None
    if lst.rc == 0:
        v = values_of(lst)
        if v is None:
            verdicts.append(("c", "`prefs list` printed no table"))
        elif lst.kept:
            if not moved_aside(lst, listed):
                verdicts.append(("c", f"the quarantine line names {lst.kept}, which is not there"))
            elif v != defaults:
                verdicts.append(("c", f"moved aside, but read {show(v, diff(v, defaults))}"))
            else:
                verdicts.append(("b", f"moved aside ({lst.damage})"))
                base = defaults
        elif v != want:
            keys = diff(v, want)
            verdicts.append(("c", f"read {show(v, keys)} (should be: {show(want, keys)}) without a word"))
        else:
            verdicts.append(("a", "read right"))
            base = want
    elif lst.refused:
        # With a -wal beside it, SQLite may have moved its pages into the file.
        same = wal is not None or hashlib.sha256(open(listed, "rb").read()).digest() == original
        verdicts.append(("r", lst.line()) if same else ("c", f"refused, but the file was changed: {lst.line()}"))
    else:
        verdicts.append(("c", f"`prefs list` exited {lst.rc} without the store's line: {lst.line()}"))

    # The one key, on its own copy.
    if get.rc == 0:
        printed = get.out.strip()
        if get.kept:
            ok = moved_aside(get, got) and printed == str(defaults[SET_KEY][0])
            verdicts.append(("b", "") if ok else ("c", f"`prefs get` moved the file aside but printed {printed}"))
        elif printed != str(want[SET_KEY][0]):
            verdicts.append(("c", f"`prefs get {SET_KEY}` printed {printed} (should be: {want[SET_KEY][0]}) without a word"))
    elif get.refused:
        verdicts.append(("r", get.line()))
    else:
        verdicts.append(("c", f"`prefs get` exited {get.rc} without the store's line: {get.line()}"))

    # The set must read back, over what the first read found.
    if base is not None:
        after = dict(base)
        after[SET_KEY] = (int(SET_VALUE), True)
        if put.rc != 0:
            verdicts.append(("r", f"the set failed: {put.line()}") if put.refused or "bayline prefs:" in put.err else
                            ("c", f"the set exited {put.rc}: {put.line()}"))
        elif again.rc != 0:
            verdicts.append(("c", f"after the set, `prefs list` exited {again.rc}: {again.line()}"))
        else:
            v = values_of(again)
            if again.kept:
                verdicts.append(("c", f"the set was taken, then the file was moved aside ({again.damage})"))
            elif v != after:
                keys = diff(v or {}, after)
                verdicts.append(("c", f"after the set read {show(v or {}, keys)} (expected: {show(after, keys)})"))
            else:
                problems = sound_after(listed)
                if problems:
                    verdicts.append(("c", "read right, but the file it went on with fails a full check: " +
                                     "; ".join(problems)))
    elif put.rc == 0 and again.rc == 0 and not again.kept:
        # Read wrong already: what the set made of the file.
        problems = sound_after(listed)
        if problems:
            verdicts.append(("c", f"after `prefs set {SET_KEY} {SET_VALUE}` the file fails a full check: " +
                             "; ".join(problems)))

    order = "dcbra"
    cls = min((c for c, _ in verdicts), key=order.index)
    what = "; ".join(w for c, w in verdicts if c == cls and w)
    if sound and cls in "br":
        cls, what = "l", "a sound store: " + (what or "moved aside")
    if cls == "c":
        check = full_check(os.path.join(folder, "check"), db, wal)
        what += f" [a full integrity check of the damaged file: {check}]"
    return cls, what


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--bayline", default=os.environ.get("BAYLINE"), help="the bayline executable")
    ap.add_argument("--copies", type=int, default=int(os.environ.get("DAMAGE_COPIES", 500)))
    ap.add_argument("--seed", type=int, default=int(os.environ.get("DAMAGE_SEED", 2024)))
    ap.add_argument("--work", default="build/store-damage", help="scratch folder (emptied first)")
    ap.add_argument("--jobs", type=int, default=min(os.cpu_count() or 1, 4))
    ap.add_argument("--timeout", type=float, default=10, help="seconds one run of the tool may take")
    ap.add_argument("--examples", type=int, default=12, help="example copies shown of c, d and l")
    a = ap.parse_args()
    if not a.bayline or not os.access(a.bayline, os.X_OK):
        print("damage_store: give the bayline executable with --bayline (or BAYLINE)", file=sys.stderr)
        return 2
    if a.copies < 1:
        print("damage_store: --copies takes 1 or more", file=sys.stderr)
        return 2
    started = time.monotonic()
    work = os.path.abspath(a.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    game = Game(os.path.abspath(a.bayline), a.timeout)
    try:
        b = Bases(game, work)
    except (Setup, sqlite3.Error) as e:
        print(f"damage_store: the healthy store could not be made: {e}", file=sys.stderr)
        return 2

    rng = random.Random(a.seed)
    names, weights = [k for k, _ in KINDS], [w for _, w in KINDS]
    copies = []
    for i in range(a.copies):
        kind = rng.choices(names, weights)[0]
        db, wal, how, state = damage(rng, kind, b)
        copies.append((i, kind, db, wal, how, state))

    def one(c):
        i, kind, db, wal, how, state = c
        folder = os.path.join(work, "copies", f"{i:04d}")
        place(os.path.join(folder, "damaged"), db, wal)  # kept for a look afterwards
        return judge(game, folder, db, wal, b.expect[state], kind in SOUND, b)

    with ThreadPoolExecutor(max_workers=max(1, a.jobs)) as pool:
        results = list(pool.map(one, copies))

    classes = "abrcdl"
    table = {k: dict.fromkeys(classes, 0) for k in names}
    for (i, kind, *_), (cls, _) in zip(copies, results):
        table[kind][cls] += 1
    print(f"store damage: {a.copies} copies of a {len(b.healthy)}-byte store ({len(b.healthy) // b.page} pages "
          f"of {b.page}), seed {a.seed}")
    print("  a read right   b moved aside with its message   r refused with its message")
    print("  c a wrong value read without a word (or a broken file kept in use)   d crash or hang")
    print("  l a sound store moved aside or refused (its progress lost)")
    width = max(len(n) for n in names)
    print(f"  {'damage':<{width}} " + "".join(f"{c:>6}" for c in classes))
    for k in names:
        if sum(table[k].values()):
            print(f"  {k:<{width}} " + "".join(f"{table[k][c]:>6}" for c in classes))
    total = {c: sum(t[c] for t in table.values()) for c in classes}
    print(f"  {'all':<{width}} " + "".join(f"{total[c]:>6}" for c in classes))
    if total["c"]:
        # What a full check at open could catch; the rest SQLite finds sound
        # (a stale -wal, an emptied file, a changed byte inside a value).
        unseen = sum(1 for _, (cls, what) in zip(copies, results)
                     if cls == "c" and what.endswith("[a full integrity check of the damaged file: ok]"))
        print(f"  of the {total['c']} in c, a full integrity check of the damaged file finds the damage in "
              f"{total['c'] - unseen} and nothing in {unseen}")

    bad = [(c, r) for c, r in zip(copies, results) if r[0] in "cdl"]
    # The first copy of each damage kind, then the second of each, and so on.
    nth, ranked = {}, []
    for c, r in bad:
        nth[c[1]] = nth.get(c[1], 0) + 1
        ranked.append((nth[c[1]], c[0], c, r))
    for _, _, (i, kind, _, _, how, _), (cls, what) in sorted(sorted(ranked)[: a.examples], key=lambda x: x[1]):
        print(f"  ({cls}) copy {i:04d}, {kind}, {how}: {what}")
    with open(os.path.join(work, "report.txt"), "w") as f:
        for (i, kind, _, _, how, _), (cls, what) in zip(copies, results):
            f.write(f"{i:04d} {cls} {kind}: {how}: {what}\n")
    print(f"  every copy: {os.path.join(work, 'report.txt')}; the damaged files: {os.path.join(work, 'copies')}/NNNN/damaged")
    print(f"store damage: {time.monotonic() - started:.0f} s with {a.jobs} at once", file=sys.stderr)
    if bad:
        print(f"store damage: {total['c']} wrong value(s) read without a word, {total['d']} crash(es) or hang(s), "
              f"{total['l']} sound store(s) lost")
        return 1
    print("store damage: every copy read right, or was moved aside or refused with its message")
    return 0


if __name__ == "__main__":
    sys.exit(main())
