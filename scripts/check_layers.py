#!/usr/bin/env python3
"""Checks that includes between the source folders only run downward.

Each folder may include itself and the folders listed after it in LAYERS
(front ends first, the smallest common pieces last). Run from anywhere; prints
every include that goes up and exits 1 if there is one."""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
# Top to bottom. Folders on one line are siblings and may not include each other.
LAYERS = [
    ["app"],
    ["ops"],
    ["archiver"],
    ["form"],
    ["platform"],
    ["lha/dll", "lha/cli", "lha/sfx"],
    ["lha/commands"],
    ["lha/archive"],
    ["lha/decode", "lha/encode"],
    ["lha/format"],
    ["lha/sys"],
    ["lha/common"],
]
RANK = {folder: i for i, line in enumerate(LAYERS) for folder in line}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def folder_of(path):
    parts = pathlib.PurePosixPath(path).parts
    for n in (2, 1):
        key = "/".join(parts[:n])
        if key in RANK:
            return key
    return None


def main():
    bad = []
    for src in sorted(ROOT.rglob("*")):
        if src.suffix not in (".h", ".cpp", ".rc") or "build" in src.parts:
            continue
        rel = src.relative_to(ROOT).as_posix()
        home = folder_of(rel)  # platform/win32, app/win32: part of their folder
        if home is None:
            continue
        for target in INCLUDE.findall(src.read_text(errors="replace")):
            there = folder_of(target)
            if there is None or there == home:
                continue
            if RANK[there] <= RANK[home]:
                bad.append(f"{rel}: includes {target} ({there} is not below {home})")
    print("\n".join(bad) if bad else "includes run downward")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
