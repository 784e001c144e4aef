#!/usr/bin/env python3
"""daystats-data report in a real browser: headless Chromium loads the page
from disk, the rendered DOM has every chart with the bars and points the
board's days call for, and a screenshot of it is not blank.

    report_browser_test.py DAYSTATS_DATA MAKE_BOARD [PNG_TO_KEEP]
"""
import html.parser
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

TOOL, MAKE_BOARD = sys.argv[1], sys.argv[2]
KEEP = sys.argv[3] if len(sys.argv) > 3 else None
CHROMIUM = shutil.which("chromium") or shutil.which("chromium-browser")
failures, passes = [], []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    (passes if ok else failures).append(what)


class Dom(html.parser.HTMLParser):
    """Counts what each figure holds: rects with a title, polylines and their points."""

    def __init__(self):
        super().__init__()
        self.figures, self.stack, self.tags, self.busiest_rows = {}, [], {}, 0
        self.figure = None
        self.table = None
        self.pending_rect = None

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        self.tags[tag] = self.tags.get(tag, 0) + 1
        if tag == "figure":
            self.figure = self.figures.setdefault(a.get("id"), {"rects": 0, "titled": 0, "lines": []})
        elif tag == "rect" and self.figure is not None:
            self.figure["rects"] += 1
            self.pending_rect = True
        elif tag == "polyline" and self.figure is not None:
            self.figure["lines"].append((a.get("class"), len(a.get("points", "").split())))
        elif tag == "title" and self.pending_rect:
            self.figure["titled"] += 1
        elif tag == "table":
            self.table = a.get("id")
        elif tag == "tr" and self.table == "busiest":
            self.busiest_rows += 1
        for name in ("src", "href"):
            if name in a and tag not in ("svg",):
                self.tags["fetch"] = self.tags.get("fetch", 0) + 1

    def handle_endtag(self, tag):
        if tag == "figure":
            self.figure = None
        elif tag == "rect":
            self.pending_rect = None
        elif tag == "table":
            self.table = None


def chromium(args, timeout=120):
    # As root Chromium needs --no-sandbox; a profile of its own keeps runs apart.
    profile = tempfile.mkdtemp(prefix="daystats-chromium-")
    try:
        return subprocess.run([CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                               "--user-data-dir=" + profile] + args,
                              capture_output=True, timeout=timeout)
    finally:
        shutil.rmtree(profile, ignore_errors=True)


def png_pixels(path):
    """The RGB(A) rows of a non-interlaced 8-bit PNG, as Chromium writes it."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            width, height, depth, ctype = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and ctype in (2, 6)
            bpp = 3 if ctype == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, bpp, rows


def board_report(tmp, days):
    board = os.path.join(tmp, "board%d" % days)
    os.mkdir(board)
    subprocess.run([MAKE_BOARD, board, str(days)], check=True)
    page = os.path.join(tmp, "report%d.html" % days)
    r = subprocess.run([TOOL, "report", board, "-o", page], capture_output=True)
    check(r.returncode == 0, "report of %d days: status 0 (%s)" % (days, r.stderr.decode().strip()))
    return page


def main():
    if CHROMIUM is None:
        print("chromium is not installed: skipped")
        return 77
    tmp = tempfile.mkdtemp(prefix="daystats-report-")
    try:
        # 100 days from 01/01/80: four months, 100 points.
        page = board_report(tmp, 100)
        text = open(page, encoding="utf-8").read()
        check("<script" not in text.lower(), "no script in the page")
        r = chromium(["--dump-dom", "file://" + page])
        check(r.returncode == 0, "chromium --dump-dom: status 0")
        dom = Dom()
        dom.feed(r.stdout.decode("utf-8"))
        f = dom.figures
        check(sorted(f) == ["calls-per-day", "kilobytes", "new-users", "posts", "speeds"],
              "the five charts are rendered: %s" % sorted(f))
        lines = f.get("calls-per-day", {}).get("lines", [])
        check(lines == [("daily", 100), ("avg7", 100), ("avg30", 100)],
              "calls per day: three lines of 100 points: %s" % lines)
        for fid, bars in (("new-users", 4), ("posts", 12), ("kilobytes", 8), ("speeds", 26)):
            got = f.get(fid, {})
            check(got.get("rects") == bars and got.get("titled") == bars,
                  "%s: %d bars, each with a title (%s)" % (fid, bars, got))
        check(dom.busiest_rows == 11, "the ten busiest days and the heading row: %d rows" % dom.busiest_rows)
        check(dom.tags.get("fetch", 0) == 0, "nothing fetched: no src or href")

        shot = os.path.join(tmp, "report.png")
        r = chromium(["--screenshot=" + shot, "--window-size=1000,2700", "file://" + page])
        check(r.returncode == 0 and os.path.exists(shot), "chromium --screenshot: a PNG")
        width, height, bpp, rows = png_pixels(shot)
        colours, inked = set(), 0
        for row in rows[::4]:
            for x in range(0, width * bpp, 4 * bpp):
                px = row[x:x + 3]
                colours.add(px)
                inked += px != b"\xff\xff\xff"
        sampled = (height // 4 + 1) * (width // 4 + 1)
        check(len(colours) > 20 and inked > sampled * 0.05,
              "the screenshot is not blank: %d colours, %.1f%% not white" % (len(colours), 100.0 * inked / sampled))
        # The three chart colours are on it.
        for rgb in ((0x1f, 0x3b, 0x73), (0xd9, 0x82, 0x2b), (0x9c, 0xc3, 0xe6)):
            check(bytes(rgb) in colours, "colour #%02x%02x%02x is drawn" % rgb)
        if KEEP:
            shutil.copy(shot, KEEP)

        # A board's largest file: under 2 MB, and the browser takes it at once.
        big = board_report(tmp, 32767)
        size = os.path.getsize(big)
        check(size < 2 * 1024 * 1024, "32767 days: %d bytes, under 2 MB" % size)
        start = time.monotonic()
        r = chromium(["--dump-dom", "file://" + big])
        took = time.monotonic() - start
        dom = Dom()
        dom.feed(r.stdout.decode("utf-8"))
        lines = dom.figures.get("calls-per-day", {}).get("lines", [])
        check([n for _, n in lines] == [1490, 1490, 1490], "32767 days in 1490 points of 22 days: %s" % lines)
        check(dom.figures.get("new-users", {}).get("rects") == 1077, "1077 months of new users")
        print("32767 days: chromium loaded and rendered it in %.2f s" % took)
        check(took < 30, "the browser renders it (%.2f s with its own start)" % took)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    print("%d passed, %d failed" % (len(passes), len(failures)))
    return 1 if failures else 0


sys.exit(main())
