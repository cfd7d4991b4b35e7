#!/usr/bin/env python3
"""The map of tavrin-batch, drawn by a real SVG renderer, and its progress bar.

Usage: map_test.py TAVRIN_BATCH WRITE_AIRFIELD MAKE_CORPUS CASE
CASE: pixels  the reference point and known statements at the pixels the scale
              gives, in both panels; well-formed XML with every text escaped;
              the sample of at most 20,000 points counted in the caption
      large   a 100 MB input gives a map under 5 MB (slow)
      progress  the bar on standard error at a terminal only
"""
import math
import os
import pty
import re
import select
import signal
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

from png_pixels import read_png

BATCH, WRITE_AIRFIELD, MAKE_CORPUS = (os.path.abspath(p) for p in sys.argv[1:4])
CASE = sys.argv[4]
SVG = "{http://www.w3.org/2000/svg}"
failures = []


def fail(text):
    failures.append(text)
    print("FAIL:", text, file=sys.stderr)


def run(args, cwd):
    return subprocess.run([BATCH] + args, cwd=cwd, capture_output=True, timeout=300)


# The chain's Earth model and distances, in doubles: good to far below a pixel.
PI = struct.unpack("f", struct.pack("f", math.pi))[0]
EQUATORIAL = 20037.5 / PI
MERIDIAN = 20003.5 / PI


def parallel_radius(interpolation, latitude):
    return ((90 - interpolation) * EQUATORIAL + MERIDIAN * interpolation) * \
        math.cos(PI * latitude / 180) / 90


def degrees(d, m, s, sign=1):
    return sign * (d + m / 60 + s / 3600)


def colour_of(hex_colour):
    return tuple(int(hex_colour[i:i + 2], 16) for i in (1, 3, 5))


def near(got, want, tolerance=40):
    return all(abs(a - b) <= tolerance for a, b in zip(got, want))


def panels(root):
    found = {}
    for g in root.iter(SVG + "g"):
        if g.get("id") in ("vorher", "nachher"):
            found[g.get("id")] = (float(g.get("data-x0")), float(g.get("data-y0")),
                                  float(g.get("data-px-per-km")))
    return found


