"""genesel beside other work, the rows `make bench` ends with (and
`BENCH_FLAGS=--crowded` runs alone): each situation at the default thread
count, on one thread and at the best fixed thread count of a few tried, in
the same run, best of REPEATS. The load is started and ended here.

  (a) a busy loop on every core;
  (b) N runs started together (N = 2, 4, 8 and every core), the time for
      all of them, against N one-thread runs and the split of the cores
      between them (each at about cores / N threads);
  (c) a CPU quota of 2 and of 4 cores (a cgroup made here, as docker
      --cpus, Kubernetes limits and Slurm's cgroups make one; skipped with
      a word where no cgroup can be made);
  (d) two cores by affinity (taskset -c 0,1);
  (e) pinned to the free cores while busy loops keep about 20 threads
      runnable on two other cores (a node whose jobs have cpusets of their
      own);
  (f) from Python: four threads calling select at once, against the split
      of the cores between them; a LocalCluster of 3 workers running
      cross_validate against the local call (skipped without the package or
      Dask).
"""
import os
import shutil
import subprocess
import sys
import time

REPEATS = 3
BUSY_SECONDS = 900  # a busy loop ends itself after this, whatever happens to the bench


def environment(threads):
    """The environment of a run: GENESEL_THREADS=threads, or unset (None)
    for the default count."""
    env = {k: v for k, v in os.environ.items() if k != "GENESEL_THREADS"}
    if threads is not None:
        env["GENESEL_THREADS"] = str(threads)
    return env


def start_busy_loops(count, cpus=None):
    """Busy loops, each ending itself after BUSY_SECONDS; held to `cpus`
    (a list) when given."""
    code = "import time\nend = time.time() + %d\nwhile time.time() < end: pass\n" % BUSY_SECONDS
    pin = (lambda: os.sched_setaffinity(0, cpus)) if cpus else None
    return [subprocess.Popen([sys.executable, "-c", code], preexec_fn=pin) for _ in range(count)]


def stop(processes):
    for p in processes:
        p.kill()
    for p in processes:
        p.wait()


def together(cmd, folders, threads, prepare=None):
    """Wall time of one run of `cmd` in each folder, all started at once."""
    start = time.perf_counter()
    procs = [subprocess.Popen(cmd, cwd=f, env=environment(threads), stdout=subprocess.DEVNULL, preexec_fn=prepare)
             for f in folders]
    codes = [p.wait() for p in procs]
    seconds = time.perf_counter() - start
    if any(codes):
        sys.exit("benchmark run failed: %s" % " ".join(cmd))
    return seconds


def best(cmd, folders, threads, prepare=None):
    return min(together(cmd, folders, threads, prepare) for _ in range(REPEATS))


def side_by_side(folder, work, name, count):
    """`count` folders that read the table of `folder`, for runs at once."""
    folders = []
    for k in range(count):
        f = os.path.join(work, "%s-together-%d" % (name, k))
        os.makedirs(f, exist_ok=True)
        if not os.path.exists(os.path.join(f, "data.txt")):
            os.symlink(os.path.join(folder, "data.txt"), os.path.join(f, "data.txt"))
        shutil.copy(os.path.join(folder, "parameter.txt"), f)
        folders.append(f)
    return folders


class Row:
    """One situation's figures: the default, one thread, and the best of
    the fixed counts tried, in seconds."""

    def __init__(self, label, default, one, fixed):
        self.label, self.default, self.one = label, default, one
        self.best_count, self.best = min(fixed.items(), key=lambda kv: kv[1]) if fixed else (None, None)

    def line(self):
        f = lambda v: "%8.2f" % v if v is not None else "%8s" % "-"
        r = lambda a, b: "%7.2f" % (a / b) if a is not None and b else "%7s" % "-"
        best = "%s (%s)" % (f(self.best), self.best_count) if self.best is not None else "%8s" % "-"
        return "%-52s %s %s %-16s %s %s" % (self.label, f(self.default), f(self.one), best,
                                            r(self.one, self.default), r(self.default, self.best))


