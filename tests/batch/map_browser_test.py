#!/usr/bin/env python3
"""The map of tavrin-batch as a browser shows it (Debian's headless Chromium).

Usage: map_browser_test.py TAVRIN_BATCH WRITE_AIRFIELD MAP_SAMPLE EXAMPLES_DIR

Maps of the sample airfield, of a four-file airport, of the airport with its
Header boxes and LatRange bands moved along (drawn by map_sample), of a
scenery that spans half the globe and of a run whose files all failed. For
each: no label's box overlaps another's or is crossed by a box's or band's
line, both from the texts' places and font sizes and with the widths the
browser measures (never wider than the sizes allow); then what each must
show, in the SVG and in Chromium's screenshot. Skipped only when Chromium is
missing.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

from png_pixels import read_png

BATCH, WRITE_AIRFIELD, MAP_SAMPLE, EXAMPLES = (os.path.abspath(p) for p in sys.argv[1:5])
SVG = "{http://www.w3.org/2000/svg}"
REFERENCE = "N48:14:17.0900  E011:33:09.8316"
# The room of a text as the map reserves it: per character, above and below
# the baseline, in units of the font size.
WIDEST, WIDE, WIDTH, BOLD, ASCENT, DESCENT = 1.0, 0.8, 0.62, 1.12, 0.8, 0.22


def ems(text):
    return sum(WIDEST if c in "WM" else WIDE if "A" <= c <= "Z" or c in "mw" else WIDTH
               for c in text)
failures = []


def fail(text):
    failures.append(text)
    print("FAIL:", text, file=sys.stderr)


def find_chromium():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


CHROMIUM = find_chromium()


def chromium(work, *args):
    profile = tempfile.mkdtemp(prefix="profile-", dir=work)
    flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             f"--user-data-dir={profile}"]
    if os.geteuid() == 0:
        flags.append("--no-sandbox")
    result = subprocess.run([CHROMIUM] + flags + list(args), capture_output=True, timeout=120)
    shutil.rmtree(profile, ignore_errors=True)
    return result


# --- The airport of four files ---

RUNWAYS = [
    "; runways of the airport",
    "Header( 1 N48:16:00 N48:12:00 E011:37:00 E011:30:00 )",
    "LatRange( N48:12:00 N48:16:00 )",
    "RunwayData( N48:14:40.0000 E011:32:10.0000 A 2800 M 082.5 H 1480 W 45 )",
    "RunwayData( N48:13:50.0000 E011:32:40.0000 A 2000 M 082.5 H 1480 W 45 )",
    "Area( B N48:14:40.0000 E011:32:10.0000 45 )",
    "EndA",
]
BUILDINGS = [
    "; terminal, hangars, tower",
    "Header( 1 N48:15:00 N48:13:30 E011:35:00 E011:33:00 )",
    "Macro( terminal.api N48:14:20.0000 E011:33:30.0000 0 0 20 )",
    "Macro( hangar.api N48:14:10.0000 E011:34:00.0000 0 0 12 )",
    "Macro( hangar.api N48:14:10.0000 E011:34:15.0000 0 0 12 )",
    "Macro( tower.api N48:14:25.0000 E011:34:30.0000 0 0 8 )",
    "Area( 5 N48:14:15.0000 E011:33:45.0000 22 )",
    "EndA",
]
NAVAIDS = [
    "; the VOR and the outer marker, some way off",
    "Header( 1 N48:24:00 N48:04:00 E011:50:00 E011:20:00 )",
    "LatRange( N48:04:00 N48:24:00 )",
    "RefPoint( rel :vor 1.0 N48:20:30.0000 E011:45:10.0000 )",
    "Macro( vor.api N48:20:30.0000 E011:45:10.0000 0 0 1 )",
    "Macro( marker.api N48:08:10.0000 E011:24:40.0000 0 0 1 )",
]


def write_lines(path, lines):
    with open(path, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("cp850"))


def airport(work):
    subprocess.run([WRITE_AIRFIELD, os.path.join(work, "AIRFIELD.SCA")], check=True)
    write_lines(os.path.join(work, "RUNWAYS.SCA"), RUNWAYS)
    write_lines(os.path.join(work, "BUILDINGS.SCA"), BUILDINGS)
    write_lines(os.path.join(work, "NAVAIDS.SCA"), NAVAIDS)
    return ["AIRFIELD.SCA", "RUNWAYS.SCA", "BUILDINGS.SCA", "NAVAIDS.SCA"]


# --- Reading the map ---

def font_of(element, parents):
    size, bold, mono = 12.0, False, False
    chain = []
    node = element
    while node is not None:
        chain.append(node)
        node = parents.get(node)
    for node in reversed(chain):
        if node.get("font-size"):
            size = float(node.get("font-size").rstrip("px"))
        if node.get("font-weight") == "bold":
            bold = True
        if "list" in (node.get("class") or "").split():
            mono = True
    return size, bold, mono


def texts_of(root):
    parents = {child: parent for parent in root.iter() for child in parent}
    texts = []
    for t in root.iter(SVG + "text"):
        size, bold, _ = font_of(t, parents)
        x, y, content = float(t.get("x")), float(t.get("y")), t.text or ""
        width = ems(content) * size * (BOLD if bold else 1)
        texts.append({"text": content, "x": x, "y": y, "size": size,
                      "box": (x, y - ASCENT * size, x + width, y + DESCENT * size)})
    return texts


def path_points(d):
    """The pieces of a path as the map writes it: absolute M, L, H, V and Z."""
    pieces, at, start = [], None, None
    for command, numbers in re.findall(r"([MLHVZhvZ])([^MLHVZhvZ]*)", d):
        values = [float(v) for v in numbers.replace(",", " ").split()]
        if command == "M":
            at = start = (values[0], values[1])
        elif command == "L":
            pieces.append((at, (values[0], values[1])))
            at = (values[0], values[1])
        elif command == "H":
            pieces.append((at, (values[0], at[1])))
            at = (values[0], at[1])
        elif command == "V":
            pieces.append((at, (at[0], values[0])))
            at = (at[0], values[0])
        elif command == "Z":
            pieces.append((at, start))
            at = start
    return pieces


def clip(piece, box):
    """The part of a line piece inside a box (Liang and Barsky), or None."""
    (x1, y1), (x2, y2) = piece
    left, top, right, bottom = box
    t0, t1, dx, dy = 0.0, 1.0, x2 - x1, y2 - y1
    for p, q in ((-dx, x1 - left), (dx, right - x1), (-dy, y1 - top), (dy, bottom - y1)):
        if p == 0:
            if q < 0:
                return None
            continue
        t = q / p
        if p < 0:
            if t > t1:
                return None
            t0 = max(t0, t)
        else:
            if t < t0:
                return None
            t1 = min(t1, t)
    return ((x1 + t0 * dx, y1 + t0 * dy), (x1 + t1 * dx, y1 + t1 * dy))


def panel_frames(root):
    frames = {}
    for g in root.iter(SVG + "g"):
        if g.get("id") in ("vorher", "nachher"):
            rect = g.find(SVG + "rect")
            x, y = float(rect.get("x")), float(rect.get("y"))
            frames[g.get("id")] = (g, (x, y, x + float(rect.get("width")),
                                       y + float(rect.get("height"))))
    return frames


def box_lines(root):
    """The visible pieces of every box's and band's line, within its panel."""
    lines = []
    for name, (g, frame) in panel_frames(root).items():
        for path in g.iter(SVG + "path"):
            parent_band = any(path in list(b) for b in g.iter(SVG + "g")
                              if b.get("class") == "band")
            if path.get("class") in ("box", "moved") or parent_band:
                for piece in path_points(path.get("d")):
                    inside = clip(piece, frame)
                    if inside:
                        lines.append((name, inside))
    return lines


def overlaps(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


def check_labels(name, root, measured):
    texts = texts_of(root)
    if len(measured) != len(texts):
        fail(f"{name}: the browser measured {len(measured)} texts of {len(texts)}")
        return
    for t, (bx, _, bwidth, _, content) in zip(texts, measured):
        # The browser's width within the room the map reserved.
        if content != t["text"]:
            fail(f"{name}: text {content!r} measured for {t['text']!r}")
        if bx < t["box"][0] - 0.5 or bx + bwidth > t["box"][2] + 0.5:
            fail(f"{name}: {content!r} is {bwidth:.1f} wide from {bx:.1f} in the browser, "
                 f"more than the {t['box'][2] - t['box'][0]:.1f} reserved from {t['box'][0]:.1f}")
        t["measured"] = (bx, t["box"][1], bx + bwidth, t["box"][3])
    for kind in ("box", "measured"):
        for i, a in enumerate(texts):
            for b in texts[i + 1:]:
                if overlaps(a[kind], b[kind]):
                    fail(f"{name}: labels {a['text']!r} and {b['text']!r} overlap ({kind})")
    for panel, ((x1, y1), (x2, y2)) in box_lines(root):
        for t in texts:
            left, top, right, bottom = t["box"]
            if clip(((x1, y1), (x2, y2)), (left, top, right, bottom)):
                fail(f"{name}: a box's line in {panel} runs through {t['text']!r}")
                break


def measure(work, svg_path):
    """Every text's box as Chromium lays it out, in the order of the SVG."""
    with open(svg_path, encoding="utf-8") as f:
        svg = f.read()
    svg = svg[svg.index("<svg"):]
    page = os.path.join(work, "measure.html")
    with open(page, "w", encoding="utf-8") as f:
        f.write('<!DOCTYPE html><html><head><meta charset="utf-8"></head>'
                '<body style="margin:0">' + svg + '<pre id="measured"></pre><script>'
                'const rows = [];'
                'for (const t of document.querySelectorAll("svg text")) {'
                '  const b = t.getBBox(); rows.push([b.x, b.y, b.width, b.height, t.textContent]);'
                '}'
                'document.getElementById("measured").textContent = JSON.stringify(rows);'
                '</script></body></html>')
    result = chromium(work, "--dump-dom", "file://" + page)
    match = re.search(r'<pre id="measured">(.*?)</pre>', result.stdout.decode("utf-8"), re.S)
    if not match:
        fail(f"Chromium measured nothing: {result.stderr.decode()[-400:]}")
        return []
    text = match.group(1).replace("&amp;", "&").replace("&lt;", "<").replace("&gt;", ">")
    return json.loads(text)


