#!/usr/bin/env python3
"""Checks that every source compiles by itself, outside the unity batches the normal build uses.

  tools/checks/compile_alone.py BUILD_DIR [--jobs N] [FILE ...]

BUILD_DIR is a build folder configured with -DQUARN_UNITY=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON.
Each source of its compile_commands.json (or only the FILEs named, paths from the checkout) is
compiled with -fsyntax-only, so no object is written; a source that leans on an include or a
declaration of another file of its batch fails here. Prints each failing file with the compiler's
first error, then "N of M sources do not compile alone"; exits 1 when N > 0.
"""
import concurrent.futures
import json
import os
import shlex
import subprocess
import sys


def syntax_command(entry):
    args = entry.get("arguments") or shlex.split(entry["command"])
    out = []
    skip = False
    for a in args:
        if skip:
            skip = False
            continue
        if a in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if a in ("-MD", "-MMD", "-c") or a.startswith("-fsanitize"):
            continue
        out.append(a)
    return out + ["-fsyntax-only"]


def first_error(text):
    for line in text.splitlines():
        if "error" in line:
            return line.strip()
    return text.strip().splitlines()[0] if text.strip() else "(no message)"


def main():
    argv = sys.argv[1:]
    if not argv or argv[0].startswith("-"):
        sys.exit(__doc__)
    build = argv.pop(0)
    jobs = os.cpu_count() or 2
    if argv[:1] == ["--jobs"]:
        jobs = int(argv[1])
        argv = argv[2:]
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    root = os.path.dirname(os.path.abspath(__file__)).rsplit("/tools/", 1)[0]
    wanted = {os.path.realpath(os.path.join(root, p)) for p in argv}
    chosen = [e for e in entries
              if "/Unity/" not in e["file"] and (not wanted or os.path.realpath(e["file"]) in wanted)]

    def run(entry):
        r = subprocess.run(syntax_command(entry), cwd=entry["directory"], capture_output=True, text=True)
        return entry["file"], r.returncode, r.stderr

    failed = 0
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for file, code, err in pool.map(run, chosen):
            if code != 0:
                failed += 1
                print(f"{os.path.relpath(file, root)}: {first_error(err)}", flush=True)
    print(f"{failed} of {len(chosen)} sources do not compile alone")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
