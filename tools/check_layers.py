#!/usr/bin/env python3
"""Fails when an #include of the program's sources points up a layer or
closes a cycle.

The layers, from the top: the programs (dialogue/ and every other program
folder; none includes another), rewrite/, runtime/. Inside runtime/ the files
have layers of their own: program ends, console, terminal and answer editor,
files and disk, texts and number texts, errors and the code page. An include
may point to its own layer or below, never up; and the includes, followed
file by file, may never lead back to where they started.

Usage: tools/check_layers.py [ROOT]   (ROOT: the checkout, by default the
folder above this script's)
"""
import os
import re
import sys

PROGRAM_FOLDERS = {"dialogue", "batch"}
FOLDER_RANK = {"runtime": 0, "rewrite": 1}  # program folders: 2
RUNTIME_RANK = {
    "errors": 0, "cp850": 0,
    "text": 1, "number_text": 1, "byte_search": 1, "command_line": 1,
    "disk": 2, "disk_posix": 2, "disk_failures": 2, "signals": 2, "files": 2, "console_device": 2, "arguments": 2,
    "terminal": 3, "terminal_screen": 3, "answer_editor": 3,
    "console": 4,
    "program_end": 5,
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def rank_of(path):
    """The (folder rank, rank inside the folder) of a source path such as
    runtime/files.h; None for what is no part of the program."""
    parts = path.split("/")
    if len(parts) != 2:
        return None
    folder, name = parts
    # Another system's file beside a platform file (disk_windows.cpp) lies
    # in that file's layer.
    stem = os.path.splitext(name)[0].removesuffix("_windows")
    if folder in PROGRAM_FOLDERS:
        return (2, 0)
    if folder == "rewrite":
        return (1, 0)
    if folder == "runtime":
        if stem not in RUNTIME_RANK:
            raise SystemExit(f"runtime/{name}: no layer known for it; add it to RUNTIME_RANK")
        return (0, RUNTIME_RANK[stem])
    return None


def sources(root):
    for folder in sorted(PROGRAM_FOLDERS | set(FOLDER_RANK)):
        directory = os.path.join(root, folder)
        if not os.path.isdir(directory):
            continue
        for name in sorted(os.listdir(directory)):
            if name.endswith((".h", ".cpp")):
                yield f"{folder}/{name}"


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(
        os.path.abspath(__file__)))
    faults = []
    graph = {}
    for source in sources(root):
        own = rank_of(source)
        graph[source] = []
        with open(os.path.join(root, source), encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = match.group(1)
                theirs = rank_of(target)
                if theirs is None:
                    faults.append(f"{source}:{number}: includes {target}, which is no part of "
                                  f"the program")
                    continue
                graph[source].append(target)
                same_program = target.split("/")[0] == source.split("/")[0]
                if own[0] == 2 and theirs[0] == 2 and not same_program:
                    faults.append(f"{source}:{number}: includes {target} of another program")
                elif theirs > own:
                    faults.append(f"{source}:{number}: includes {target}, a layer above it")

    # Cycles: a depth-first walk that meets a file still on its path.
    state = {}

    def walk(node, path):
        state[node] = "open"
        for target in graph.get(node, []):
            if state.get(target) == "open":
                cycle = path[path.index(target):] + [target]
                faults.append("include cycle: " + " -> ".join(cycle))
            elif target not in state:
                walk(target, path + [target])
        state[node] = "done"

    for node in graph:
        if node not in state:
            walk(node, [node])

    for fault in faults:
        print(fault)
    if faults:
        sys.exit(1)
    print(f"layers: {len(graph)} files, every include points down")


if __name__ == "__main__":
    main()
