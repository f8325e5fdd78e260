#!/usr/bin/env python3
"""Lists the include circles among the top folders of quarn/: groups of folders that reach each
other through `#include "quarn/..."` lines (strongly connected components of the folder graph).

  tools/checks/include_circles.py [--folders]

Reads every .h and .cpp under quarn/ outside the tests folders; a file's top folder is the first
folder of its path under quarn/ ("scene/3dObject.cpp" -> "scene"). Prints each circle with one
include of each step, then "N of M top folders are in include circles"; exits 1 when N > 0.
With --folders the graph is drawn between whole folders (a sub-folder on its own) instead.
"""
import os
import re
import sys
from collections import defaultdict

ROOT = os.path.dirname(os.path.abspath(__file__)).rsplit("/tools/", 1)[0]
QUARN = os.path.join(ROOT, "quarn")
INCLUDE = re.compile(r'^\s*#\s*include\s+"quarn/([^"]+)"')


def folder_of(relative, whole):
    parts = relative.split("/")[:-1]
    if not parts:
        return None
    return "/".join(parts) if whole else parts[0]


def graph(whole):
    edges = defaultdict(dict)  # folder -> {target folder: "file:line"}
    folders = set()
    for dirpath, dirnames, filenames in os.walk(QUARN):
        dirnames[:] = sorted(d for d in dirnames if d != "tests")
        for name in sorted(filenames):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(dirpath, name)
            relative = os.path.relpath(path, QUARN)
            source = folder_of(relative, whole)
            if source is None:
                continue
            folders.add(source)
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = folder_of(m.group(1), whole)
                    if target and target != source:
                        edges[source].setdefault(target, f"quarn/{relative}:{number}")
    return folders, edges


def circles(folders, edges):
    """Tarjan's strongly connected components with more than one folder."""
    index, low, stack, on, found = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on.add(v)
        for w in sorted(edges.get(v, {})):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1:
                found.append(sorted(group))

    sys.setrecursionlimit(10000)
    for v in sorted(folders):
        if v not in index:
            visit(v)
    return found


def main():
    whole = "--folders" in sys.argv[1:]
    folders, edges = graph(whole)
    found = circles(folders, edges)
    for group in found:
        print("circle: " + " ".join(group))
        members = set(group)
        for source in group:
            for target, where in sorted(edges[source].items()):
                if target in members:
                    print(f"  {source} -> {target}  ({where})")
    inside = sum(len(g) for g in found)
    kind = "folders" if whole else "top folders"
    print(f"{inside} of {len(folders)} {kind} are in include circles")
    return 1 if inside else 0


if __name__ == "__main__":
    sys.exit(main())
