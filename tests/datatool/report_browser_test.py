#!/usr/bin/env python3
"""daystats-data report in a real browser. Headless Chromium, driven over its
DevTools pipe, loads the page from disk at 1280 and 375 pixels, light, dark
and printed; the checks read the rendered page (sizes and boxes as laid out,
pixels of screenshots), not only the HTML text.

    report_browser_test.py DAYSTATS_DATA MAKE_BOARD [SHOT_DIR [PREFIX]]

With SHOT_DIR the screenshots are kept there as PREFIX1280.png,
PREFIX375.png, PREFIXdark.png and PREFIXone-day.png.
"""
import base64
import json
import os
import re
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

TOOL, MAKE_BOARD = sys.argv[1], sys.argv[2]
SHOT_DIR = sys.argv[3] if len(sys.argv) > 3 else None
PREFIX = sys.argv[4] if len(sys.argv) > 4 else "report-"
CHROMIUM = shutil.which("chromium") or shutil.which("chromium-browser")
CHART_COLOURS = ((0x1f, 0x3b, 0x73), (0xd9, 0x82, 0x2b), (0x9c, 0xc3, 0xe6))
MIN_LABEL_PX = 11
failures, passes = [], []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    (passes if ok else failures).append(what)
    return ok


class Browser:
    """One headless Chromium and one tab, spoken to over --remote-debugging-pipe
    (NUL-ended JSON on descriptors 3 and 4)."""

    def __init__(self):
        self.profile = tempfile.mkdtemp(prefix="daystats-chromium-")
        to_child, self.to_browser = os.pipe()
        self.from_browser, from_child = os.pipe()

        def fds():
            a, b = os.dup(to_child), os.dup(from_child)
            os.dup2(a, 3)
            os.dup2(b, 4)

        # As root Chromium needs --no-sandbox; a profile of its own keeps runs apart.
        self.proc = subprocess.Popen(
            [CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars", "--mute-audio",
             "--no-first-run", "--remote-debugging-pipe", "--user-data-dir=" + self.profile],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=fds, close_fds=False)
        os.close(to_child)
        os.close(from_child)
        self.buf, self.next_id, self.events = b"", 0, []
        target = self.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = self.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        for domain in ("Page", "Network", "Runtime"):
            self.send(domain + ".enable", session=True)

    def read(self, timeout=60):
        deadline = time.monotonic() + timeout
        while b"\0" not in self.buf:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.from_browser], [], [], left)[0]:
                raise TimeoutError("chromium said nothing for %d s" % timeout)
            chunk = os.read(self.from_browser, 1 << 20)
            if not chunk:
                raise EOFError("chromium closed its pipe")
            self.buf += chunk
        msg, self.buf = self.buf.split(b"\0", 1)
        return json.loads(msg)

    def send(self, method, params=None, session=False):
        self.next_id += 1
        msg = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            msg["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(msg).encode() + b"\0")
        while True:
            m = self.read()
            if m.get("id") == self.next_id:
                if "error" in m:
                    raise RuntimeError("%s: %s" % (method, m["error"]))
                return m.get("result", {})
            self.events.append(m)

    def wait_for(self, method, timeout=60):
        while not any(m.get("method") == method for m in self.events):
            self.events.append(self.read(timeout))

    def show(self, path, width, mobile=False, dark=False, print_media=False):
        """The page laid out at `width` CSS pixels; the URLs it asked for."""
        self.send("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": 800, "deviceScaleFactor": 1, "mobile": mobile}, session=True)
        self.send("Emulation.setEmulatedMedia",
                  {"media": "print" if print_media else "",
                   "features": [{"name": "prefers-color-scheme", "value": "dark" if dark else "light"}]},
                  session=True)
        self.events.clear()
        self.send("Page.navigate", {"url": "file://" + path}, session=True)
        self.wait_for("Page.loadEventFired")
        urls = [m["params"]["request"]["url"] for m in self.events if m.get("method") == "Network.requestWillBeSent"]
        self.events.clear()
        return urls

    def eval(self, expression):
        r = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True}, session=True)
        if "exceptionDetails" in r:
            raise RuntimeError("page: %s" % r["exceptionDetails"])
        return r["result"].get("value")

    def screenshot(self, path):
        size = self.send("Page.getLayoutMetrics", session=True)["cssContentSize"]
        shot = self.send("Page.captureScreenshot",
                         {"format": "png", "captureBeyondViewport": True,
                          "clip": {"x": 0, "y": 0, "width": size["width"], "height": size["height"], "scale": 1}},
                         session=True)
        with open(path, "wb") as f:
            f.write(base64.b64decode(shot["data"]))

    def close(self):
        try:
            self.send("Browser.close")
        except (EOFError, OSError, RuntimeError, TimeoutError):
            pass
        try:
            self.proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        os.close(self.to_browser)
        os.close(self.from_browser)
        shutil.rmtree(self.profile, ignore_errors=True)


