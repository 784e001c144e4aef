#!/usr/bin/env python3
"""daystats-data diff beside cmp, and export --format sqlite beside the
sqlite3 shell's own .import of the same days' CSV, on HISTORY.DAT files of
1,000,000 days, timed side by side, round after round.

    diff_sqlite_bench.py DAYSTATS_DATA MAKE_BOARD [ROUNDS [DAYS]]

The two files of the diff differ only in the last day. Prints the median,
fastest and slowest wall-clock time of each, the ratios of the medians
taken round by round, and the peak resident memory of diff at DAYS and at
1000 days; exits 1 when a target is missed: diff no slower than cmp, the
export under 2 s and within 2 times the shell's .import.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

TOOL, MAKE_BOARD = sys.argv[1], sys.argv[2]
ROUNDS = int(sys.argv[3]) if len(sys.argv) > 3 else 5
DAYS = int(sys.argv[4]) if len(sys.argv) > 4 else 1000000
SQLITE3 = shutil.which("sqlite3")


def run(argv, status=0):
    """Wall-clock seconds of one run, which must end with `status`."""
    start = time.perf_counter()
    r = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    took = time.perf_counter() - start
    if r.returncode != status:
        raise SystemExit("status %d, not %d: %s" % (r.returncode, status, " ".join(argv)))
    return took


def peak_kb(argv, tmp, status):
    out = os.path.join(tmp, "rss")
    r = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", out] + argv,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if r.returncode != status:
        raise SystemExit("failed: %s" % " ".join(argv))
    return int(open(out).read().split()[-1])


def board(tmp, name, days):
    d = os.path.join(tmp, name)
    os.mkdir(d)
    subprocess.run([MAKE_BOARD, d, str(days)], check=True)
    return d


def main():
    if SQLITE3 is None:
        raise SystemExit("the sqlite3 shell is not installed (tools/ensure-deps.sh)")
    tmp = tempfile.mkdtemp(prefix="daystats-bench-")
    try:
        big = board(tmp, "big", DAYS)
        small = board(tmp, "small", 1000)
        old = os.path.join(big, "HISTORY.DAT")
        new = os.path.join(tmp, "HISTORY.NEW")
        shutil.copyfile(old, new)
        with open(new, "r+b") as f:  # the calls of the last day
            f.seek((DAYS - 1) * 103 + 63)
            f.write(b"\x07\x07")
        small_new = os.path.join(tmp, "SMALL.NEW")
        shutil.copyfile(os.path.join(small, "HISTORY.DAT"), small_new)
        with open(small_new, "r+b") as f:
            f.seek(999 * 103 + 63)
            f.write(b"\x07\x07")
        csv, db, shell_db = (os.path.join(tmp, n) for n in ("days.csv", "ours.db", "shell.db"))
        subprocess.run([TOOL, "export", big, "-o", csv], check=True)

        def shell_import():
            if os.path.exists(shell_db):
                os.remove(shell_db)
            return run([SQLITE3, shell_db, ".import --csv %s days" % csv])

        pairs = {
            "diff": (("diff by index (daystats-data)", lambda: run([TOOL, "diff", old, new], 1)),
                     ("cmp", lambda: run(["cmp", old, new], 1))),
            "sqlite": (("export --format sqlite (daystats-data)",
                        lambda: run([TOOL, "export", big, "--format", "sqlite", "-o", db])),
                       ("sqlite3 shell .import of the CSV", shell_import)),
        }
        times = {name: [] for pair in pairs.values() for name, _ in pair}
        ratios = {k: [] for k in pairs}
        for round_ in range(ROUNDS + 1):  # the first round warms the cache and is not counted
            for key, pair in pairs.items():
                order = pair if round_ % 2 == 0 else pair[::-1]  # taking turns at going first
                took = {name: job() for name, job in order}
                if round_ == 0:
                    continue
                for name, t in took.items():
                    times[name].append(t)
                ratios[key].append(took[pair[0][0]] / took[pair[1][0]])
        rows = subprocess.run([SQLITE3, db, "SELECT count(*) FROM days"], capture_output=True, check=True)
        if int(rows.stdout) != DAYS:
            raise SystemExit("the database does not hold %d days" % DAYS)

        print("%d rounds, %d days (%d bytes); wall-clock seconds" % (ROUNDS, DAYS, os.path.getsize(old)))
        print("| What | Median | Fastest | Slowest |")
        print("|---|---|---|---|")
        for k, v in times.items():
            print("| %s | %.4f | %.4f | %.4f |" % (k, statistics.median(v), min(v), max(v)))
        print()
        print("| Ratio, round by round | Median | Lowest | Highest | Target |")
        print("|---|---|---|---|---|")
        for key, what, target in (("diff", "diff / cmp", "at most 1"),
                                  ("sqlite", "export --format sqlite / .import", "at most 2")):
            r = ratios[key]
            print("| %s | %.2f | %.2f | %.2f | %s |" % (what, statistics.median(r), min(r), max(r), target))

        small_kb = statistics.median(peak_kb([TOOL, "diff", small, small_new], tmp, 1) for _ in range(ROUNDS))
        big_kb = statistics.median(peak_kb([TOOL, "diff", old, new], tmp, 1) for _ in range(ROUNDS))
        print()
        print("diff peak resident memory: %d kB at 1000 days, %d kB at %d days" % (small_kb, big_kb, DAYS))
        print("machine: %d processors, load average %.1f when done" % (os.cpu_count(), os.getloadavg()[0]))

        export = statistics.median(times["export --format sqlite (daystats-data)"])
        missed = [what for what, ok in (("diff no slower than cmp", statistics.median(ratios["diff"]) <= 1),
                                        ("sqlite export under 2 s", export < 2),
                                        ("sqlite export within 2x .import", statistics.median(ratios["sqlite"]) <= 2))
                  if not ok]
        print("missed: " + ", ".join(missed) if missed else "every target met")
        return 1 if missed else 0
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


sys.exit(main())
