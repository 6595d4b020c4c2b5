#!/usr/bin/env python3
"""Holds the source tree against docs/arrows.txt, the table of which folder
may use which.

Usage: arrows_test.py SOURCE_ROOT [GRAPH.dot]

Two checks, each naming every crossing it finds:
- includes: an `#include "X/..."` in a file of folder F that names a file of
  folder G is allowed when G is F, G is reached from F along the arrows, or
  the file is a test beside a library's sources (NAME_test.cc) and G is
  testing/;
- links: with GRAPH.dot (`cmake --graphviz` of the project), every target
  that the table names may link only targets of folders it reaches and the
  outside libraries its folder lists with "+".
Also every folder that holds C++ sources must be in the table, and every
target of the table must exist in the graph.
Exit status 0 when all holds, 1 with the crossings on standard error, 2 when
the table itself does not read.
"""

import os
import re
import sys

SOURCE_ENDINGS = (".cc", ".h")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
EDGE = re.compile(r'->\s*"node\d+"[^/\n]*//\s*(\S+)\s*->\s*(\S+)\s*$', re.M)


class Table:
    def __init__(self):
        self.arrows = {}    # folder -> set of folders it names ("*" for any)
        self.targets = {}   # target -> folder
        self.outside = {}   # folder -> outside libraries it may link

    def reach(self, folder):
        """The folders folder may use, itself included."""
        seen, todo = {folder}, [folder]
        while todo:
            for g in self.arrows.get(todo.pop(), ()):
                if g not in seen:
                    seen.add(g)
                    todo.append(g)
        return seen

    def folder_of(self, path):
        """The deepest folder of the table that holds path, or None."""
        best = None
        for folder in self.arrows:
            if path.startswith(folder + "/") and (best is None or len(folder) > len(best)):
                best = folder
        return best


def read_table(path):
    table = Table()
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            words = line.split()
            if len(words) < 3:
                raise ValueError(f"{path}:{number}: want FOLDER TARGETS ARROWS")
            folder, targets, arrows = words[0], words[1], words[2:]
            table.arrows[folder] = {a for a in arrows if a not in ("-",) and not a.startswith("+")}
            table.outside[folder] = {a[1:] for a in arrows if a.startswith("+")}
            if targets != "-":
                for t in targets.split(","):
                    table.targets[t] = folder
    for folder, names in table.arrows.items():
        for g in names - {"*"}:
            if g not in table.arrows:
                raise ValueError(f"{path}: {folder} names {g}, which is not a folder of the table")
    return table


def source_files(root):
    for top, dirs, files in os.walk(root):
        rel_top = os.path.relpath(top, root)
        dirs[:] = [d for d in dirs if not d.startswith(".") and d not in ("node_modules",)
                   and not (rel_top == "." and d.startswith("build"))]
        for name in files:
            if name.endswith(SOURCE_ENDINGS):
                yield os.path.normpath(os.path.join(rel_top, name)).replace(os.sep, "/")


def check_includes(root, table):
    faults = []
    files = set(source_files(root))
    for path in sorted(files):
        folder = table.folder_of(path)
        if folder is None:
            faults.append(f"{path}: its folder is not in the table")
            continue
        reach = table.reach(folder)
        if "*" in reach:
            continue
        if path.endswith("_test.cc"):
            reach = reach | {"testing"}
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for name in INCLUDE.findall(text):
            if name not in files:
                continue  # a header beside the file, or one from outside
            used = table.folder_of(name)
            if used not in reach:
                faults.append(f"{path}: #include \"{name}\": {folder} may not use {used}")
    return faults


def check_links(graph_path, table):
    with open(graph_path, encoding="utf-8") as f:
        text = f.read()
    faults = []
    names = set(re.findall(r'label = "([^"]+)"', text))
    for target in sorted(table.targets):
        if target not in names:
            faults.append(f"{graph_path}: no target {target}, which the table names")
    for user, used in EDGE.findall(text):
        folder = table.targets.get(user)
        if folder is None or user == used:
            continue
        reach = table.reach(folder)
        outside = set().union(*(table.outside.get(g, set()) for g in reach))
        used_folder = table.targets.get(used)
        if used_folder in reach or (used_folder is None and used in outside):
            continue
        where = f"folder {used_folder}" if used_folder else "outside the table"
        faults.append(f"target {user} ({folder}) links {used} ({where})")
    return faults


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    root = argv[1]
    try:
        table = read_table(os.path.join(root, "docs", "arrows.txt"))
    except (OSError, ValueError) as e:
        print(f"arrows_test: {e}", file=sys.stderr)
        return 2
    faults = check_includes(root, table)
    if len(argv) == 3:
        faults += check_links(argv[2], table)
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"arrows_test: {len(faults)} crossings of docs/arrows.txt", file=sys.stderr)
        return 1
    print("arrows_test: every include and link follows docs/arrows.txt")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
