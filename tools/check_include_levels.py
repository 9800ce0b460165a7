#!/usr/bin/env python3
"""Fails when a file under source/ includes a file of a higher level.

The levels are listed, lowest first, in source/Levels.txt. A file may include
files of its own level and of the levels listed before it; anything higher is
reached through an interface of the lower level that the higher one implements.
"""
import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')
# Where the build looks for "..." includes besides the including file's folder.
SEARCH_DIRS = ["", "core", "engine", "platform"]


def read_levels(table):
    """Returns [(pattern, level index, level name)] from the table file."""
    rules = []
    names = []
    for number, line in enumerate(table.read_text().splitlines(), 1):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        if ":" not in line:
            sys.exit(f"{table}:{number}: expected 'level: paths...'")
        name, patterns = line.split(":", 1)
        name = name.strip()
        if name not in names:
            names.append(name)
        for pattern in patterns.split():
            rules.append((pattern, names.index(name), name))
    return rules


def level_of(path, rules):
    """The level of the longest pattern that matches the path (relative to source/)."""
    best = None
    for pattern, index, name in rules:
        if pattern.endswith("/"):
            matches = path.startswith(pattern)
        else:
            matches = Path(path).with_suffix("").as_posix() == pattern
        if matches and (best is None or len(pattern) > len(best[0])):
            best = (pattern, index, name)
    return best


def resolve(source, including, name):
    for base in [including.parent] + [source / d for d in SEARCH_DIRS]:
        candidate = (base / name).resolve()
        if candidate.is_file() and source.resolve() in candidate.parents:
            return candidate
    return None


def main():
    root = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent)
    source = root / "source"
    rules = read_levels(source / "Levels.txt")
    faults = []
    for file in sorted(source.rglob("*")):
        if file.suffix not in (".h", ".hpp", ".cpp", ".c"):
            continue
        relative = file.relative_to(source).as_posix()
        own = level_of(relative, rules)
        if own is None:
            faults.append(f"source/{relative}: no level in source/Levels.txt")
            continue
        for number, line in enumerate(file.read_text(errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = resolve(source, file, match.group(1))
            if target is None:
                continue  # JUCE, the standard library, generated binary data
            theirs = level_of(target.relative_to(source.resolve()).as_posix(), rules)
            if theirs is not None and theirs[1] > own[1]:
                faults.append(f"source/{relative}:{number}: {own[2]} includes {theirs[2]} "
                              f"({match.group(1)})")
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) run upward; see source/Levels.txt")
        return 1
    print("includes under source/ run one way")
    return 0


if __name__ == "__main__":
    sys.exit(main())