def screenshot(work, svg_path, png_path):
    root = ET.parse(svg_path).getroot()
    height = int(float(root.get("height")) + 0.5)
    result = chromium(work, f"--window-size=1100,{height}", f"--screenshot={png_path}",
                      "file://" + svg_path)
    if not os.path.exists(png_path):
        fail(f"no screenshot of {svg_path}: {result.stderr.decode()[-400:]}")
        return None
    return read_png(png_path)


def colour_of(hex_colour):
    return tuple(int(hex_colour[i:i + 2], 16) for i in (1, 3, 5))


def count_colour(pixel, box, colour, tolerance=30):
    left, top, right, bottom = (int(v) for v in box)
    return sum(1 for x in range(left, right, 2) for y in range(top, bottom, 2)
               if all(abs(a - b) <= tolerance for a, b in zip(pixel(x, y), colour)))


def check_map(work, name, svg_path):
    """The checks every map passes; gives its root and screenshot."""
    root = ET.parse(svg_path).getroot()
    check_labels(name, root, measure(work, svg_path))
    pixel = screenshot(work, svg_path, os.path.join(work, name + ".png"))
    if os.environ.get("TAVRIN_MAP_SHOTS"):
        shutil.copy(os.path.join(work, name + ".png"), os.environ["TAVRIN_MAP_SHOTS"])
    return root, pixel


