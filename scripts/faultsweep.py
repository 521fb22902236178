#!/usr/bin/env python3
"""One injected system-call fault at a time, at every call of a kind, in each job of foliant-cli.

    python3 scripts/faultsweep.py BUILD/bin/foliant-cli [KIND ...]     (needs strace; about ten minutes)

For each job (prepare, move, copy, sha, resume, undo, verify) the folder is made afresh, the job
runs under strace with one fault injected at the N-th call of KIND, and the outcome is judged:
  ok        exit 0 and the disk is right (the plan printed right, the unit folder as a clean run
            leaves it, the scans back in FRONT after undo)
  reported  exit != 0 with a message, nothing lost, and a clean resume, else undo, ends right
  WRONG     exit 0 with a wrong result, a lost or changed scan, or no clean way back
"""
import collections, hashlib, os, re, shutil, subprocess, sys, tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bench"))
import disk_rows as d  # noqa: E402

CLI = os.path.abspath(sys.argv[1])
KINDS = sys.argv[2:] or ["openat", "read", "write", "pwrite64", "fsync", "fdatasync", "sync_file_range",
                         "getdents64", "renameat2", "rename", "renameat", "unlink", "unlinkat", "mkdir",
                         "mkdirat", "rmdir", "ftruncate", "copy_file_range", "sendfile", "fallocate",
                         "statx", "newfstatat", "fstat", "close", "lseek", "pread64", "syncfs", "flock",
                         "fcntl", "linkat", "link"]
# A folder of this sweep's own, so that two sweeps at once (or a sweep beside a benchmark) never
# work in each other's files.
ROOT = tempfile.mkdtemp(prefix="foliant-faultsweep-", dir=os.environ.get("SWEEP_DIR", "/dev/shm"))
FIELDS = ["prefix=АРХ", "fond=12", "Opic=3", "delo=45", "list=1"]
SCANS = 12
ERRORS = {"getdents64": ["EIO", "EINTR"], "write": ["EIO", "ENOSPC"], "pwrite64": ["ENOSPC"],
          "fallocate": ["ENOSPC"], "copy_file_range": ["EIO", "ENOSPC"]}
MAXPOINTS = int(os.environ.get("SWEEP_MAX", "250"))


def scans():
    return {f"IMG_{n}.JPG": d.jpeg(2000 + 37 * n, b"scan %d" % n) for n in range(1, SCANS + 1)}


def tree(path):
    out = {}
    for base, dirs, files in os.walk(path):
        for f in files:
            p = os.path.relpath(os.path.join(base, f), path)
            if os.path.basename(p).startswith("foliant"):
                continue
            with open(os.path.join(base, f), "rb") as fh:
                out[p] = hashlib.sha256(fh.read()).hexdigest()
    return out


def run(work, args, inject=None):
    cmd = [CLI] + args
    log = os.path.join(ROOT, "strace.log")
    if inject:
        kind, err, n = inject
        cmd = ["strace", "-f", "-qq", "-y", "-o", log, "-e", f"trace={kind}",
               "-e", f"inject={kind}:error={err}:when={n}"] + cmd
    p = subprocess.run(cmd, cwd=work, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    hit = ""
    if inject:
        with open(log, errors="replace") as f:
            hits = [l.strip() for l in f if "(INJECTED)" in l]
        hit = hits[0] if hits else None
    return p.returncode, p.stdout.decode(errors="replace"), p.stderr.decode(errors="replace"), hit


def fresh(work):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "FRONT"))
    for name, data in scans().items():
        d.write(os.path.join(work, "FRONT", name), data)


CUT = ("renameat2", "EIO", 6)  # a run that failed half-way, for resume and undo to settle
JOBS = {
    # name: (what runs before the job, with the fault it meets, if any; the job)
    "prepare": (None, ["prepare"] + FIELDS),
    "move": (None, ["rename", "--yes"] + FIELDS),
    "copy": (None, ["rename", "--yes", "withcopy=1"] + FIELDS),
    "sha": (None, ["rename", "--yes", "withsha=1"] + FIELDS),
    "resume": ((["rename", "--yes", "withsha=1"] + FIELDS, CUT), ["resume", "--yes"]),
    "undo": ((["rename", "--yes", "withsha=1"] + FIELDS, None), ["undo", "--yes"]),
    "undo-cut": ((["rename", "--yes", "withsha=1"] + FIELDS, CUT), ["undo", "--yes"]),
    "verify": ((["rename", "--yes", "withsha=1"] + FIELDS, None), None),
}


