#!/usr/bin/env python3
"""daystats-data.exe under wine: export and import on a board in a Windows
path, byte for byte, with HISTORY.BAK kept, a bad cell refused, diff, and
--format sqlite refused by a build without SQLite.

    wine_test.py DAYSTATS_DATA_EXE
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

EXE = sys.argv[1]
failures, passes = [], []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    (passes if ok else failures).append(what)


def winpath(p):
    return "Z:" + p.replace("/", "\\")


def record(i):
    date = ("%02d/%02d/97" % (i // 28 % 12 + 1, i % 28 + 1)).encode()
    counters = [(i * 7 + k) % 65536 for k in range(26 + 9)]
    return (bytes([8]) + date + struct.pack("<26H9H", *counters) + struct.pack("<ii", -i, 100000 * i) +
            bytes((i + k) % 256 for k in range(16)))


def wine(*args):
    return subprocess.run(["wine", EXE] + list(args), capture_output=True, timeout=120)


def main():
    if shutil.which("wine") is None:
        print("wine is not installed: skipped")
        return 77
    tmp = tempfile.mkdtemp(prefix="daystats-wine-")
    try:
        board = os.path.join(tmp, "BOARD")
        os.mkdir(board)
        config = bytearray(8612)
        hist = winpath(board).encode()
        config[2] = len(hist)
        config[3:3 + len(hist)] = hist
        open(os.path.join(board, "CONFIG.MV"), "wb").write(config)
        old = b"".join(record(i) for i in range(30)) + b"\x01\x02\x03"
        open(os.path.join(board, "HISTORY.DAT"), "wb").write(old)

        csv = os.path.join(tmp, "days.csv")
        r = wine("export", winpath(board), "-o", winpath(csv))
        check(r.returncode == 0, "export: status 0 (%s)" % r.stderr.decode(errors="replace").strip())
        text = open(csv, "rb").read().decode()
        lines = text.split("\n")
        check(lines[0].startswith("index,date,iso_date,active_minutes,") and len(lines) == 32,
              "export: the header and 30 rows")
        check("3 bytes after record 30" in r.stderr.decode(errors="replace"), "export: the fragment named")

        r = wine("import", winpath(board), winpath(csv))
        check(r.returncode == 0, "import of the export: status 0 (%s)" % r.stderr.decode(errors="replace").strip())
        now = open(os.path.join(board, "HISTORY.DAT"), "rb").read()
        check(now == old[:-3], "import: the same days byte for byte, the fragment gone")
        check(open(os.path.join(board, "HISTORY.BAK"), "rb").read() == old, "import: HISTORY.BAK is the old file")
        check(not [f for f in os.listdir(board) if f.endswith(".tmp")], "import: no temporary file left")

        # The calls of day 2 changed in the CSV: only those two bytes change.
        cells = lines[2].split(",")
        cells[4] = "4242"
        lines[2] = ",".join(cells)
        open(csv, "wb").write("\n".join(lines).encode())
        r = wine("import", winpath(board), winpath(csv))
        check(r.returncode == 0, "import of an edit: status 0")
        want = bytearray(old[:-3])
        struct.pack_into("<H", want, 103 + 63, 4242)
        check(open(os.path.join(board, "HISTORY.DAT"), "rb").read() == bytes(want), "import: the edited count only")

        cells[4] = "70000"
        lines[2] = ",".join(cells)
        open(csv, "wb").write("\n".join(lines).encode())
        r = wine("import", winpath(board), winpath(csv))
        err = r.stderr.decode(errors="replace")
        check(r.returncode == 1 and ":3:" in err and "out of range" in err, "import of a bad cell: refused with its place")
        check(open(os.path.join(board, "HISTORY.DAT"), "rb").read() == bytes(want), "import refused: the file untouched")

        # No SQLite in this build: said so, status 2, nothing written.
        db = os.path.join(tmp, "days.db")
        for args in (["export", winpath(board), "--format", "sqlite", "-o", winpath(db)],
                     ["import", winpath(board), winpath(db), "--format", "sqlite"]):
            r = wine(*args)
            err = r.stderr.decode(errors="replace")
            check(r.returncode == 2 and "this build has no SQLite" in err, "%s --format sqlite: no SQLite, status 2 (%s)"
                  % (args[0], err.strip()))
        check(not os.path.exists(db), "no database written")

        # diff: the file before the edit against the board.
        r = wine("diff", winpath(os.path.join(board, "HISTORY.BAK")), winpath(board))
        out = r.stdout.decode(errors="replace").replace("\r\n", "\n")
        check(r.returncode == 1 and "day 2 (01/02/97): calls " in out and "-> 4242\n" in out,
              "diff: the edited count, status 1 (%r)" % out)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    print("%d passed, %d failed" % (len(passes), len(failures)))
    return 1 if failures else 0


sys.exit(main())
