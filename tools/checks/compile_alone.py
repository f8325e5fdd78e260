#!/usr/bin/env python3
"""Checks that every source compiles by itself, outside the unity batches the normal build uses.

  tools/checks/compile_alone.py BUILD_DIR [--jobs N] [FILE ...]
  tools/checks/compile_alone.py BUILD_DIR --headers [--jobs N]

BUILD_DIR is a build folder configured with -DQUARN_UNITY=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON.
Each source of its compile_commands.json (or only the FILEs named, paths from the checkout) is
compiled with -fsyntax-only, so no object is written; a source that leans on an include or a
declaration of another file of its batch fails here. Prints each failing file with the compiler's
first error, then "N of M sources do not compile alone"; exits 1 when N > 0.

With --headers, BUILD_DIR may be any build folder with compile commands (the unity build's do):
every header of quarn/ outside the tests folders is compiled alone, as a file of its own, with
the flags of the floor libraries' compile command (no sanitizers), so a header that leans on
what its includers included before it fails. This is the cheap form CTest runs.
"""
import concurrent.futures
import json
import os
import shlex
import subprocess
import sys


def syntax_command(entry):
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    out = []
    skip = False
    for a in args:
        if skip:
            skip = False
            continue
        if a in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if a in ("-MD", "-MMD", "-c") or a.startswith(("-fsanitize", "-fno-sanitize")):
            continue
        out.append(a)
    return out + ["-fsyntax-only"]


def header_commands(entries, root):
    """One syntax-only command per quarn/ header, from the top floor library's compile flags."""
    library = [e for e in entries if "/quarn/CMakeFiles/quarn" in e["file"] and "_tests.dir" not in e["file"]
               and "/quarn/CMakeFiles/quarnlib" not in e["file"]]
    if not library:
        sys.exit("no compile command of a quarn/ floor library in the build folder")
    # The library whose command names the most include folders reads every header's includes.
    entry = max(library, key=lambda e: len(e.get("arguments") or shlex.split(e["command"])))
    base = syntax_command(entry)
    source = os.path.realpath(entry["file"])
    base = [a for a in base if os.path.realpath(os.path.join(entry["directory"], a)) != source and a != entry["file"]]
    headers = []
    for top, dirs, files in os.walk(os.path.join(root, "quarn")):
        dirs[:] = sorted(d for d in dirs if d != "tests")
        headers += [os.path.join(top, f) for f in sorted(files) if f.endswith(".h")]
    return [{"file": h, "directory": entry["directory"], "arguments": base + ["-x", "c++", h]} for h in headers]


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
    headers = "--headers" in argv
    argv = [a for a in argv if a != "--headers"]
    if argv[:1] == ["--jobs"]:
        jobs = int(argv[1])
        argv = argv[2:]
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    root = os.path.dirname(os.path.abspath(__file__)).rsplit("/tools/", 1)[0]
    if headers:
        chosen = header_commands(entries, root)
    else:
        wanted = {os.path.realpath(os.path.join(root, p)) for p in argv}
        chosen = [e for e in entries
                  if "/Unity/" not in e["file"] and (not wanted or os.path.realpath(e["file"]) in wanted)]

    def run(entry):
        command = entry["arguments"] if headers else syntax_command(entry)
        r = subprocess.run(command, cwd=entry["directory"], capture_output=True, text=True)
        return entry["file"], r.returncode, r.stderr

    failed = 0
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for file, code, err in pool.map(run, chosen):
            if code != 0:
                failed += 1
                print(f"{os.path.relpath(file, root)}: {first_error(err)}", flush=True)
    print(f"{failed} of {len(chosen)} {'headers' if headers else 'sources'} do not compile alone")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