def setup_job(job, work):
    fresh(work)
    before = JOBS[job][0]
    if before:
        run(work, before[0], before[1])


def reference(job):
    work = os.path.join(ROOT, "ref-" + job)
    setup_job(job, work)
    args = JOBS[job][1]
    if args is None:
        unit = [e for e in os.listdir(work) if e.startswith("АРХ")][0]
        args = ["verify", unit]
    out = run(work, args)
    assert out[0] == 0, (job, out)
    return args, out, tree(work)


def main():
    original = tree_of_fresh()
    table = collections.OrderedDict()
    wrong = []
    for job in JOBS:
        args, ref, ref_tree = reference(job)
        for kind in KINDS:
            for err in ERRORS.get(kind, ["EIO"]):
                counts = collections.Counter()
                for n in range(1, MAXPOINTS + 1):
                    work = os.path.join(ROOT, "w")
                    setup_job(job, work)
                    before = tree(work)
                    rc, out, errtext, hit = run(work, args, (kind, err, n))
                    if hit is None:
                        break  # past the last call of this kind
                    verdict, why = judge(job, work, rc, out, errtext, ref, ref_tree, before, original)
                    counts[verdict] += 1
                    if verdict == "WRONG":
                        wrong.append((job, kind, err, n, why, hit, rc, errtext.strip()[:300]))
                if sum(counts.values()):
                    table[(job, kind, err)] = counts
                    print(f"{job:8} {kind:16} {err:6} points {sum(counts.values()):4}  " +
                          "  ".join(f"{k} {v}" for k, v in sorted(counts.items())), flush=True)
    shutil.rmtree(ROOT, ignore_errors=True)
    print("\nWRONG outcomes:")
    for w in wrong:
        print(w)


def tree_of_fresh():
    work = os.path.join(ROOT, "orig")
    fresh(work)
    return tree(work)


def judge(job, work, rc, out, errtext, ref, ref_tree, before, original):
    now = tree(work)
    if rc < 0:
        return "WRONG", f"killed by signal {-rc}"
    if job == "prepare" or job == "verify":
        if rc == 0:
            if out != ref[1]:
                return "WRONG", "exit 0, output differs"
            if errtext != ref[2]:
                return "ok-warned", ""
            return "ok", ""
        if not errtext.strip():
            return "WRONG", "exit != 0 without a message"
        if now != before:
            return "WRONG", "a read-only job changed the disk"
        return "reported", ""
    # jobs that change the disk: nothing lost at any point
    contents = set(now.values())
    lost = [p for p, h in original.items() if h not in contents]
    if lost:
        return "WRONG", f"lost {lost[:3]}"
    if rc == 0:
        if job.startswith("undo"):
            return ("ok", "") if now == original else ("WRONG", "undo said done, disk not back")
        return ("ok", "") if now == ref_tree else ("WRONG", "exit 0, disk not as a clean run")
    if not errtext.strip():
        return "WRONG", "exit != 0 without a message"
    # settle it with clean runs
    if job.startswith("undo"):
        if now == original and "Продолжить отмену" not in errtext:
            return "reported", ""  # all back; only what followed (the journal's flush, the output) failed
        rc2 = run(work, ["undo", "--yes"])[0]
        if rc2 == 0 and tree(work) == original:
            return "reported", ""
        return "WRONG", f"a clean undo after it: rc {rc2}, disk back {tree(work) == original}"
    rc2, _, e2, _ = run(work, ["resume", "--yes"])
    if rc2 == 0 and tree(work) == ref_tree:
        return "reported", ""
    rc3, _, e3, _ = run(work, ["undo", "--yes"])
    if tree(work) == original:
        return "reported", ""
    return "WRONG", f"resume rc {rc2} ({e2.strip()[:120]}), undo rc {rc3} ({e3.strip()[:120]})"


if __name__ == "__main__":
    main()
