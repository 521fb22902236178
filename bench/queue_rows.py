#!/usr/bin/env python3
"""A day's queue against its units done one by one, in one run.

    python3 bench/queue_rows.py BUILD/bin [RUNS]

40 units of 250 small JPEGs each, their scans in FRONT/<Дело>, listed in a CSV table. Each row
times foliant-cli queue (A) against forty foliant-cli runs of the same units one after another
(B), in turn, and prints A/B as min, median and max over RUNS pairs (default 5) after one pair that
is not counted (the timing of disk_rows.py). Then the peak memory of a 40-unit queue against a
one-unit queue (the largest resident size of the process, from wait4).
BENCH_ONLY=<text> keeps the rows whose name holds the text.
"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from disk_rows import ONLY, fresh, jpeg, load, row, write  # noqa: E402

UNITS = 40
SCANS = 250


# Started from a small interpreter of its own: a child of this script would count the copy of the
# scans this script holds in its peak.
PEAK = ("import os, subprocess, sys\n"
        "child = subprocess.Popen(sys.argv[1:], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,"
        " stderr=subprocess.DEVNULL)\n"
        "_, status, usage = os.wait4(child.pid, 0)\n"
        "print(usage.ru_maxrss if os.waitstatus_to_exitcode(status) == 0 else -1)\n")


def peak_kb(cmd, cwd):
    done = subprocess.run([sys.executable, "-c", PEAK] + cmd, cwd=cwd, stdout=subprocess.PIPE, text=True)
    kb = int(done.stdout.strip() or -1)
    if kb < 0:
        sys.exit(f"failed: {' '.join(cmd)}")
    return kb


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    bin_dir = os.path.abspath(sys.argv[1])
    runs = max(3, int(sys.argv[2])) if len(sys.argv) > 2 else 5
    cli = os.path.join(bin_dir, "foliant-cli")
    work = tempfile.mkdtemp(prefix="foliant-queue-bench-")
    try:
        base = ["prefix=АРХ", "fond=12", "Opic=3", "list=1", "lzok=0"]
        units = [str(100 + u) for u in range(UNITS)]
        data = {d: [jpeg(3000 + 7 * n + u, b"unit %d scan %d" % (u, n)) for n in range(1, SCANS + 1)]
                for u, d in enumerate(units)}
        table = "Дело;Заголовок\r\n" + "".join(f"{d};Дело {d}\r\n" for d in units)

        def day(folder, count=UNITS):
            def setup():
                fresh(folder)
                write(os.path.join(folder, "units.csv"), table.encode())
                write(os.path.join(folder, "one.csv"), ("Дело\r\n" + units[0] + "\r\n").encode())
                for d in units[:count]:
                    os.makedirs(os.path.join(folder, "FRONT", d))
                    for n, scan in enumerate(data[d], 1):
                        write(os.path.join(folder, "FRONT", d, f"IMG_{n}.JPG"), scan)
            return setup

        def one_by_one(command):
            lines = " && ".join(f"'{cli}' {command} {' '.join(base)} delo={d} front=FRONT/{d}" for d in units)
            return ["sh", "-c", lines + " >/dev/null"]

        def all_renamed(folder):
            def check():
                left = sum(len(os.listdir(os.path.join(folder, "FRONT", d))) for d in units)
                if left:
                    sys.exit(f"{left} scans were not renamed in {folder}")
            return check

        print(f"load before: {load()}; {runs} pairs a row, A/B min median max; {os.cpu_count()} cores")
        print(f"{'work (A: foliant-cli queue)':<44} {'A median':>11} {'B median':>11}   {'A/B':^17}   goal")
        listing = os.path.join(work, "listing")
        day(listing)()
        row(f"queue, {UNITS} x {SCANS} JPEGs  vs {UNITS} prepare", "<= 0.6", [cli, "queue", "units.csv"] + base,
            one_by_one("prepare"), listing, runs)
        renames = os.path.join(work, "rename")
        row(f"queue --rename, {UNITS} x {SCANS}  vs {UNITS} rename", "<= 1.1",
            [cli, "queue", "units.csv", "--rename", "--yes", "--force"] + base, one_by_one("rename --yes --force"),
            renames, runs, day(renames), all_renamed(renames))
        if not ONLY or "memory" in ONLY:
            memory = os.path.join(work, "memory")
            day(memory)()
            many = [peak_kb([cli, "queue", "units.csv"] + base, memory) for _ in range(runs)]
            one = [peak_kb([cli, "queue", "one.csv"] + base, memory) for _ in range(runs)]
            ratios = sorted(m / o for m, o in zip(many, one))
            print(f"{'peak memory, queue of 40  vs queue of 1':<44} {min(many) / 1024:8.1f} MB {min(one) / 1024:8.1f} MB"
                  f"   {ratios[0]:5.2f} {ratios[len(ratios) // 2]:5.2f} {ratios[-1]:5.2f}   <= 1.3", flush=True)
        print(f"load after: {load()}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
