#!/usr/bin/env python3
"""Prepare, Rename and copy against the bare system doing the same work, in one run.

    python3 bench/disk_rows.py BUILD/bin [RUNS]

Each row times foliant-cli (A) and its baseline (B) as whole processes, in turn (A B A B ...),
on the same files made afresh before every run, and prints A/B pair by pair as min, median and
max over RUNS pairs (default 5) after one pair that is not counted. Only the ratios mean
something: the machine may be shared, so the load is printed before and after. The window row
is timed inside window_prepare (the press in an offscreen window against the whole foliant-cli
process), when that program is built. The move is also timed against checked_move.c: the same
listing, head reads, durable journal, look at each source and no-replace rename, in plain C; and,
when valgrind is installed, the two are compared in the instructions they run (callgrind's Ir,
in millions: Mi).
BENCH_ONLY=<text> keeps the rows whose name holds the text.
"""

import hashlib
import os
import random
import re
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SCANS = 5000
ONLY = os.environ.get("BENCH_ONLY", "")  # the rows whose name holds this text, when set


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def jpeg(size, tag):
    """A small JPEG: SOI, JFIF at 300 dpi, a frame of 2480 x 3508, filler, EOI."""
    head = b"\xff\xd8"
    head += b"\xff\xe0" + struct.pack(">H", 16) + b"JFIF\x00\x01\x01\x01" + struct.pack(">HH", 300, 300) + b"\x00\x00"
    head += b"\xff\xc0" + struct.pack(">HBHHB", 11, 8, 3508, 2480, 1) + b"\x01\x11\x00"
    head += b"\xff\xda" + struct.pack(">H", 8) + b"\x01\x01\x00\x00\x3f\x00"
    body = (tag + b" ") * (size // (len(tag) + 1) + 1)
    return head + body[: size - len(head) - 2] + b"\xff\xd9"


def tiff_head(width, height, tag):
    """An uncompressed 8-bit grey TIFF header: one strip right after the directory."""
    entries = [(256, 4, 1, width), (257, 4, 1, height), (258, 3, 1, 8), (259, 3, 1, 1), (262, 3, 1, 1),
               (273, 4, 1, 0), (277, 3, 1, 1), (278, 4, 1, height), (279, 4, 1, width * height),
               (282, 5, 1, 0), (283, 5, 1, 0), (296, 3, 1, 2)]
    ifd_size = 2 + 12 * len(entries) + 4
    res_at = 8 + ifd_size
    data_at = res_at + 16
    out = b"II*\x00" + struct.pack("<I", 8) + struct.pack("<H", len(entries))
    for tag_id, kind, count, value in entries:
        if tag_id == 273:
            value = data_at
        elif tag_id == 282:
            value = res_at
        elif tag_id == 283:
            value = res_at + 8
        if kind == 3:
            out += struct.pack("<HHIHH", tag_id, kind, count, value, 0)
        else:
            out += struct.pack("<HHII", tag_id, kind, count, value)
    out += struct.pack("<I", 0) + struct.pack("<IIII", 300, 1, 300, 1)
    return out + tag, data_at + width * height


def fresh(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def timed(cmd, cwd):
    start = time.perf_counter()
    done = subprocess.run(cmd, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"failed (exit {done.returncode}): {' '.join(cmd)} in {cwd}")
    return elapsed


def instructions(cmd, cwd):
    """The instructions the process runs in user space (callgrind's Ir total, start-up included)."""
    with tempfile.TemporaryDirectory(prefix="foliant-callgrind-") as folder:
        done = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + os.path.join(folder, "out")]
                              + cmd, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, text=True)
    found = re.search(r"Collected : (\d+)", done.stderr)
    if done.returncode != 0 or not found:
        sys.exit(f"failed under callgrind (exit {done.returncode}): {' '.join(cmd)} in {cwd}")
    return int(found.group(1))


