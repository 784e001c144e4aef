#!/usr/bin/env python3
"""daystats-data.exe under wine: export and import on a board in a Windows
path, byte for byte, with HISTORY.BAK kept; a bad cell refused and a failed
import, the backup as it was; an output that is a board's file refused;
diff, and --format sqlite refused by a build without SQLite.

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
        r = wine("export", winpath(board), "-o", "-")
        check(r.returncode == 0 and r.stdout == text.encode(), "export to standard output: the file's bytes, no CR added")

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
        bak = os.path.join(board, "HISTORY.BAK")
        check(open(bak, "rb").read() == old[:-3], "import refused: HISTORY.BAK untouched")

        # A read-only HISTORY.DAT: the import fails, nothing changes, the backup included.
        dat = os.path.join(board, "HISTORY.DAT")
        cells[4] = "4343"
        lines[2] = ",".join(cells)
        open(csv, "wb").write("\n".join(lines).encode())
        bak_stat = os.stat(bak)
        os.chmod(dat, 0o444)
        r = wine("import", winpath(board), winpath(csv))
        os.chmod(dat, 0o644)
        err = r.stderr.decode(errors="replace")
        check(r.returncode == 3 and "HISTORY.DAT" in err, "import of a read-only file: status 3, named (%s)" % err.strip())
        check(open(dat, "rb").read() == bytes(want), "import failed: the file untouched")
        check(open(bak, "rb").read() == old[:-3] and os.stat(bak).st_ino == bak_stat.st_ino,
              "import failed: HISTORY.BAK the same file, untouched")
        check(not [f for f in os.listdir(board) if f.endswith(".tmp")], "import failed: no temporary file left")

        # HISTORY.BAK a directory: the new file goes in, the backup cannot, and the import says where the old file is.
        os.rename(bak, bak + ".was")
        os.mkdir(bak)
        r = wine("import", winpath(board), winpath(csv))
        err = r.stderr.decode(errors="replace")
        kept = [f for f in os.listdir(board) if f.endswith(".tmp")]
        want2 = bytearray(want)
        struct.pack_into("<H", want2, 103 + 63, 4343)
        check(r.returncode == 3 and "holds the new days" in err and len(kept) == 1 and kept[0] in err,
              "import with HISTORY.BAK a directory: status 3, the old file named (%s)" % err.strip())
        check(open(dat, "rb").read() == bytes(want2) and os.path.isdir(bak) and
              open(os.path.join(board, kept[0]), "rb").read() == bytes(want), "import: the new file in, the old one kept")
        os.remove(os.path.join(board, kept[0]))
        os.rmdir(bak)
        os.rename(bak + ".was", bak)

        # An output that is a board's file, by another case and through "..": refused, nothing written.
        for out in (os.path.join(board, "history.dat"), os.path.join(board, "sub", "..", "CONFIG.MV")):
            os.makedirs(os.path.join(board, "sub"), exist_ok=True)
            before = open(dat, "rb").read(), open(os.path.join(board, "CONFIG.MV"), "rb").read()
            r = wine("export", winpath(board), "-o", winpath(out))
            err = r.stderr.decode(errors="replace")
            check(r.returncode == 2 and "one of the board's files" in err, "export over a board's file: refused (%s)" % err.strip())
            check((open(dat, "rb").read(), open(os.path.join(board, "CONFIG.MV"), "rb").read()) == before,
                  "export refused: the board's files untouched")

        # No SQLite in this build: said so, status 2, nothing written.
        db = os.path.join(tmp, "days.db")
        for args in (["export", winpath(board), "--format", "sqlite", "-o", winpath(db)],
                     ["import", winpath(board), winpath(db), "--format", "sqlite"]):
            r = wine(*args)
            err = r.stderr.decode(errors="replace")
            check(r.returncode == 2 and "this build has no SQLite" in err, "%s --format sqlite: no SQLite, status 2 (%s)"
                  % (args[0], err.strip()))
        check(not os.path.exists(db), "no database written")

        # diff: the backup against the board, one count changed since.
        r = wine("diff", winpath(os.path.join(board, "HISTORY.BAK")), winpath(board))
        out = r.stdout.decode(errors="replace").replace("\r\n", "\n")
        check(r.returncode == 1 and "day 2 (01/02/97): calls " in out and "-> 4343\n" in out,
              "diff: the edited count, status 1 (%r)" % out)

        # The demo board, its CONFIG.MV naming its data with Windows' own path.
        demo = os.path.join(tmp, "demo")
        r = wine("demo", winpath(demo))
        out = r.stdout.decode(errors="replace")
        check(r.returncode == 0 and "cd /d " + winpath(demo) in out and "daystats.exe BOARD" in out,
              "demo: status 0, how to start daystats.exe (%s)" % out.strip())
        r = wine("export", winpath(os.path.join(demo, "BOARD")))
        check(r.returncode == 0 and len(r.stdout.decode(errors="replace").splitlines()) == 121,
              "demo: its board exports 120 days (%s)" % r.stderr.decode(errors="replace").strip())
        r = wine("demo", winpath(demo))
        check(r.returncode == 1 and "holds a board already" in r.stderr.decode(errors="replace"),
              "demo again: refused, status 1")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    print("%d passed, %d failed" % (len(passes), len(failures)))
    return 1 if failures else 0


sys.exit(main())