def case_pixels(work):
    subprocess.run([WRITE_AIRFIELD, os.path.join(work, "AIRFIELD.SCA")], check=True)
    # A name and a statement that need escaping.
    with open(os.path.join(work, "A&B.SCA"), "wb") as f:
        f.write(b"Area( 5 <oops> \x94 )\r\n")
    # A file that fails is named on the map, which is drawn all the same.
    result = run(["-n", "3600", "-e", "-1800", "-m", "map.svg", "AIRFIELD.SCA", "A&B.SCA",
                  "GONE.SCA"], work)
    if result.returncode != 1:
        fail(f"exit {result.returncode}, not 1: {result.stderr.decode()}")
        return
    svg = os.path.join(work, "map.svg")
    try:
        root = ET.parse(svg).getroot()
    except ET.ParseError as error:
        fail(f"the map is no well-formed XML: {error}")
        return
    texts = [t.text or "" for t in root.iter(SVG + "text")]
    titles = [t.text or "" for t in root.iter(SVG + "title")]
    if "GONE.SCA: Datei nicht gefunden" not in texts:
        fail("the file not written is not named")
    if "A&B.SCA:1: Area( 5 <oops> ö ) " not in texts:
        fail("the statement without coordinates is not listed as it is copied")
    for want in ("AIRFIELD.SCA:3: Header", "AIRFIELD.SCA:4: LatRange", "AIRFIELD.SCA:13: AreaMX"):
        if want not in texts:
            fail(f"the line left behind '{want}' is not listed")
    tooltip = ("AIRFIELD.SCA:8 Area\nvorher N48:14:17.0900 E011:33:58.4316\n"
               "nachher N49:14:17.0937  E011:3:59.4101")
    if tooltip not in titles:
        fail(f"no tooltip {tooltip!r}")
    if not any(t.startswith("5 umgeschriebene Anweisungen aus 3 Dateien, alle gezeichnet")
               for t in texts):
        fail("the caption does not count the points")

    if shutil.which("rsvg-convert") is None:
        # The texts are checked; the pixels need the renderer.
        if not failures:
            print("pixels: skipped, rsvg-convert (Debian's librsvg2-bin) is not installed")
            sys.exit(77)
        return
    subprocess.run(["rsvg-convert", svg, "-o", os.path.join(work, "map.png")], check=True)
    pixel = read_png(os.path.join(work, "map.png"))
    places = panels(root)
    if set(places) != {"vorher", "nachher"}:
        fail(f"panels found: {sorted(places)}")
        return
    if places["vorher"][2] != places["nachher"][2]:
        fail("the panels are not at the same scale")

    reference_lat = degrees(48, 14, 17.09)
    reference_lon = degrees(11, 33, 9.8316)
    black = (0, 0, 0)
    for name in ("vorher", "nachher"):
        x0, y0, scale = places[name]
        # The cross's arms, and the airfield's RefPoint, which lies on the
        # reference point, drawn above the cross.
        for x, y in ((x0 + 8, y0), (x0 - 8, y0), (x0, y0 - 8), (x0, y0 + 8)):
            got = pixel(int(x), int(y))
            if not near(got, black):
                fail(f"{name}: the reference cross's pixel ({x}, {y}) is {got}, not black")
        got = pixel(int(x0), int(y0))
        if not near(got, colour_of("#d62728")):
            fail(f"{name}: the RefPoint's pixel ({x0}, {y0}) is {got}, not its red above the cross")

    # Known statements, at their distances from the reference point: the same
    # before and after, as the move keeps the layout in kilometres.
    statements = (
        ("Area 5", degrees(48, 14, 17.09), degrees(11, 33, 58.4316), "#1f77b4"),
        ("Macro", degrees(48, 14, 5.25), degrees(11, 33, 41.75), "#ff7f0e"),
    )
    for label, lat, lon, hex_colour in statements:
        east_km = PI * (lon - reference_lon) * parallel_radius(reference_lat, lat) / 180
        north_km = (lat - reference_lat) * PI * MERIDIAN / 180
        for name in ("vorher", "nachher"):
            x0, y0, scale = places[name]
            x, y = x0 + east_km * scale, y0 - north_km * scale
            got = pixel(int(x), int(y))
            if not near(got, colour_of(hex_colour)):
                fail(f"{name}: {label} at ({x:.1f}, {y:.1f}) is {got}, not {hex_colour}")
                continue
            # The mark's centre is where the chain's distances put it, to a
            # fraction of a pixel.
            blob = [(i + 0.5, j + 0.5) for i in range(int(x) - 7, int(x) + 8)
                    for j in range(int(y) - 7, int(y) + 8)
                    if near(pixel(i, j), colour_of(hex_colour), 30)]
            cx = sum(p[0] for p in blob) / len(blob)
            cy = sum(p[1] for p in blob) / len(blob)
            if math.hypot(cx - x, cy - y) > 0.3:
                fail(f"{name}: {label} drawn at ({cx:.2f}, {cy:.2f}), not ({x:.2f}, {y:.2f})")

    # At most 20,000 points, evenly chosen, the rest counted.
    corpus = os.path.join(work, "C.SCA")
    with open(corpus, "wb") as f:
        subprocess.run([MAKE_CORPUS, "6M"], stdout=f, check=True)
    result = run(["-q", "-n", "0", "-e", "0", "-o", "many", "-m", "many.svg", "C.SCA"], work)
    root = ET.parse(os.path.join(work, "many.svg")).getroot()
    points = [g for g in root.iter(SVG + "g") if re.fullmatch(r"k[0-3]", g.get("class", ""))
              and g.find(SVG + "title") is not None]
    caption = next(t.text for t in root.iter(SVG + "text")
                   if "umgeschriebene Anweisungen" in (t.text or ""))
    match = re.match(r"(\d+) umgeschriebene Anweisungen aus 1 Datei; gezeichnet (\d+) "
                     r"\(jede (\d+)\. Anweisung\), nicht gezeichnet (\d+)", caption)
    if not match:
        fail(f"caption of a large map: {caption}")
    else:
        total, drawn, step, rest = map(int, match.groups())
        if not (drawn == len(points) <= 20000 and drawn + rest == total and
                drawn == (total - 1) // step + 1):
            fail(f"{len(points)} points drawn, caption: {caption}")
        # In the order of the file, the RefPoints drawn last, above the others.
        lines = [(g.get("class") == "k0",
                  int(re.match(r"C\.SCA:(\d+) ", g.find(SVG + "title").text).group(1)))
                 for g in points]
        if lines != sorted(lines):
            fail("the points drawn are not in the order of the file, the RefPoints last")


def case_large(work):
    if os.environ.get("TAVRIN_SKIP_SLOW"):
        print("large: skipped, TAVRIN_SKIP_SLOW is set")
        sys.exit(77)
    corpus = os.path.join(work, "C.SCA")
    with open(corpus, "wb") as f:
        subprocess.run([MAKE_CORPUS, "100M"], stdout=f, check=True)
    result = run(["-q", "-n", "3600", "-e", "-1800", "-m", "map.svg", "C.SCA"], work)
    if result.returncode != 0:
        fail(f"exit {result.returncode}: {result.stderr.decode()}")
        return
    size = os.path.getsize(os.path.join(work, "map.svg"))
    print(f"map of 100 MB: {size} bytes")
    if size >= 5 * 1024 * 1024:
        fail(f"the map of 100 MB has {size} bytes")
    ET.parse(os.path.join(work, "map.svg"))


def case_progress(work):
    corpus = os.path.join(work, "LONG.SCA")
    with open(corpus, "wb") as f:
        subprocess.run([MAKE_CORPUS, "8M"], stdout=f, check=True)
    shutil.copy(corpus, os.path.join(work, "LONG2.SCA"))

    def at_terminal(args):
        main, secondary = pty.openpty()
        child = subprocess.Popen([BATCH] + args, cwd=work, stdout=subprocess.DEVNULL,
                                 stderr=secondary, stdin=subprocess.DEVNULL)
        os.close(secondary)
        shown = b""
        while True:
            ready, _, _ = select.select([main], [], [], 60)
            if not ready:
                break
            try:
                chunk = os.read(main, 65536)
            except OSError:
                break
            if not chunk:
                break
            shown += chunk
        child.wait(60)
        os.close(main)
        return child.returncode, shown

    status, shown = at_terminal(["-n", "0", "-e", "0", "-o", "a", "LONG.SCA"])
    bar = re.findall(rb"\rLONG\.SCA \[[#.]{40}\] +(\d+) %", shown)
    if status != 0 or len(bar) < 5 or [int(p) for p in bar] != sorted(int(p) for p in bar):
        fail(f"no rising bar at a terminal: exit {status}, {len(bar)} steps")
    if not shown.endswith(b"\r\x1b[K") and b"\r\x1b[KLONG.SCA:" not in shown:
        fail("the bar is not cleared at the end")
    # Thousands of report lines to the same terminal: after each one the bar
    # is shown again, once it was shown at all.
    rows = shown[shown.find(b"\rLONG.SCA ["):].split(b"\n")[:-1]
    if len(rows) < 1000 or not all(row.endswith(b"%") or b"\rLONG.SCA [" in row for row in rows[1:]):
        fail(f"the bar is lost among {len(rows)} report lines")
    status, shown = at_terminal(["-q", "-n", "0", "-e", "0", "-o", "b", "LONG.SCA"])
    if status != 0 or shown:
        fail(f"-q at a terminal showed {shown[:80]!r}")
    # An end by a signal ends the bar's row, as tavrin ends its row: a long
    # file of statements that warn of nothing, so that the bar stands alone.
    with open(os.path.join(work, "HUGE.SCA"), "wb") as f:
        f.write(b"Area( 5 N48:14:17.0900 E011:33:58.4316 22 )\r\n" * 1500000)
    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        main, secondary = pty.openpty()
        # The signal at its default action, however this test was started (a
        # background job starts with SIGINT ignored, and the program keeps that).
        child = subprocess.Popen([BATCH, "-n", "0", "-e", "0", "-o", f"s{number}", "HUGE.SCA"],
                                 cwd=work, stdout=subprocess.DEVNULL,
                                 preexec_fn=lambda: signal.signal(number, signal.SIG_DFL),
                                 stderr=secondary, stdin=subprocess.DEVNULL)
        os.close(secondary)
        shown = b""
        signalled = False
        while True:
            ready, _, _ = select.select([main], [], [], 60)
            if not ready:
                break
            try:
                chunk = os.read(main, 65536)
            except OSError:
                break
            if not chunk:
                break
            shown += chunk
            if not signalled and re.search(rb"\] +\d+ %", shown):
                child.send_signal(number)
                signalled = True
        child.wait(60)
        os.close(main)
        name = signal.Signals(number).name
        if not signalled or child.returncode != -number:
            fail(f"{name} during the bar: exit {child.returncode}")
        elif not shown.endswith(b"\n"):
            fail(f"{name} leaves the bar's row open: {shown[-60:]!r}")
    # Not a terminal: no bar.
    result = run(["-n", "0", "-e", "0", "-o", "c", "LONG.SCA"], work)
    if b"%" in result.stderr:
        fail("a bar on standard error that is no terminal")


def main():
    work = tempfile.mkdtemp(prefix="tavrin-batch-map-")
    try:
        {"pixels": case_pixels, "large": case_large, "progress": case_progress}[CASE](work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        sys.exit(f"{CASE}: {len(failures)} failures")
    print(f"{CASE}: all passed")


if __name__ == "__main__":
    main()
