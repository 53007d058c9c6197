#!/usr/bin/python3
"""The start of a process that does nothing, ours against tificc -h.

    bench/peers/start_time.py [build folder] [--runs N] [--instructions]

Runs, in turn and N times (default 7), `tificc -h`, `bench_peer_job` without
arguments (it prints its usage and ends before the library starts) and
`glinmere -preset_merge` of a file that does not exist (the presets merge's
road up to its failure), each in a process of its own started with
posix_spawn, output discarded, and prints the median wall time of each and
its ratio to tificc's, with the 1-minute load before and after. Process
starts are dear on a shared or virtual machine: read the ratios, not the
milliseconds. --instructions adds each program's instruction count under
valgrind's callgrind (the whole process, the dynamic loader included), a
figure the machine's load does not move. Never part of the test run.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def load1():
    with open("/proc/loadavg") as f:
        return f.read().split()[0]


def main(argv):
    build, runs, instructions = "build", 7, False
    args = list(argv)
    while args:
        a = args.pop(0)
        if a == "--runs":
            runs = int(args.pop(0))
        elif a == "--instructions":
            instructions = True
        elif a in ("-h", "--help"):
            print(__doc__)
            return 0
        elif a.startswith("-"):
            print(f"unknown option {a}", file=sys.stderr)
            return 2
        else:
            build = a
    if runs < 1:
        print("--runs wants a positive number", file=sys.stderr)
        return 2
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    os.chdir(root)
    missing = os.path.join(tempfile.mkdtemp(prefix="start-time."), "absent.xml")
    tificc = shutil.which("tificc")
    if not tificc:
        print("tificc (liblcms2-utils) is missing", file=sys.stderr)
        return 1
    programs = [
        ("tificc -h", [tificc, "-h"]),
        ("bench_peer_job (no arguments)", [os.path.join(build, "bench", "bench_peer_job")]),
        ("glinmere -preset_merge <missing file>",
         [os.path.join(build, "app", "ui", "glinmere"), "-preset_merge", missing]),
    ]
    for _, cmd in programs:
        if not os.access(cmd[0], os.X_OK):
            print(f"build {cmd[0]} first", file=sys.stderr)
            return 1
    null = os.open(os.devnull, os.O_WRONLY)
    actions = [(os.POSIX_SPAWN_DUP2, null, 1), (os.POSIX_SPAWN_DUP2, null, 2)]
    times = {name: [] for name, _ in programs}
    before = load1()
    for _ in range(runs):
        for name, cmd in programs:
            start = time.perf_counter()
            pid = os.posix_spawn(cmd[0], cmd, os.environ, file_actions=actions)
            os.waitpid(pid, 0)
            times[name].append(time.perf_counter() - start)
    after = load1()
    reference = statistics.median(times[programs[0][0]])
    print(f"{runs} runs each, alternating (medians); {os.cpu_count()} cores; load (1 min) before {before}, after {after}")
    print(f"| {'process':40} | {'ms':>8} | {'ratio':>6} |" + (f" {'instructions':>14} | {'ratio':>6} |" if instructions else ""))
    print(f"|{'-' * 42}|{'-' * 10}|{'-' * 8}|" + (f"{'-' * 16}|{'-' * 8}|" if instructions else ""))
    counts = {}
    if instructions:
        for name, cmd in programs:
            out = subprocess.run(["valgrind", "--tool=callgrind", "--trace-children=yes",
                                  "--callgrind-out-file=/dev/null"] + cmd,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True).stderr
            counts[name] = sum(int(line.split()[-1].replace(",", "")) for line in out.splitlines()
                               if "Collected :" in line)
    for name, _ in programs:
        m = statistics.median(times[name])
        row = f"| {name:40} | {1e3 * m:8.2f} | {m / reference:6.2f} |"
        if instructions:
            row += f" {counts[name]:14,} | {counts[name] / counts[programs[0][0]]:6.2f} |"
        print(row)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
