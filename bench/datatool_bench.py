#!/usr/bin/env python3
"""daystats-data beside the Python scripts a sysop would write instead, on a
HISTORY.DAT of 32767 days, all timed in one run, round after round.

    datatool_bench.py DAYSTATS_DATA MAKE_BOARD [ROUNDS [BEFORE]]

BEFORE, another daystats-data (a build from before a change), has its
exports and import timed in the same rounds, each taking turns with ours
at going first. Prints the median, fastest and slowest wall-clock time of
each, the ratios of the medians, and the peak resident memory of export,
check and import; exits 1 when a target is missed: export (CSV) at least 20
times faster than the Python export, import at least 10 times faster than
the Python import, export's and check's peak memory at 32767 days within 1.5
times that at 120, report under a second. The JSON export is timed beside a
Python script that writes the same bytes, and its ratio printed.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

TOOL, MAKE_BOARD = sys.argv[1], sys.argv[2]
ROUNDS = int(sys.argv[3]) if len(sys.argv) > 3 else 7
BEFORE = sys.argv[4] if len(sys.argv) > 4 else None
HERE = os.path.dirname(os.path.abspath(__file__))
PY = sys.executable


def run(argv):
    """Wall-clock seconds of one run."""
    start = time.perf_counter()
    r = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    took = time.perf_counter() - start
    if r.returncode != 0:
        raise SystemExit("failed: %s" % " ".join(argv))
    return took


def peak_kb(argv, tmp):
    """Peak resident kilobytes of one run, as GNU time reports it: the
    program's own, not the forking Python's."""
    out = os.path.join(tmp, "rss")
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", out] + argv, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return int(open(out).read().split()[-1])


def board(tmp, days):
    d = os.path.join(tmp, "b%d" % days)
    os.mkdir(d)
    subprocess.run([MAKE_BOARD, d, str(days)], check=True)
    return d


def main():
    tmp = tempfile.mkdtemp(prefix="daystats-bench-")
    try:
        big, small = board(tmp, 32767), board(tmp, 120)
        dat = os.path.join(big, "HISTORY.DAT")
        original = open(dat, "rb").read()
        csv, pycsv, pydat = (os.path.join(tmp, n) for n in ("ours.csv", "python.csv", "python.dat"))
        json_, pyjson = os.path.join(tmp, "ours.json"), os.path.join(tmp, "python.json")
        subprocess.run([TOOL, "export", big, "-o", csv], check=True)
        subprocess.run([TOOL, "export", big, "--format", "json", "-o", json_], check=True)
        subprocess.run([PY, os.path.join(HERE, "export_baseline.py"), "--json", dat, pyjson], check=True)
        if open(json_, "rb").read() != open(pyjson, "rb").read():
            raise SystemExit("the Python JSON export does not write the same JSON")
        subprocess.run([PY, os.path.join(HERE, "export_baseline.py"), dat, pycsv], check=True)
        if open(csv, "rb").read() != open(pycsv, "rb").read():
            raise SystemExit("the Python export does not write the same CSV")
        subprocess.run([PY, os.path.join(HERE, "import_baseline.py"), csv, pydat], check=True)
        if open(pydat, "rb").read() != original:
            raise SystemExit("the Python import does not write the same HISTORY.DAT")

        before_out = os.path.join(tmp, "before.out")
        jobs = {
            "export (daystats-data)": [TOOL, "export", big, "-o", csv],
            "export (daystats-data before)": [BEFORE, "export", big, "-o", before_out],
            "export (Python)": [PY, os.path.join(HERE, "export_baseline.py"), dat, pycsv],
            "export JSON (daystats-data)": [TOOL, "export", big, "--format", "json", "-o", json_],
            "export JSON (daystats-data before)": [BEFORE, "export", big, "--format", "json", "-o", before_out],
            "export JSON (Python)": [PY, os.path.join(HERE, "export_baseline.py"), "--json", dat, pyjson],
            "import (daystats-data)": [TOOL, "import", big, csv],
            "import (daystats-data before)": [BEFORE, "import", big, csv],
            "import (Python)": [PY, os.path.join(HERE, "import_baseline.py"), csv, pydat],
            "report (daystats-data)": [TOOL, "report", big, "-o", os.path.join(tmp, "r.html")],
            "read the file once (cat)": ["cat", dat],
        }
        if BEFORE is None:
            jobs = {k: v for k, v in jobs.items() if "before" not in k}
        times = {k: [] for k in jobs}
        for round_ in range(ROUNDS):
            names = list(jobs)
            if BEFORE is not None and round_ % 2:
                for at in range(len(names) - 1):
                    if names[at + 1] == names[at].replace("(daystats-data)", "(daystats-data before)"):
                        names[at], names[at + 1] = names[at + 1], names[at]
            for name in names:
                times[name].append(run(jobs[name]))
        if open(dat, "rb").read() != original:
            raise SystemExit("import changed the file")

        def med(k):
            return statistics.median(times[k])

        print("%d rounds, %d days (%d bytes); wall-clock seconds" % (ROUNDS, 32767, len(original)))
        print("| What | Median | Fastest | Slowest |")
        print("|---|---|---|---|")
        for k, v in times.items():
            print("| %s | %.4f | %.4f | %.4f |" % (k, statistics.median(v), min(v), max(v)))
        export_ratio = med("export (Python)") / med("export (daystats-data)")
        json_ratio = med("export JSON (Python)") / med("export JSON (daystats-data)")
        import_ratio = med("import (Python)") / med("import (daystats-data)")
        report_ratio = med("report (daystats-data)") / med("read the file once (cat)")
        print()
        print("export: Python / daystats-data = %.1fx (target at least 20x)" % export_ratio)
        print("export JSON: Python / daystats-data = %.1fx" % json_ratio)
        print("import: Python / daystats-data = %.1fx (target at least 10x)" % import_ratio)
        if BEFORE is not None:
            for what in ("export", "export JSON"):
                b = med(what + " (daystats-data before)")
                print("%s: Python / daystats-data before = %.1fx, before / now = %.2f" %
                      (what, med(what + " (Python)") / b, b / med(what + " (daystats-data)")))
            print("import: Python / daystats-data before = %.1fx, before / now = %.2f" %
                  (med("import (Python)") / med("import (daystats-data before)"),
                   med("import (daystats-data before)") / med("import (daystats-data)")))
        print("report: %.4f s, %.1fx reading the file once (target under 1 s)" % (med("report (daystats-data)"), report_ratio))

        # Peak memory: the median of the rounds' peaks, in kilobytes.
        rss = {}
        for name, argv in (("export 120", [TOOL, "export", small, "-o", os.devnull]),
                           ("export 32767", [TOOL, "export", big, "-o", os.devnull]),
                           ("check 120", [TOOL, "check", small]),
                           ("check 32767", [TOOL, "check", big]),
                           ("import 32767", [TOOL, "import", big, csv])):
            rss[name] = statistics.median(peak_kb(argv, tmp) for _ in range(ROUNDS))
        print()
        print("| Peak resident memory | kB |")
        print("|---|---|")
        for k, v in rss.items():
            print("| %s | %d |" % (k, v))
        export_growth = rss["export 32767"] / rss["export 120"]
        check_growth = rss["check 32767"] / rss["check 120"]
        print("export 32767 / 120 = %.2f, check 32767 / 120 = %.2f (target at most 1.5)" % (export_growth, check_growth))
        print("import 32767 - export 32767 = %d kB; the days are %d kB, the CSV %d kB" %
              (rss["import 32767"] - rss["export 32767"], len(original) // 1024, os.path.getsize(csv) // 1024))
        print("machine: %d processors, load average %.1f when done" % (os.cpu_count(), os.getloadavg()[0]))

        missed = [what for what, ok in (("export 20x", export_ratio >= 20), ("import 10x", import_ratio >= 10),
                                        ("report 1 s", med("report (daystats-data)") < 1),
                                        ("export memory", export_growth <= 1.5),
                                        ("check memory", check_growth <= 1.5)) if not ok]
        print("missed: " + ", ".join(missed) if missed else "every target met")
        return 1 if missed else 0
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


sys.exit(main())