# What the checks read from the laid-out page: every piece of text with the
# size it is drawn at on the screen (CSS font size, times the chart's scale,
# times the page's zoom), and each figure's ticks, shapes and plot.
MEASURE = r"""(() => {
  const zoom = window.visualViewport ? window.visualViewport.scale : 1;
  const box = r => ({x: r.left, y: r.top, w: r.width, h: r.height});
  const out = {zoom, texts: [], figures: {}, body: getComputedStyle(document.body).backgroundColor,
               colour: getComputedStyle(document.body).color, text: document.body.innerText};
  for (const t of document.querySelectorAll('svg text')) {
    const m = t.getScreenCTM();
    out.texts.push({text: t.textContent, px: parseFloat(getComputedStyle(t).fontSize) * Math.hypot(m.a, m.b) * zoom});
  }
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    const e = n.parentElement;
    if (!n.textContent.trim() || e.closest('svg') || e.closest('title')) continue;
    out.texts.push({text: n.textContent.trim().slice(0, 40), px: parseFloat(getComputedStyle(e).fontSize) * zoom});
  }
  for (const f of document.querySelectorAll('figure')) {
    const svg = f.querySelector('svg');
    const grid = svg.querySelector('line.grid');
    const left = grid ? parseFloat(grid.getAttribute('x1')) : 0;
    const fig = {y: [], x: [], shapes: [], ground: getComputedStyle(svg).backgroundColor};
    for (const t of svg.querySelectorAll('text.tick')) {
      const x = t.getAttribute('x');
      const axis = x !== null && parseFloat(x) < left ? 'y' : 'x';
      fig[axis].push({text: t.textContent, ...box(t.getBoundingClientRect())});
    }
    for (const s of svg.querySelectorAll('rect, circle, polyline, path'))
      fig.shapes.push({tag: s.tagName, fill: getComputedStyle(s).fill, stroke: getComputedStyle(s).stroke,
                       ...box(s.getBoundingClientRect())});
    out.figures[f.id] = fig;
  }
  return out;
})()"""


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


def rgb(css):
    return tuple(int(v) for v in re.findall(r"[\d.]+", css)[:3])


def luminance(c):
    def lin(v):
        v /= 255
        return v / 12.92 if v <= 0.03928 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = (lin(v) for v in c)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def overlapping(boxes):
    """The first two boxes that cover each other by more than half a pixel."""
    for i, a in enumerate(boxes):
        for b in boxes[i + 1:]:
            if (min(a["x"] + a["w"], b["x"] + b["w"]) - max(a["x"], b["x"]) > 0.5 and
                    min(a["y"] + a["h"], b["y"] + b["h"]) - max(a["y"], b["y"]) > 0.5):
                return a["text"], b["text"]
    return None


def round_step(step):
    while step >= 10 and step % 10 == 0:
        step //= 10
    return step in (1, 2, 5) or step == 25


def check_layout(page, where):
    """What every rendering of the page must show: labels that read, axes
    that are round, distinct, even and just above the data, ticks apart."""
    small = [t for t in page["texts"] if t["px"] < MIN_LABEL_PX - 0.01]
    check(not small, "%s: every label at %d px or more (%d texts; smallest %s)" % (
        where, MIN_LABEL_PX, len(page["texts"]),
        min(((round(t["px"], 1), t["text"]) for t in page["texts"]), default=None)))
    for fid, f in sorted(page["figures"].items()):
        values = []
        try:
            values = [int(t["text"].replace(",", "")) for t in f["y"]]
        except ValueError:
            pass
        steps = {b - a for a, b in zip(values, values[1:])}
        check(len(values) >= 2 and values[0] == 0 and len(steps) == 1 and min(steps) > 0 and round_step(min(steps)),
              "%s %s: value axis of round, distinct, even ticks from 0: %s" % (where, fid, [t["text"] for t in f["y"]]))
        # The top tick is the first round number at or above the highest
        # shape: that shape reaches past the tick below it.
        tick_y = sorted(t["y"] + t["h"] / 2 for t in f["y"])
        drawn = [s for s in f["shapes"] if s["h"] > 0 or s["w"] > 0]
        if len(tick_y) >= 2 and drawn:
            top = min(s["y"] for s in drawn)
            check(tick_y[0] - 1 <= top < tick_y[1] - 0.5,
                  "%s %s: the axis ends at the first tick above the data (data top at y %.0f, ticks at %.0f, %.0f)" % (
                      where, fid, top, tick_y[0], tick_y[1]))
        for axis in ("y", "x"):
            pair = overlapping(f[axis])
            check(pair is None, "%s %s: no two %s-axis labels overlap%s" % (
                where, fid, axis, "" if pair is None else ": %s and %s" % pair))