def row(name, goal, a, b, cwd, runs, setup=None, check=None, measure=timed, unit="ms", scale=1000):
    """One row: A and B measured in turn; the medians in `unit` (the measure times `scale`)."""
    if ONLY and ONLY not in name:
        return
    ratios, times_a, times_b = [], [], []
    for i in range(runs + 1):
        pair = []
        for cmd in (a, b):
            if setup:
                setup()
                os.sync()  # earlier write-back is not timed with this run
            pair.append(measure(cmd, cwd))
            if check:
                check()
        if i == 0:
            continue  # warm-up
        times_a.append(pair[0])
        times_b.append(pair[1])
        ratios.append(pair[0] / pair[1])
    print(f"{name:<44} {statistics.median(times_a) * scale:8.1f} {unit} {statistics.median(times_b) * scale:8.1f} {unit}"
          f"   {min(ratios):5.2f} {statistics.median(ratios):5.2f} {max(ratios):5.2f}   {goal}", flush=True)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    bin_dir = os.path.abspath(sys.argv[1])
    runs = max(3, int(sys.argv[2])) if len(sys.argv) > 2 else 5
    cli = os.path.join(bin_dir, "foliant-cli")
    work = tempfile.mkdtemp(prefix="foliant-bench-")
    try:
        for tool in ("header_loop", "rename_loop", "checked_move"):
            subprocess.run(["cc", "-O2", "-o", os.path.join(work, tool), os.path.join(HERE, "baselines", tool + ".c")],
                           check=True)
        header_loop = os.path.join(work, "header_loop")
        rename_loop = os.path.join(work, "rename_loop")
        checked_move = os.path.join(work, "checked_move")
        unit = ["fond=12", "Opic=3", "delo=45", "list=1", "lzok=0"]
        find_sort = ["sh", "-c", "find FRONT -maxdepth 1 -type f -printf '%s %f\\n' | sort -V"]
        rng = random.Random(18)

        print(f"load before: {load()}; {runs} pairs a row, A/B min median max")
        print(f"{'work (A: foliant-cli)':<44} {'A median':>11} {'B median':>11}   {'A/B':^17}   goal")

        empty = os.path.join(work, "empty")
        fresh(os.path.join(empty, "FRONT"))
        for n in range(1, SCANS + 1):
            write(os.path.join(empty, "FRONT", f"IMG_{n}.JPG"), b"")
        row("prepare, 5,000 empty files  vs find|sort", "<= 1.3", [cli, "prepare"] + unit, find_sort, empty, runs)

        jpegs = os.path.join(work, "jpeg")
        fresh(os.path.join(jpegs, "FRONT"))
        sizes = rng.sample(range(20000, 60000), SCANS)
        for n in range(1, SCANS + 1):
            write(os.path.join(jpegs, "FRONT", f"IMG_{n}.JPG"), jpeg(sizes[n - 1], b"scan %d" % n))
        row("prepare, 5,000 small JPEGs  vs C header loop", "<= 1.5", [cli, "prepare"] + unit,
            [header_loop, "FRONT"], jpegs, runs)

        tiffs = os.path.join(work, "tiff")
        fresh(os.path.join(tiffs, "FRONT"))
        for n in range(1, SCANS + 1):
            head, size = tiff_head(2480, 3508, b"scan %d" % n)
            with open(os.path.join(tiffs, "FRONT", f"IMG_{n}.TIF"), "wb") as f:
                f.write(head)
                f.truncate(size)  # the image data a hole: one size, little room
        row("prepare, 5,000 one-size TIFFs  vs find|sort", "<= 2", [cli, "prepare", "ext=TIF"] + unit, find_sort,
            tiffs, runs)

        moves = os.path.join(work, "move")
        contents = [jpeg(2000 + n, b"page %d" % n) for n in range(1, SCANS + 1)]

        def scans_in_front(folder, data):
            def setup():
                for name in os.listdir(folder):
                    if name != "FRONT":
                        path = os.path.join(folder, name)
                        shutil.rmtree(path) if os.path.isdir(path) else os.remove(path)
                fresh(os.path.join(folder, "FRONT"))
                for n, d in enumerate(data, 1):
                    write(os.path.join(folder, "FRONT", f"IMG_{n}.JPG"), d)
            return setup

        def all_moved(folder, count):
            def check():
                out = [d for d in os.listdir(folder) if d not in ("FRONT", "foliant-journal.txt", "foliant.lock")]
                out = [d for d in out if not d.startswith("checked-journal")]
                if len(out) != 1 or len(os.listdir(os.path.join(folder, out[0]))) < count:
                    sys.exit(f"the files did not all arrive in {folder}")
            return check

        fresh(moves)
        row("rename (move), 5,000 scans  vs renameat2 loop", "<= 2.0", [cli, "rename", "--yes"] + unit,
            [rename_loop, "FRONT", "OUT"], moves, runs, scans_in_front(moves, contents), all_moved(moves, SCANS))
        # The same move against the work its guarantees need, done in C (see checked_move.c): in
        # time, and in the instructions each runs (valgrind's callgrind; Mi: millions).
        row("rename (move), 5,000 scans  vs checked move in C", "<= 1.15", [cli, "rename", "--yes"] + unit,
            [checked_move, "FRONT", "OUT"], moves, runs, scans_in_front(moves, contents), all_moved(moves, SCANS))
        if shutil.which("valgrind"):
            row("move instructions  vs checked move in C", "<= 2", [cli, "rename", "--yes"] + unit,
                [checked_move, "FRONT", "OUT"], moves, min(runs, 3), scans_in_front(moves, contents),
                all_moved(moves, SCANS), measure=instructions, unit="Mi", scale=1e-6)
        elif not ONLY or ONLY in "move instructions":
            print("move instructions: valgrind is not installed, the row is left out", flush=True)
        row("rename withsha=1, 5,000 scans  vs renameat2 loop", "<= 2.5", [cli, "rename", "--yes", "withsha=1"] + unit,
            [rename_loop, "FRONT", "OUT"], moves, runs, scans_in_front(moves, contents), all_moved(moves, SCANS))

        # A unit folder checked against its manifest, by the program and by sha256sum -c.
        verified = os.path.join(work, "verify")
        unit_folder = os.path.join(verified, "UNIT")
        fresh(unit_folder)
        manifest = []
        for n in range(1, SCANS + 1):
            name = f"UNIT_{n:05d}.JPG"
            data = jpeg(sizes[n - 1] // 10, b"unit %d" % n)
            write(os.path.join(unit_folder, name), data)
            manifest.append(f"{hashlib.sha256(data).hexdigest()}  {name}\n")
        write(os.path.join(unit_folder, "UNIT_sha256.txt"), "".join(manifest).encode())
        row("verify, 5,000 small files  vs sha256sum -c", "<= 1.0", [cli, "verify", unit_folder],
            ["sh", "-c", "cd UNIT && exec sha256sum --quiet -c UNIT_sha256.txt"], verified, runs)

        # The operator's order read from a file: the folder is listed once for it and the plan.
        order_file = os.path.join(jpegs, "order.txt")
        write(order_file, "".join(f"IMG_{n}.JPG\n" for n in range(SCANS, 0, -1)).encode())
        row("prepare order=FILE, 5,000 JPEGs  vs no order", "<= 1.05", [cli, "prepare", "order=order.txt"] + unit,
            [cli, "prepare"] + unit, jpegs, runs)

        copies = os.path.join(work, "copy")
        big = [jpeg(1024 * 1024, b"%d " % n + os.urandom(64)) for n in range(1, 201)]
        fresh(copies)
        # The copies are on the disk before the run reports success: against cp -p alone, and
        # against cp -p followed by the file system's sync, which is the same work.
        row("copy, 200 x 1 MB scans  vs cp -p", "-", [cli, "rename", "--yes", "withcopy=1"] + unit,
            ["sh", "-c", "mkdir OUT && cp -p FRONT/* OUT/"], copies, runs, scans_in_front(copies, big),
            all_moved(copies, 200))
        row("copy, 200 x 1 MB scans  vs cp -p + sync -f", "<= 1.15", [cli, "rename", "--yes", "withcopy=1"] + unit,
            ["sh", "-c", "mkdir OUT && cp -p FRONT/* OUT/ && sync -f OUT"], copies, runs, scans_in_front(copies, big),
            all_moved(copies, 200))

        # Prepare pressed in the window, its scans checked and their lines flagged (one scan in ten
        # empty), against foliant-cli prepare in the same folder; timed by the window's own program.
        flagged = os.path.join(work, "flagged")
        fresh(os.path.join(flagged, "FRONT"))
        for n in range(1, SCANS + 1):
            data = b"" if n % 10 == 0 else jpeg(sizes[n - 1], b"scan %d" % n)
            write(os.path.join(flagged, "FRONT", f"IMG_{n}.JPG"), data)
        window = os.path.join(bin_dir, "window_prepare")
        if os.path.exists(window):
            done = subprocess.run([window, str(runs + 1), cli] + unit, cwd=flagged, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                  env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
            pairs = [tuple(float(x) for x in line.split()) for line in done.stdout.splitlines()][1:]
            if done.returncode != 0 or len(pairs) < runs:
                sys.exit(f"window_prepare failed (exit {done.returncode})")
            ratios = [a / b for a, b in pairs]
            print(f"{'window Prepare, 500 of 5,000 flagged  vs cli':<44} "
                  f"{statistics.median(a for a, _ in pairs):8.1f} ms {statistics.median(b for _, b in pairs):8.1f} ms"
                  f"   {min(ratios):5.2f} {statistics.median(ratios):5.2f} {max(ratios):5.2f}   -", flush=True)

        lists = os.path.join(work, "lists")
        fresh(os.path.join(lists, "FRONT"))
        for n in range(1, 21):
            write(os.path.join(lists, "FRONT", f"IMG_{n}.JPG"), jpeg(3000 + n, b"list %d" % n))
        lettered = "".join(f"{n} " * 650 for n in range(100, 500))  # 1 MB: 650 lettered sheets after each
        plain = os.path.join(work, "lists-plain")
        shutil.copytree(lists, plain)
        write(os.path.join(lists, "foliant.ini"),
              f"[TApplication.Form1.literalist_Lines]\r\nCount=1\r\nItem0={lettered}\r\n".encode())
        row(f"prepare, a {len(lettered) // 1024} KB lettered list  vs no list", "-",
            [cli, "prepare"] + unit, ["sh", "-c", f"cd {plain} && exec {cli} prepare {' '.join(unit)}"], lists, runs)
        print(f"load after: {load()}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
