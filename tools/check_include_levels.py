#!/usr/bin/env python3
"""Fails when a file under source/ includes a file of a higher level, or names
one of ours other than by its path from source/.

The levels are listed, lowest first, in source/Levels.txt, one folder each; a
file takes the level of the longest folder that holds it. A file may include
files of its own level and of the levels listed before it; anything higher is
reached through an interface of the lower level that the higher one implements.
Every include of our own is written with its folder from source/ (the one
include root), so that the level it reaches shows where it is written.
"""
import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')


def read_levels(table):
    """Returns [(folder, level index, level name)] from the table file."""
    rules = []
    names = []
    for number, line in enumerate(table.read_text().splitlines(), 1):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        if ":" not in line:
            sys.exit(f"{table}:{number}: expected 'level: folders...'")
        name, folders = line.split(":", 1)
        name = name.strip()
        if name not in names:
            names.append(name)
        for folder in folders.split():
            if not folder.endswith("/"):
                sys.exit(f"{table}:{number}: '{folder}' is no folder (a folder ends in /)")
            rules.append((folder, names.index(name), name))
    return rules


def level_of(path, rules):
    """The level of the longest folder that holds the path (relative to source/)."""
    best = None
    for folder, index, name in rules:
        if path.startswith(folder) and (best is None or len(folder) > len(best[0])):
            best = (folder, index, name)
    return best


def main():
    root = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent).resolve()
    source = root / "source"
    rules = read_levels(source / "Levels.txt")
    faults = []
    for file in sorted(source.rglob("*")):
        if file.suffix not in (".h", ".hpp", ".cpp", ".c"):
            continue
        relative = file.relative_to(source).as_posix()
        own = level_of(relative, rules)
        if own is None:
            faults.append(f"source/{relative}: in no folder of source/Levels.txt")
            continue
        for number, line in enumerate(file.read_text(errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            name = match.group(1)
            target = (source / name).resolve()
            if not (target.is_file() and source in target.parents):
                if (file.parent / name).is_file():
                    faults.append(f"source/{relative}:{number}: ({name}) is written without its folder")
                continue  # JUCE, the standard library, generated binary data
            theirs = level_of(target.relative_to(source).as_posix(), rules)
            if theirs is not None and theirs[1] > own[1]:
                faults.append(f"source/{relative}:{number}: {own[2]} includes {theirs[2]} ({name})")
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) run upward or hide their folder; see source/Levels.txt")
        return 1
    print("includes under source/ run one way")
    return 0


if __name__ == "__main__":
    sys.exit(main())