def cgroup_runner(cores, name):
    """A preexec function that moves the child into a cgroup with a CPU
    quota of `cores`, and the function that removes the cgroup; or (None,
    None, why) where none can be made."""
    period = 100000
    v2 = "/sys/fs/cgroup/cgroup.controllers"
    candidates = []
    if os.path.exists(v2):
        candidates.append(("/sys/fs/cgroup", "cpu.max", "%d %d" % (cores * period, period), None))
    for v1 in ("/sys/fs/cgroup/cpu,cpuacct", "/sys/fs/cgroup/cpu"):
        if os.path.exists(os.path.join(v1, "cpu.cfs_quota_us")):
            candidates.append((v1, "cpu.cfs_quota_us", str(cores * period), ("cpu.cfs_period_us", str(period))))
    for top, quota_file, quota, period_file in candidates:
        folder = os.path.join(top, name)
        try:
            os.makedirs(folder, exist_ok=True)
            if period_file:
                with open(os.path.join(folder, period_file[0]), "w") as f:
                    f.write(period_file[1])
            with open(os.path.join(folder, quota_file), "w") as f:
                f.write(quota)
        except OSError:
            continue
        procs = os.path.join(folder, "cgroup.procs")

        def enter(procs=procs):
            with open(procs, "w") as f:
                f.write(str(os.getpid()))

        def remove(folder=folder):
            try:
                os.rmdir(folder)
            except OSError:
                pass

        return enter, remove, None
    return None, None, "no cgroup with a CPU quota can be made here (not root, or no cpu controller)"


def python_rows(build, folder, cores):
    """(f): the Python package's rows, or a line saying why they are skipped."""
    python = os.path.join(os.path.dirname(build.rstrip("/")), "python-env", "bin", "python")
    if not os.path.exists(python):
        return ["(f) skipped: the Python package is not installed (make python)"]
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "crowded_python.py")
    done = subprocess.run([python, script, os.path.join(folder, "data.txt"), str(cores), str(REPEATS)],
                          capture_output=True, text=True, env=environment(None))
    if done.returncode != 0:
        return ["(f) skipped: %s" % (done.stderr.strip().splitlines() or ["the Python rows failed"])[-1]]
    return done.stdout.rstrip("\n").splitlines()


def crowded_rows(build, work, cores, size):
    genes, samples = size
    name = "%dx%d" % (genes, samples)
    folder = os.path.join(work, name)
    genesel = [os.path.join(build, "genesel")]
    print("\n%s beside other work (best of %d; seconds; 'best fixed' is the best of the fixed thread counts tried,"
          " with the count)" % (name, REPEATS))
    print("%-52s %8s %8s %-16s %7s %7s" % ("situation", "default", "1 thread", "best fixed", "1/def", "def/best"))
    rows = []

    def row(label, cmd, folders, fixed_counts, prepare=None, one=True):
        default = best(cmd, folders, None, prepare)
        single = best(cmd, folders, 1, prepare) if one else None
        fixed = {k: best(cmd, folders, k, prepare) for k in fixed_counts}
        r = Row(label, default, single, fixed)
        print(r.line())
        sys.stdout.flush()
        rows.append(r)

    loops = start_busy_loops(cores)
    try:
        row("(a) a busy loop on each of %d cores" % cores, genesel, [folder], sorted({2, 4, cores // 2, cores}))
    finally:
        stop(loops)

    for n in sorted({2, 4, 8, cores}):
        if n > cores:
            continue
        folders = side_by_side(folder, work, name, n)
        row("(b) %d runs started together, all of them" % n, genesel, folders, [max(1, cores // n)])
        reports = {open(os.path.join(f, "report.txt"), "rb").read() for f in folders + [folder]}
        if len(reports) != 1:
            sys.exit("%s: the reports of the runs side by side differ" % name)

    for quota in (2, 4):
        if quota >= cores:
            continue
        enter, remove, why = cgroup_runner(quota, "genesel-bench-%d-%d" % (os.getpid(), quota))
        if enter is None:
            print("(c) a quota of %d cores: skipped: %s" % (quota, why))
            continue
        try:
            row("(c) a CPU quota of %d cores" % quota, genesel, [folder], sorted({max(1, quota - 1), quota, quota + 1}),
                prepare=enter)
        finally:
            remove()

    if shutil.which("taskset") and cores >= 2:
        row("(d) taskset -c 0,1", ["taskset", "-c", "0,1"] + genesel, [folder], [2])

    mask = sorted(os.sched_getaffinity(0))
    if len(mask) >= 6:
        others, free = mask[-2:], mask[:-2]
        loops = start_busy_loops(20, others)
        try:
            pin = ["taskset", "-c", ",".join(map(str, free))]
            row("(e) on %d free cores, 20 busy loops on 2 others" % len(free), pin + genesel, [folder], [len(free)],
                one=False)
        finally:
            stop(loops)

    for line in python_rows(build, folder, cores):
        print(line)
    sys.stdout.flush()
    return rows
