#!/usr/bin/env python3
"""Lists the member functions of quarn/'s classes that are defined outside their class's folder.

  tools/checks/class_homes.py

A class's home is the folder of the header that defines it (quarn/**/*.h, "class C... {" or
"struct S... {" at the start of a line). A member definition is a line of a non-test source that
starts a function body as "Class::Member(" at the top level. Prints each one found in another
folder as "source: Class::Member (home folder)", then "N member functions of M classes away from
their homes"; exits 1 when N > 0.
"""
import os
import re
import sys
from collections import defaultdict

ROOT = os.path.dirname(os.path.abspath(__file__)).rsplit("/tools/", 1)[0]
QUARN = os.path.join(ROOT, "quarn")
CLASS = re.compile(r"^(?:class|struct)\s+(?:\[\[\w+\]\]\s+)?([A-Za-z_]\w*)\b(?:\s+final)?\s*(?::[^;{]*)?\{?\s*$")
MEMBER = re.compile(r"^(?:[\w:<>,*&\s]+?\s)?[*&]?([A-Za-z_]\w*)::(~?[A-Za-z_]\w*|operator\W+)\s*\(")


def folder(path):
    return os.path.dirname(os.path.relpath(path, QUARN))


def sources(ext):
    for top, dirs, files in os.walk(QUARN):
        dirs[:] = [d for d in dirs if d != "tests"]
        for name in files:
            if name.endswith(ext):
                yield os.path.join(top, name)


def main():
    homes = defaultdict(set)
    for header in sources(".h"):
        with open(header, errors="replace") as f:
            for line in f:
                m = CLASS.match(line)
                if m:
                    homes[m.group(1)].add(folder(header))
    away, classes = [], set()
    for source in sources(".cpp"):
        here = folder(source)
        with open(source, errors="replace") as f:
            for line in f:
                if line[:1].isspace() or line.startswith(("//", "#", "return", "}")):
                    continue
                m = MEMBER.match(line)
                if not m or m.group(1) not in homes:
                    continue
                cls, member = m.group(1), m.group(2)
                if here not in homes[cls]:
                    away.append(f"{os.path.relpath(source, ROOT)}: {cls}::{member} ({'/'.join(sorted(homes[cls]))})")
                    classes.add(cls)
    print("\n".join(sorted(away)))
    print(f"{len(away)} member functions of {len(classes)} classes away from their homes")
    sys.exit(1 if away else 0)


if __name__ == "__main__":
    main()
