#!/usr/bin/env python3
"""Start-up of the table tools without a display, against the sqlite3 shell.

Each command is started RUNS times, the commands taking turns (so that a
change in the machine's load falls on all alike); printed are the medians of
wall time and of user+sys CPU time (from wait4, in microseconds, where
/usr/bin/time rounds to 10 ms). On a loaded machine compare the CPU times;
the wall times want a quiet one. (Peak RSS is not shown: a child forked from
this script would report the script's own.)

    BIN=build/bin RUNS=201 bench/startup.py ['other command' ...]
"""
import os
import shlex
import statistics
import sys
import tempfile
import time
from pathlib import Path

root = Path(__file__).resolve().parent.parent
bin_dir = Path(os.environ.get("BIN", root / "build" / "bin"))
runs = int(os.environ.get("RUNS", "101"))
env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}


def start(argv):
    """Wall ms and user+sys ms of one run of argv."""
    begin = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        fd = os.open(os.devnull, os.O_RDWR)
        for target in (0, 1, 2):
            os.dup2(fd, target)
        try:
            os.execvpe(argv[0], argv, env)
        finally:
            os._exit(127)
    _, _, usage = os.wait4(pid, 0)
    wall = (time.perf_counter() - begin) * 1000
    return wall, (usage.ru_utime + usage.ru_stime) * 1000


with tempfile.TemporaryDirectory() as empty:
    # On a folder without a log the tools say so and end (exit 1): what that
    # takes is their start.
    commands = [["sqlite3", ":memory:", ".quit"],
                [str(bin_dir / "qsokeep"), empty],
                [str(bin_dir / "qsoreplay"), empty]]
    commands += [shlex.split(c) for c in sys.argv[1:]]
    samples = [[] for _ in commands]
    for _ in range(runs):
        for i, argv in enumerate(commands):
            samples[i].append(start(argv))
    print(f"{'command':<50} {'wall ms':>8} {'cpu ms':>8}  ({runs} runs, medians)")
    for argv, s in zip(commands, samples):
        wall, cpu = (statistics.median(x[k] for x in s) for k in range(2))
        name = " ".join(Path(a).name if a.startswith("/") and a != empty else ("EMPTY" if a == empty else a) for a in argv)
        print(f"{name:<50} {wall:8.1f} {cpu:8.1f}")
