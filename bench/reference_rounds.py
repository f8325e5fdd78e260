#!/usr/bin/env python3
"""Rounds in turn of our ray and render benchmarks and the ray reference, for the ratio tables in
bench/README.md. The machine is shared and its processors slow down in streaks, so each round runs
ours and the reference back to back (the order flipped every round) and only the ratio of the pair
counts; the summary gives min / median / max over the rounds.

  bench/reference_rounds.py rays ROUNDS [--single | --packets] [hf512 hf2048 mesh512 mesh2048]
      ours (terrain_ray_bench / mesh_ray_bench N --threads T, best of 3 runs, as the reference takes
      the best of its 3) over the reference,
      total Mrays/s, on 1 and 8 threads, like for like: our single rays over the reference's single
      rays, our 8-ray packets (--packets) over the reference's packets (embree_rays --packets); both
      modes unless one is named, a row for each
  bench/reference_rounds.py progressive ROUNDS [--parity] [--single]
      the progressive render's 1 -> 8 threads of linear (render_scaling_bench --rounds 3, best frames)
      beside the reference's 512 terrain 1 -> 8; --parity times ours by the reference's rule instead
      (a process a thread count, the best of three frames back to back); --single the one full pass

The build folder is build-bench (BENCH_BUILD to change); the reference is built with
../shared/bench/ray-reference/build.sh and found as EMBREE_RAYS (default /tmp/ref/embree_rays).
"""
import os
import re
import statistics
import subprocess
import sys

BUILD = os.environ.get("BENCH_BUILD", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build-bench"))
REFERENCE = os.environ.get("EMBREE_RAYS", "/tmp/ref/embree_rays")


def output(command):
    return subprocess.run(command, capture_output=True, text=True, check=False).stdout


def last_figure(pattern, text, command):
    found = re.findall(pattern, text)
    if not found:
        sys.exit("no figure from: " + " ".join(command))
    return float(found[-1])


def reference(side, threads, key="total_Mrays", packets=False):
    command = [REFERENCE, "--scene", "terrain", side, "--width", "1920", "--height", "1080", "--threads", threads]
    if packets:
        command.append("--packets")
    return last_figure(key + r"\s+([0-9.]+)", output(command), command)


def load():
    with open("/proc/loadavg") as f:
        return f.read().split()[0]


def summary(name, values):
    print(f"{name}: min {min(values):.3f} median {statistics.median(values):.3f} max {max(values):.3f}")


def rays(rounds, cases, modes):
    ratios = {}
    for r in range(rounds):
        line = [f"round {r} load {load()}"]
        for case in cases:
            side = "2048" if case.endswith("2048") else "512"
            terrain = case.startswith("hf")
            exe = os.path.join(BUILD, "bench", "terrain" if terrain else "meshray",
                               "terrain_ray_bench" if terrain else "mesh_ray_bench")
            for mode in modes:
                packets = mode == "packets"
                for threads in ("1", "8"):
                    ours_command = [exe, side, "--threads", threads, "--runs", "3"]
                    if packets:
                        ours_command.append("--packets")
                    pair = {}
                    for which in ((0, 1) if r % 2 == 0 else (1, 0)):
                        if which == 0:
                            pair[0] = last_figure(r"total_Mrays\s+([0-9.]+)", output(ours_command), ours_command)
                        else:
                            pair[1] = reference(side, threads, packets=packets)
                    ratios.setdefault(f"{case} {mode} {threads} thread(s)", []).append(pair[0] / pair[1])
                    line.append(f"{case}/{mode}/{threads} {pair[0]:.2f}/{pair[1]:.2f}")
        print(" ".join(line), flush=True)
    for name, values in ratios.items():
        summary(name, values)


def progressive(rounds, parity, single):
    exe = os.path.join(BUILD, "bench", "render", "render_scaling_bench")
    extra = ["--single"] if single else []

    def ours():
        if parity:
            frames = []
            for threads in ("1", "8"):
                command = [exe, "--threads", threads, "--frames", "3"] + extra
                frames.append(last_figure(r"best frame ([0-9.]+)", output(command), command))
            return frames[0] / (8 * frames[1])
        command = [exe, "--rounds", "3"]
        text = output(command)
        part = text.split("one full-resolution pass")[1 if single else 0]
        for row in part.splitlines():
            fields = row.split()
            if len(fields) >= 8 and fields[0] == "8":
                return float(fields[4])
        sys.exit("no 8-thread row from: " + " ".join(command))

    def theirs():
        return reference("512", "1", "trace_s") / (8 * reference("512", "8", "trace_s"))

    mine, refs, ratios = [], [], []
    for r in range(rounds):
        if r % 2 == 0:
            a = ours()
            b = theirs()
        else:
            b = theirs()
            a = ours()
        mine.append(a)
        refs.append(b)
        ratios.append(a / b)
        print(f"round {r} load {load()} ours {a:.3f} reference {b:.3f} ours/reference {a / b:.3f}", flush=True)
    summary("ours, of linear", mine)
    summary("the reference, of linear", refs)
    summary("ours over the reference's", ratios)


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in ("rays", "progressive"):
        sys.exit(__doc__)
    rounds = int(sys.argv[2])
    if sys.argv[1] == "rays":
        args = sys.argv[3:]
        modes = [m for m in ("single", "packets") if "--" + m in args] or ["single", "packets"]
        cases = [a for a in args if not a.startswith("--")]
        rays(rounds, cases or ["hf512", "hf2048", "mesh512", "mesh2048"], modes)
    else:
        progressive(rounds, "--parity" in sys.argv[3:], "--single" in sys.argv[3:])


if __name__ == "__main__":
    main()
