#!/usr/bin/env python3
"""Checks that each floor library of quarn/ links by itself: every symbol a floor uses is defined in
its own floor or a lower one, never in a floor above it.

  tools/checks/floor_links.py BUILD_DIR

Reads quarn/Floors.txt for the floors' libraries (lowest first) and lists their symbols with nm.
For each floor it prints the symbols it takes from a higher floor, with the object that asks for
them and the floor that defines them, then "N of M floors link alone" (a floor links alone when neither it
nor a floor below it takes a symbol from above it); exits 1 when one does not.
Symbols no floor defines (the framework, the image library, the system) are not the floors' to
check.
"""
import os
import subprocess
import sys
from collections import defaultdict

ROOT = os.path.dirname(os.path.abspath(__file__)).rsplit("/tools/", 1)[0]


def floors():
    out = []
    with open(os.path.join(ROOT, "quarn", "Floors.txt")) as f:
        for line in f:
            fields = line.split()
            if fields and fields[0].isdigit():
                out.append(fields[1])
    return out


def symbols(archive):
    """(defined names, {object: undefined names}) of one static library."""
    text = subprocess.run(["nm", "-A", "-C", archive], capture_output=True, text=True, check=True).stdout
    defined, undefined = set(), defaultdict(set)
    for line in text.splitlines():
        # archive:member: address kind name, or archive:member: kind name for an undefined one
        prefix, sep, rest = line.partition(".o:")
        if not sep:
            continue
        member = prefix.rsplit(":", 1)[-1] + ".o"
        rest = rest.strip()
        if rest.startswith("U "):
            undefined[member].add(rest[2:])
            continue
        parts = rest.split(" ", 2)
        if len(parts) == 3 and parts[1] in "TDBRVWu":
            defined.add(parts[2])
    return defined, undefined


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    build = sys.argv[1]
    libs = floors()
    tables = []
    for lib in libs:
        path = os.path.join(build, "quarn", f"lib{lib}.a")
        if not os.path.exists(path):
            sys.exit(f"no {path}: build the floors first")
        tables.append(symbols(path))
    # The floors each floor takes symbols from, above itself.
    above = []
    for k, lib in enumerate(libs):
        upward, reached = [], set()
        for obj, names in sorted(tables[k][1].items()):
            for name in sorted(names - tables[k][0]):
                for j in range(k + 1, len(libs)):
                    if name in tables[j][0]:
                        upward.append(f"  {obj} needs {name} from {libs[j]}")
                        reached.add(j)
                        break
        above.append(reached)
        if upward:
            print(f"{lib} (floor {k + 1}) takes {len(upward)} symbols from floors above it:")
            print("\n".join(upward))
    # A floor links alone when neither it nor a floor below it takes anything from above it.
    alone = sum(1 for k in range(len(libs)) if not any(j > k for i in range(k + 1) for j in above[i]))
    print(f"{alone} of {len(libs)} floors link alone")
    sys.exit(0 if alone == len(libs) else 1)


if __name__ == "__main__":
    main()