def screenshot_colours(path):
    width, height, bpp, rows = png_pixels(path)
    colours, inked = {}, 0
    background = rows[0][:3]
    for row in rows[::2]:
        for x in range(0, width * bpp, 2 * bpp):
            px = row[x:x + 3]
            colours[px] = colours.get(px, 0) + 1
            inked += px != background
    return width, height, colours, inked / ((height + 1) // 2 * ((width + 1) // 2))


def make_report(tmp, days, args=(), env=None, name=None):
    board = os.path.join(tmp, "board%d" % days)
    if not os.path.isdir(board):
        os.mkdir(board)
        subprocess.run([MAKE_BOARD, board, str(days)], check=True)
    page = os.path.join(tmp, name or "report%d.html" % days)
    r = subprocess.run([TOOL, "report", board, "-o", page] + list(args), capture_output=True,
                       env=dict(os.environ, **(env or {})))
    check(r.returncode == 0, "report of %d days %s: status 0 (%s)" % (days, " ".join(args), r.stderr.decode().strip()))
    return page, r.stderr.decode()


def keep(path, name):
    if SHOT_DIR:
        shutil.copy(path, os.path.join(SHOT_DIR, PREFIX + name))


def main():
    if CHROMIUM is None:
        print("chromium is not installed: skipped")
        return 77
    tmp = tempfile.mkdtemp(prefix="daystats-report-")
    browser = Browser()
    try:
        # 100 days from 01/01/80: four months, 100 points.
        page, _ = make_report(tmp, 100)
        text = open(page, encoding="utf-8").read()
        check("<script" not in text.lower(), "no script in the page")

        urls = browser.show(page, 1280)
        check(urls == ["file://" + page], "nothing fetched beside the page: %s" % urls)
        wide = browser.eval(MEASURE)
        f = wide["figures"]
        check(sorted(f) == ["calls-per-day", "kilobytes", "new-users", "posts", "speeds"],
              "the five charts are rendered: %s" % sorted(f))
        lines = [s for s in f["calls-per-day"]["shapes"] if s["tag"] == "polyline"]
        check(len(lines) == 3 and all(s["w"] > 700 for s in lines),
              "calls per day: three lines across the chart: %s" % [round(s["w"]) for s in lines])
        for fid, bars in (("new-users", 4), ("posts", 12), ("kilobytes", 8), ("speeds", 26)):
            got = len([s for s in f[fid]["shapes"] if s["tag"] == "rect"])
            check(got == bars, "%s: %d bars (%d)" % (fid, bars, got))
        speeds = f["speeds"]
        check(len(speeds["x"]) == 26, "every one of the 26 speed bars is labelled: %d labels" % len(speeds["x"]))
        check_layout(wide, "1280 px")
        shot = os.path.join(tmp, "1280.png")
        browser.screenshot(shot)
        keep(shot, "1280.png")
        width, height, colours, inked = screenshot_colours(shot)
        check(width == 1280 and len(colours) > 20 and inked > 0.04,
              "1280 px screenshot is not blank: %dx%d, %d colours, %.1f%% inked" % (
                  width, height, len(colours), 100 * inked))
        for c in CHART_COLOURS:
            check(bytes(c) in colours, "1280 px: colour #%02x%02x%02x is drawn" % c)

        # A phone: laid out at its own width, not at a desktop's and shrunk.
        browser.show(page, 375, mobile=True)
        phone = browser.eval(MEASURE)
        check(abs(phone["zoom"] - 1) < 0.01, "375 px: the page is not zoomed out (scale %.2f)" % phone["zoom"])
        check_layout(phone, "375 px")
        shot = os.path.join(tmp, "375.png")
        browser.screenshot(shot)
        keep(shot, "375.png")
        width, height, colours, inked = screenshot_colours(shot)
        check(width == 375 and inked > 0.04, "375 px screenshot: %dx%d, %.1f%% inked" % (width, height, 100 * inked))

        # A dark screen: a dark page, its text light; each chart on the
        # light ground its colours were chosen for, those colours drawn.
        browser.show(page, 1280, dark=True)
        dark = browser.eval(MEASURE)
        bg, fg = rgb(dark["body"]), rgb(dark["colour"])
        check(luminance(bg) < 0.05 and contrast(bg, fg) >= 7,
              "dark: a dark page, text at contrast %.1f (%s on %s)" % (contrast(bg, fg), dark["colour"], dark["body"]))
        grounds = {fg_["ground"] for fg_ in dark["figures"].values()}
        check(grounds == {wide["figures"]["speeds"]["ground"]} and luminance(rgb(grounds.pop())) > 0.8,
              "dark: every chart on the same light ground as in light mode: %s" % grounds)
        check_layout(dark, "dark")
        shot = os.path.join(tmp, "dark.png")
        browser.screenshot(shot)
        keep(shot, "dark.png")
        width, height, colours, inked = screenshot_colours(shot)
        for c in CHART_COLOURS:
            check(bytes(c) in colours, "dark: colour #%02x%02x%02x is drawn" % c)

        # Print keeps a white page, even for a reader with a dark screen.
        browser.show(page, 1280, dark=True, print_media=True)
        printed = browser.eval(MEASURE)
        check(rgb(printed["body"]) == (255, 255, 255) and luminance(rgb(printed["colour"])) < 0.05,
              "print: a white page, dark text (%s on %s)" % (printed["colour"], printed["body"]))

        # One day: a mark that shows, axes still round, the words singular.
        one, _ = make_report(tmp, 1, env={"SOURCE_DATE_EPOCH": "0"})
        browser.show(one, 375, mobile=True)
        day = browser.eval(MEASURE)
        check_layout(day, "one day at 375 px")
        marks = [s for s in day["figures"]["calls-per-day"]["shapes"] if s["w"] >= 4 and s["h"] >= 4]
        check(len(marks) >= 1, "one day: the calls chart has a visible mark: %s" % day["figures"]["calls-per-day"]["shapes"])
        # On the screen at 1280 px, where the whole chart is in view.
        browser.show(one, 1280)
        marks = [s for s in browser.eval(MEASURE)["figures"]["calls-per-day"]["shapes"] if s["w"] >= 4 and s["h"] >= 4]
        shot = os.path.join(tmp, "one-day.png")
        browser.screenshot(shot)
        keep(shot, "one-day.png")
        if marks:
            width, height, bpp, rows = png_pixels(shot)
            m = marks[0]
            cx, cy = int(m["x"] + m["w"] / 2), int(m["y"] + m["h"] / 2)
            px = tuple(rows[cy][cx * bpp:cx * bpp + 3]) if cy < height and cx < width else None
            check(px in CHART_COLOURS, "one day: the mark's centre is drawn in a chart colour: %s" % (px,))
        wrong = re.findall(r"\b1 (?:days|months|points)\b", day["text"])
        check(not wrong and "1 day" in day["text"] and "1 month" in day["text"],
              "one day: singular words (%s)" % (wrong or "1 day, 1 month"))
        version = subprocess.run([TOOL, "--version"], capture_output=True, text=True).stdout.split()[-1]
        check(re.search(r"daystats-data %s\b.* on 1970-01-01 00:00 UTC" % re.escape(version), day["text"]) is not None,
              "footer: the version (%s) and SOURCE_DATE_EPOCH's time" % version)
        again, _ = make_report(tmp, 1, env={"SOURCE_DATE_EPOCH": "0"}, name="again.html")
        check(open(one, "rb").read() == open(again, "rb").read(), "the same board and time give the same bytes")

        # A range with no days: said once, no charts, a warning.
        empty, err = make_report(tmp, 100, ["--from", "2005-01-01"], name="empty.html")
        check("warning" in err and "no days" in err, "no days: a warning on standard error: %r" % err.strip())
        browser.show(empty, 1280)
        none = browser.eval(MEASURE)
        said = len(re.findall(r"no days", none["text"], re.I))
        check(said == 1 and not none["figures"], "no days: said %d time(s), %d charts" % (said, len(none["figures"])))

        # A board's largest file: under 2 MB, the browser takes it at once,
        # its large numbers grouped.
        big, _ = make_report(tmp, 32767)
        size = os.path.getsize(big)
        check(size < 2 * 1024 * 1024, "32767 days: %d bytes, under 2 MB" % size)
        start = time.monotonic()
        browser.show(big, 1280)
        took = time.monotonic() - start
        page = browser.eval(MEASURE)
        lines = [s for s in page["figures"]["calls-per-day"]["shapes"] if s["tag"] == "polyline"]
        check(len(lines) == 3, "32767 days: three lines")
        check(len([s for s in page["figures"]["new-users"]["shapes"] if s["tag"] == "rect"]) == 1077,
              "1077 months of new users")
        totals = browser.eval("[...document.querySelectorAll('#totals td.n')].map(e => e.textContent)")
        ungrouped = [t for t in totals if not re.fullmatch(r"\d{1,3}(,\d{3})*(\.\d)?", t)]
        check(totals and not ungrouped and any("," in t for t in totals),
              "32767 days: large numbers grouped by thousands (%s)" % (ungrouped or totals[:2]))
        check_layout(page, "32767 days")
        print("32767 days: chromium loaded and rendered it in %.2f s" % took)
        check(took < 30, "the browser renders it (%.2f s)" % took)
    finally:
        browser.close()
        shutil.rmtree(tmp, ignore_errors=True)
    print("%d passed, %d failed" % (len(passes), len(failures)))
    return 1 if failures else 0


sys.exit(main())
