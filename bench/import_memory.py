#!/usr/bin/env python3
"""Peak resident memory of daystats-data import at 32767, 300000 and
1000000 days, the CSV of each made by the tool's own export.

    import_memory.py DAYSTATS_DATA MAKE_BOARD [ROUNDS [BEFORE]]

Each import's peak is the kernel's own account of it (getrusage of the
child, ru_maxrss), as GNU time reports it: a child forked from this script
would count Python's pages as its own until it runs the program. BEFORE,
another daystats-data,
is measured in the same rounds, the two taking turns at going first; both
import the same CSV into the same board. Prints the median, lowest and
highest of the rounds for each size, and exits 1 when the import at
1000000 days peaks above 16 MB.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

TOOL, MAKE_BOARD = sys.argv[1], sys.argv[2]
ROUNDS = int(sys.argv[3]) if len(sys.argv) > 3 else 5
BEFORE = sys.argv[4] if len(sys.argv) > 4 else None
SIZES = (32767, 300000, 1000000)
LIMIT_KB = 16 * 1024


def peak_kb(argv, tmp):
    """Peak resident kilobytes of one run of argv, which must succeed."""
    out = os.path.join(tmp, "rss")
    r = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", out] + argv,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if r.returncode != 0:
        raise SystemExit("failed: %s" % " ".join(argv))
    return int(open(out).read().split()[-1])


def main():
    tmp = tempfile.mkdtemp(prefix="daystats-memory-")
    tools = {"now": TOOL}
    if BEFORE is not None:
        tools["before"] = BEFORE
    peaks = {(name, days): [] for name in tools for days in SIZES}
    try:
        for days in SIZES:
            board = os.path.join(tmp, "b%d" % days)
            os.mkdir(board)
            subprocess.run([MAKE_BOARD, board, str(days)], check=True)
            csv = os.path.join(tmp, "d%d.csv" % days)
            subprocess.run([TOOL, "export", board, "-o", csv], check=True)
            for round_ in range(ROUNDS):
                names = list(tools)
                if round_ % 2:
                    names.reverse()
                for name in names:
                    peaks[(name, days)].append(peak_kb([tools[name], "import", board, csv], tmp))
            os.remove(csv)
            shutil.rmtree(board)
        print("Peak resident memory of import, kB: median (lowest-highest) of %d rounds" % ROUNDS)
        print("| Days | " + " | ".join(tools) + " |")
        print("|---|" + "---|" * len(tools))
        for days in SIZES:
            cells = []
            for name in tools:
                v = peaks[(name, days)]
                cells.append("%d (%d-%d)" % (statistics.median(v), min(v), max(v)))
            print("| %d | %s |" % (days, " | ".join(cells)))
        worst = statistics.median(peaks[("now", SIZES[-1])])
        ok = worst <= LIMIT_KB
        print("import at %d days: %d kB, %s the %d kB limit" % (SIZES[-1], worst, "within" if ok else "above", LIMIT_KB))
        return 0 if ok else 1
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


sys.exit(main())
