#!/usr/bin/env python3
"""The German manual pages (man/de/) kept in step with the English ones
(man/): for every page the same header (name, section, date, version), the
same sections and subsections in the same order (by their German names
below), the same options in the same order in the options section, and the
same option words anywhere in the page.

Usage: manual_pages_test.py SOURCE_DIR
"""
import os
import re
import sys

# The German name of every section and subsection the English pages have.
GERMAN = {
    "NAME": "BEZEICHNUNG",
    "SYNOPSIS": "ÜBERSICHT",
    "DESCRIPTION": "BESCHREIBUNG",
    "OPTIONS": "OPTIONEN",
    "HOW COORDINATES ARE REWRITTEN": "WIE KOORDINATEN UMGESCHRIEBEN WERDEN",
    "FILES": "DATEIEN",
    "CODE PAGE": "CODEPAGE",
    "SCRIPTED USE": "SKRIPTE",
    "EXIT STATUS": "EXIT-STATUS",
    "DIAGNOSTICS": "DIAGNOSE",
    "EXAMPLES": "BEISPIELE",
    "SEE ALSO": "SIEHE AUCH",
    "OUTPUT FILES": "AUSGABEDATEIEN",
    "REPORTS": "MELDUNGEN",
    "THE MAP": "DIE KARTE",
    "The dialogue": "Der Dialog",
    "Editing an answer": "Eine Antwort bearbeiten",
    "Which lines": "Welche Zeilen",
    "Which coordinates": "Welche Koordinaten",
    "How a point moves": "Wie sich ein Punkt bewegt",
    "The written form": "Die geschriebene Form",
    "Faulty lines": "Fehlerhafte Zeilen",
    "Lines and bytes": "Zeilen und Bytes",
    "Messages of the dialogue": "Meldungen des Dialogs",
    "Run-time errors": "Laufzeitfehler",
}

# The groff escapes of the German letters, and of a minus.
ESCAPES = {r"\[:a]": "ä", r"\[:o]": "ö", r"\[:u]": "ü", r"\[:A]": "Ä", r"\[:O]": "Ö",
           r"\[:U]": "Ü", r"\[ss]": "ß", r"\-": "-"}

# An option word: -x or --long, not inside a word (UTF\-8, tavrin\-batch, \-nummer).
OPTION = re.compile(r"(?<![\w\\-])\\-(?:\\-[a-z][a-z-]*|[a-zA-Z](?![\w]))")

failures = []


def fail(text):
    print("FAIL:", text, file=sys.stderr)
    failures.append(text)


def plain(text):
    for escape, letter in ESCAPES.items():
        text = text.replace(escape, letter)
    return text.strip().strip('"')


def read(path):
    """The header fields, the outline [(section, [subsections])], the
    options of the options section in order, and every option word."""
    lines = open(path, encoding="ascii").read().splitlines()
    header = None
    outline = []
    tagged = []
    words = set()
    for number, line in enumerate(lines):
        if line.startswith(".TH "):
            header = re.findall(r'"[^"]*"|\S+', line[4:])
        elif line.startswith(".SH "):
            outline.append((plain(line[4:]), []))
        elif line.startswith(".SS "):
            outline[-1][1].append(plain(line[4:]))
        elif line == ".TP" and outline and outline[-1][0] in ("OPTIONS", "OPTIONEN"):
            tagged.append(OPTION.findall(lines[number + 1]))
        if not line.startswith('.\\"'):
            words.update(OPTION.findall(line))
    return header, outline, tagged, words


def main():
    source = sys.argv[1]
    pages = sorted(p for p in os.listdir(os.path.join(source, "man")) if p.endswith(".1"))
    if not pages:
        fail("no English manual pages")
    for page in pages:
        english_path = os.path.join(source, "man", page)
        german_path = os.path.join(source, "man", "de", page)
        if not os.path.exists(german_path):
            fail(f"{page}: no German page man/de/{page}")
            continue
        e_header, e_outline, e_tagged, e_words = read(english_path)
        g_header, g_outline, g_tagged, g_words = read(german_path)
        # Name, section, date and version; the last field is the title of the manual.
        if e_header is None or g_header is None or e_header[:4] != g_header[:4]:
            fail(f"{page}: the headers differ: {e_header} / {g_header}")
        wanted = []
        for section, subsections in e_outline:
            if section not in GERMAN or any(s not in GERMAN for s in subsections):
                fail(f"{page}: no German name for '{section}' or one of {subsections}")
                continue
            wanted.append((GERMAN[section], [GERMAN[s] for s in subsections]))
        if wanted != g_outline:
            fail(f"{page}: the sections differ:\n  English {wanted}\n  German  {g_outline}")
        if e_tagged != g_tagged:
            fail(f"{page}: the options differ:\n  English {e_tagged}\n  German  {g_tagged}")
        if e_words != g_words:
            fail(f"{page}: option words only in English {sorted(e_words - g_words)}, "
                 f"only in German {sorted(g_words - e_words)}")
    if failures:
        sys.exit(f"manual pages: {len(failures)} failures")
    print(f"manual pages: {len(pages)} pages in step")


if __name__ == "__main__":
    main()