def texts(root):
    return [t.text or "" for t in root.iter(SVG + "text")]


def run(work, args):
    return subprocess.run([BATCH] + args, cwd=work, capture_output=True, timeout=300)


def main():
    if CHROMIUM is None:
        print("skipped: Chromium (Debian's chromium) is not installed")
        sys.exit(77)
    work = tempfile.mkdtemp(prefix="tavrin-map-browser-")
    try:
        cases(work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        sys.exit(f"{len(failures)} failures")
    print("all passed")


def cases(work):
    # The sample airfield, as the README moves it.
    shutil.copy(os.path.join(EXAMPLES, "EBERSMOR.SCA"), work)
    result = run(work, ["-q", "-r", "N48:37:02.4500  E011:13:48.1200", "-n", "3600", "-e",
                        "-1800", "-o", "north", "-m", "sample.svg", "EBERSMOR.SCA"])
    if result.returncode != 0:
        fail(f"sample: exit {result.returncode}: {result.stderr.decode()}")
        return
    root, pixel = check_map(work, "sample", os.path.join(work, "sample.svg"))
    shown = texts(root)
    if not any(t.startswith("graue Linien: Breite und Länge im Abstand von 1 Bogenminute")
               for t in shown):
        fail(f"sample: the grid's caption: {[t for t in shown if 'Linien' in t]}")
    if any("Rahmen (verschoben)" in t for t in shown):
        fail("sample: moved boxes in the legend of a run without them")
    # The RefPoint lies on the reference point: its red above the cross.
    if pixel and count_colour(pixel, (276, 316, 285, 325), colour_of("#d62728")) == 0:
        fail("sample: the RefPoint is hidden under the reference cross")
    # The overview: the globe's graticule, both places and the move.
    if "0°" not in shown or "vorher" not in shown or "nachher" not in shown:
        fail("sample: the overview names no graticule or places")
    moves = [g for g in root.iter(SVG + "g") if g.get("class") == "move"]
    if len(moves) != 2 or any(len(g.findall(SVG + "circle")) != 2 for g in moves):
        fail("sample: the overview does not show both places on the globe and in the region")

    # The airport of four files.
    files = airport(work)
    result = run(work, ["-q", "-r", REFERENCE, "-n", "3600", "-e", "-1800", "-o", "moved",
                        "-m", "airport.svg"] + files)
    if result.returncode != 0:
        fail(f"airport: exit {result.returncode}: {result.stderr.decode()}")
        return
    root, pixel = check_map(work, "airport", os.path.join(work, "airport.svg"))
    shown = texts(root)
    for name in files:
        if name not in shown:
            fail(f"airport: the legend does not list {name}")
    # Each file its own mark: the marks of a file's points all of one shape,
    # and no two files the same.
    shapes = {}
    for g in root.iter(SVG + "g"):
        title = g.find(SVG + "title")
        if not re.fullmatch(r"k[0-3]", g.get("class", "")) or title is None:
            continue
        file = title.text.split(":")[0]
        marks = []
        for m in g:
            if m.tag == SVG + "circle":
                marks.append(("circle", m.get("class")))
            elif m.tag == SVG + "path":
                corners = [float(v) for v in re.findall(r"-?[\d.]+", m.get("d"))]
                offsets = [v - corners[k % 2] for k, v in enumerate(corners)]
                size = max(abs(v) for v in offsets)
                # The shape whatever its size and the rounding of its place.
                marks.append((tuple(round(v / size * 4) / 4 + 0.0 for v in offsets),
                              m.get("class")))
        shapes.setdefault(file, set()).update(marks)
    if sorted(shapes) != sorted(files) or any(len(s) != 1 for s in shapes.values()) or \
            len({next(iter(s)) for s in shapes.values()}) != len(files):
        fail(f"airport: the files' marks: {shapes}")
    if any("Rahmen (verschoben)" in t for t in shown):
        fail("airport: moved boxes in a run without them")

    # The same airport with its boxes and bands moved along.
    subprocess.run([MAP_SAMPLE, os.path.join(work, "whole.svg"), REFERENCE, "3600", "-1800"] +
                   files, cwd=work, check=True)
    root, pixel = check_map(work, "whole", os.path.join(work, "whole.svg"))
    shown = texts(root)
    for want in ("Header-Rahmen (verschoben)", "LatRange-Band (verschoben)"):
        if want not in shown:
            fail(f"whole: the legend lacks {want!r}")
    if "Header-Rahmen (bleibt)" in shown:
        fail("whole: a box that stays in the legend, where all moved")
    frames = panel_frames(root)
    for name, (g, frame) in frames.items():
        boxes = [p for p in g.iter(SVG + "path") if p.get("class") == "moved"]
        bands = [b for b in g.iter(SVG + "g") if b.get("class") == "band"]
        if len(boxes) != 4 or len(bands) != 3:
            fail(f"whole: {name} shows {len(boxes)} moved boxes and {len(bands)} bands, not 4 and 3")
        if pixel and count_colour(pixel, frame, colour_of("#2a6f2a")) < 200:
            fail(f"whole: the moved boxes are not to be seen in {name}")
    # After the move the boxes lie about the shifted reference point as
    # before about the old one: the same outline, a degree further north.
    if frames:
        titles = [t.text for t in root.iter(SVG + "title") if t.text.startswith("Header ")]
        if not any("NAVAIDS.SCA:2 verschoben: N49.0667° N49.4000°" in t for t in titles):
            fail(f"whole: the VOR's moved Header box: {titles}")

    # The program's own whole-scenery move, where it has one: the same boxes.
    if b"--all" in run(work, ["--help"]).stdout:
        result = run(work, ["-q", "-a", "-r", REFERENCE, "-n", "3600", "-e", "-1800", "-o",
                            "all", "-m", "all.svg"] + files)
        root, pixel = check_map(work, "all", os.path.join(work, "all.svg"))
        for name, (g, frame) in panel_frames(root).items():
            boxes = [p for p in g.iter(SVG + "path") if p.get("class") == "moved"]
            if len(boxes) != 4:
                fail(f"all: {name} shows {len(boxes)} moved boxes, not 4")
            if pixel and count_colour(pixel, frame, colour_of("#2a6f2a")) < 200:
                fail(f"all: the moved boxes are not to be seen in {name}")

    # A Header box that reaches almost to the panels' left edge, where the
    # latitudes are labelled, and whose line runs along a grid line.
    write_lines(os.path.join(work, "WIDE.SCA"), [
        "Header( 1 N48:17:00 N48:12:00 E011:45:00 E011:21:00 )",
        "Area( 5 N48:14:30.0000 E011:34:00.0000 22 )"])
    result = run(work, ["-q", "-r", REFERENCE, "-n", "3600", "-e", "0", "-o", "wide", "-m",
                        "wide.svg", "WIDE.SCA"])
    root, _ = check_map(work, "wide", os.path.join(work, "wide.svg"))
    if len(box_lines(root)) < 8:
        fail("wide: the box is not drawn in the panels")

    # A scenery that spans half the globe: labels at whole degrees, never on
    # top of each other, and the caption says degrees.
    write_lines(os.path.join(work, "FAR.SCA"), [
        "Area( 5 S33:56:00.0000 E151:10:00.0000 22 )",
        "Area( 5 N64:08:00.0000 W021:56:00.0000 22 )"])
    result = run(work, ["-q", "-r", REFERENCE, "-n", "0", "-e", "0", "-o", "far", "-m", "far.svg",
                        "AIRFIELD.SCA", "FAR.SCA"])
    root, _ = check_map(work, "far", os.path.join(work, "far.svg"))
    caption = [t for t in texts(root) if t.startswith("graue Linien")]
    if not caption or "Grad" not in caption[0] or "Bogenminute" in caption[0]:
        fail(f"far: the grid's caption {caption} does not name its step in degrees")

    # A run whose files all failed: no panels, the reason instead.
    result = run(work, ["-q", "-n", "3600", "-e", "0", "-o", "none", "-m", "none.svg",
                        "GONE.SCA", "ALSO_GONE.SCA"])
    if result.returncode != 1:
        fail(f"none: exit {result.returncode}")
    root, _ = check_map(work, "none", os.path.join(work, "none.svg"))
    shown = texts(root)
    if panel_frames(root):
        fail("none: empty panels drawn")
    if not any(t.startswith("Keine Datei wurde geschrieben") for t in shown):
        fail("none: the map does not say why it shows no panels")
    if any("Pixel" in t or " km" == t[-3:] for t in shown):
        fail("none: a scale without anything to measure")
    if "GONE.SCA: Datei nicht gefunden" not in shown:
        fail("none: the files not written are not named")


if __name__ == "__main__":
    main()
