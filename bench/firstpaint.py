#!/usr/bin/env python3
"""Start-up benchmark: time from starting a program to its first painted window, for ФОЛИАНТ
against a bare Qt window with one label, alternating runs on the same display.

    xvfb-run -a -s "-screen 0 1920x1080x24" python3 bench/firstpaint.py build/bin [runs]

Prints the median of each and their ratio run by run, min, median and max (the figure to compare;
the machine is shared)."""

import os
import statistics
import subprocess
import sys
import tempfile
import time


def first_paint_ms(program, workdir):
    env = dict(os.environ, FOLIANT_REPORT_FIRST_PAINT="1", LC_ALL="C.UTF-8")
    started = time.time()
    proc = subprocess.run([program], cwd=workdir, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, timeout=60, text=True)
    for line in proc.stdout.splitlines():
        if line.startswith("first-paint "):
            return int(line.split()[1]) - started * 1000.0
    raise RuntimeError(f"{program}: no first paint reported (exit {proc.returncode})")


def main():
    bindir = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/bin")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    programs = {"bare": os.path.join(bindir, "firstpaint_bare"), "foliant": os.path.join(bindir, "foliant")}
    times = {name: [] for name in programs}
    with tempfile.TemporaryDirectory() as work:
        for name, program in programs.items():  # warm the file cache once
            first_paint_ms(program, work)
        for _ in range(runs):
            for name, program in programs.items():
                for leftover in ("foliant.ini",):
                    path = os.path.join(work, leftover)
                    if os.path.exists(path):
                        os.remove(path)
                times[name].append(first_paint_ms(program, work))
    bare = statistics.median(times["bare"])
    foliant = statistics.median(times["foliant"])
    ratios = [f / b for f, b in zip(times["foliant"], times["bare"])]  # run by run, side by side
    print(f"{'first paint  vs a bare Qt window':<44} {foliant:8.1f} ms {bare:8.1f} ms"
          f"   {min(ratios):5.2f} {statistics.median(ratios):5.2f} {max(ratios):5.2f}   <= 1.3", flush=True)


if __name__ == "__main__":
    main()
