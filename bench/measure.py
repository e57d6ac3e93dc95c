#!/usr/bin/python3
"""Runs our program and a peer on the same input, in turn, several times; prints each one's median wall time and
peak memory and the ratio ours / peer. Used by the benchmark scripts beside it; run by hand only.

    measure.py <label> <runs> --ours <command...> --peer <label> <command...> [--peer <label> <command...>]

Each command is one shell command line (run by /bin/sh), its output thrown away."""
import os
import statistics
import subprocess
import sys
import time


def run_once(command):
    start = time.perf_counter()
    process = subprocess.Popen(["/bin/sh", "-c", command], stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"failed: {command}")
    return elapsed, usage.ru_maxrss / 1024.0


def main(argv):
    label, runs = argv[0], int(argv[1])
    rest = argv[2:]
    assert rest[0] == "--ours"
    commands = [("ours", rest[1])]
    i = 2
    while i < len(rest):
        assert rest[i] == "--peer"
        commands.append((rest[i + 1], rest[i + 2]))
        i += 3
    # One warm-up each, so every side reads its input from the page cache.
    for _, command in commands:
        run_once(command)
    times = {name: [] for name, _ in commands}
    memory = {name: [] for name, _ in commands}
    for _ in range(runs):
        for name, command in commands:
            elapsed, rss = run_once(command)
            times[name].append(elapsed)
            memory[name].append(rss)
    ours = statistics.median(times["ours"])
    print(f"{label} ({runs} runs each, medians)")
    for name, _ in commands:
        median = statistics.median(times[name])
        line = f"  {name:<16} {median * 1000:10.1f} ms   peak {statistics.median(memory[name]):8.1f} MiB"
        if name != "ours":
            line += f"   ours/peer {ours / median:5.2f}"
        print(line)


if __name__ == "__main__":
    main(sys.argv[1:])
