#!/usr/bin/env python3
"""Checks that each floor library of quarn/ links by itself: every symbol a floor uses is defined in
its own floor or a lower one, never in a floor above it.

  tools/checks/floor_links.py BUILD_DIR

Reads quarn/Floors.txt for the floors' libraries (lowest first) and lists their symbols with nm.
For each floor it prints the symbols it takes from a higher floor, with the object that asks for
them, the sources of that object that name the symbol (a unity batch's sources are read from its
batch file) and the floor that defines them, then "N of M floors link alone" (a floor links alone
when neither it nor a floor below it takes a symbol from above it); exits 1 when one does not.
This is the check that linking each floor as a shared library with -Wl,--no-undefined against
the floors below it would make, read from the static libraries the build already has.
Symbols no floor defines (the framework, the image library, the system) are not the floors' to
check. KNOWN lists the upward symbols still to be cut; they are printed but do not fail the
check, and a known symbol that no longer occurs fails it until it leaves the table (the table
only shrinks).
"""
import glob
import os
import re
import subprocess
import sys
from collections import defaultdict

ROOT = os.path.dirname(os.path.abspath(__file__)).rsplit("/tools/", 1)[0]

# (library, symbol) pairs still to be cut; none are left.
KNOWN = set()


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


def sources_of(build, lib, obj):
    """The source files of one object of a floor library, paths from the checkout."""
    folder = os.path.join(build, "quarn", "CMakeFiles", f"{lib}.dir")
    if obj.startswith("unity_"):
        batch = os.path.join(folder, "Unity", obj[: -len(".o")])
        try:
            with open(batch) as f:
                return re.findall(r'#include "([^"]+)"', f.read())
        except OSError:
            return []
    name = obj[: -len(".o")]
    return [p for p in glob.glob(os.path.join(ROOT, "quarn", "**", name), recursive=True)]


def naming_sources(sources, symbol):
    """The sources that name the symbol's own identifier (its class for typeinfo and vtables)."""
    name = re.sub(r"^(typeinfo name for|typeinfo for|vtable for|VTT for|guard variable for) ", "", symbol)
    depth, cut = 0, len(name)
    for i, c in enumerate(name):
        if c == "<":
            depth += 1
        elif c == ">":
            depth -= 1
        elif c == "(" and depth == 0:
            cut = i
            break
    ident = re.sub(r"<.*>", "", name[:cut]).split("::")[-1].lstrip("~")
    pattern = re.compile(r"\b" + re.escape(ident) + r"\b")
    found = []
    for path in sources:
        try:
            with open(path, errors="replace") as f:
                if pattern.search(f.read()):
                    found.append(os.path.relpath(path, ROOT))
        except OSError:
            pass
    return found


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
    above, known_seen, failed = [], set(), False
    for k, lib in enumerate(libs):
        upward, reached = [], set()
        for obj, names in sorted(tables[k][1].items()):
            for name in sorted(names - tables[k][0]):
                for j in range(k + 1, len(libs)):
                    if name in tables[j][0]:
                        where = naming_sources(sources_of(build, lib, obj), name)
                        named = f" ({', '.join(where)})" if where else ""
                        known = (lib, name) in KNOWN
                        if known:
                            known_seen.add((lib, name))
                        upward.append(f"  {obj}{named} needs {name} from {libs[j]}{' (known)' if known else ''}")
                        reached.add(j)
                        failed = failed or not known
                        break
        above.append(reached)
        if upward:
            print(f"{lib} (floor {k + 1}) takes {len(upward)} symbols from floors above it:")
            print("\n".join(upward))
    for lib, name in sorted(KNOWN - known_seen):
        print(f"{lib} no longer takes {name} from above: remove it from KNOWN")
        failed = True
    # A floor links alone when neither it nor a floor below it takes anything from above it.
    alone = sum(1 for k in range(len(libs)) if not any(j > k for i in range(k + 1) for j in above[i]))
    print(f"{alone} of {len(libs)} floors link alone" + (f" ({len(known_seen)} known symbols to go)" if known_seen else ""))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
