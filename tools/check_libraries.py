#!/usr/bin/env python3
"""Fails when a library of the program leaves a symbol of the program
undefined that no library beneath it defines, unless it is one of the seam
functions the rewriting chain leaves to the program that links it.

Usage: tools/check_libraries.py BUILD_DIR
"""
import os
import subprocess
import sys

# Each library with the libraries beneath it that it may rely on.
BENEATH = {
    "tavrin_base": [],
    "tavrin_disk": [],
    "tavrin_signals": [],
    "tavrin_arguments": ["tavrin_base"],
    "tavrin_files": ["tavrin_disk", "tavrin_signals", "tavrin_base"],
    "tavrin_terminal": ["tavrin_base"],
    "tavrin_console": ["tavrin_terminal", "tavrin_files", "tavrin_disk", "tavrin_signals",
                       "tavrin_base"],
    "tavrin_program_end": ["tavrin_console", "tavrin_terminal", "tavrin_files", "tavrin_disk",
                           "tavrin_signals", "tavrin_base"],
    "tavrin_rewrite": ["tavrin_files", "tavrin_disk", "tavrin_signals", "tavrin_base"],
    "tavrin_dialogue": ["tavrin_rewrite", "tavrin_program_end", "tavrin_console",
                        "tavrin_terminal", "tavrin_files", "tavrin_disk", "tavrin_signals",
                        "tavrin_base"],
    # The ends of the program, for the row its progress bar leaves open.
    "tavrin_batch": ["tavrin_rewrite", "tavrin_program_end", "tavrin_console", "tavrin_terminal",
                     "tavrin_files", "tavrin_disk", "tavrin_signals", "tavrin_arguments",
                     "tavrin_base"],
}
SEAM = {"tavrin::showMissingPair(tavrin::RewriteChain const&)",
        "tavrin::confirmReferenceRead(tavrin::RewriteChain const&)",
        "tavrin::showStatementDone(tavrin::RewriteChain const&)",
        "tavrin::takeLineFindings(tavrin::ChainSeamState&, tavrin::LineFindings const&)"}
SEAM_USERS = {"tavrin_rewrite", "tavrin_dialogue", "tavrin_batch"}


def symbols(archive, undefined):
    flags = ["--undefined-only"] if undefined else ["--defined-only"]
    out = subprocess.run(["nm", "-C", "--format=just-symbols"] + flags + [archive], check=True,
                         capture_output=True, text=True).stdout
    return {line.strip() for line in out.splitlines() if line.startswith("tavrin::")}


def archive(build, library):
    path = os.path.join(build, f"lib{library}.a")
    if not os.path.exists(path):
        raise SystemExit(f"{path} is missing: build the program first")
    return path


def main():
    build = sys.argv[1]
    defined = {lib: symbols(archive(build, lib), False) for lib in BENEATH}
    faults = []
    for lib, beneath in BENEATH.items():
        available = set(defined[lib])
        for other in beneath:
            available |= defined[other]
        if lib in SEAM_USERS:
            available |= SEAM
        for name in sorted(symbols(archive(build, lib), True) - available):
            faults.append(f"{lib}: leaves {name} undefined")
    for fault in faults:
        print(fault)
    if faults:
        sys.exit(1)
    print(f"libraries: {len(BENEATH)}, each needs only the layers beneath it and the chain's seam")


if __name__ == "__main__":
    main()
