#!/usr/bin/env python3
"""The benchmark suite behind `make bench`.

For each table size it generates a synthetic table (fixed seed), then times
the literal path (GENESEL_LITERAL=1), genesel with one thread and with every
core, and the numpy peer (bench/peer_numpy.py) when numpy is importable;
it checks that every genesel report is identical to the others, and prints
wall times, speed-ups and peak memory. Then it measures loading speed.

Then 12,625 x 128 beside other work: a busy loop on every core, four runs
at once, two cores only (taskset), and the floor a triad loop's bandwidth
sets for the decomposition's sweeps.

    run_bench.py BUILD_DIR WORK_DIR [--quick] [--crowded]

--quick: the two small tables, and 7,000 x 72 beside other work.
--crowded: only that table, and only beside other work.
"""
import os
import shutil
import subprocess
import sys
import time

SIZES = [(3000, 38), (7000, 72), (12625, 128), (20000, 500)]
LITERAL_LIMIT = 12625 * 128  # larger tables take many minutes on the literal path
REPEATS = 3


def run(cmd, cwd, env=None, drop=()):
    """Wall time and peak resident memory (MB) of one run, with `env` added
    to the environment and the variables in `drop` removed."""
    full_env = {k: v for k, v in os.environ.items() if k not in drop and k != "GENESEL_THREADS"}
    full_env.update(env or {})
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, cwd=cwd, env=full_env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    seconds = time.perf_counter() - start
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("benchmark run failed: %s\n%s" % (" ".join(cmd), err))
    return seconds, usage.ru_maxrss / 1024.0


def repeats_for(genes, samples):
    # The largest table takes minutes a run; one run of it is enough.
    return 1 if genes * samples > 5_000_000 else REPEATS


def best(cmd, cwd, env=None, repeats=REPEATS):
    runs = [run(cmd, cwd, env) for _ in range(repeats)]
    return min(r[0] for r in runs), max(r[1] for r in runs)


def numpy_available():
    try:
        return subprocess.run([sys.executable, "-c", "import numpy"], capture_output=True).returncode == 0
    except OSError:
        return False


BUSY_SECONDS = 900  # a busy loop ends itself after this, whatever happens to the bench


def start_busy_loops(count):
    """One busy loop per core, each ending itself after BUSY_SECONDS."""
    code = "import time\nend = time.time() + %d\nwhile time.time() < end: pass\n" % BUSY_SECONDS
    return [subprocess.Popen([sys.executable, "-c", code]) for _ in range(count)]


def stop_busy_loops(loops):
    for p in loops:
        p.kill()
    for p in loops:
        p.wait()


def together(cmd, folders, env):
    """Wall time of one run of `cmd` in each folder, all started at once."""
    full_env = {k: v for k, v in os.environ.items() if k != "GENESEL_THREADS"}
    full_env.update(env)
    start = time.perf_counter()
    procs = [subprocess.Popen(cmd, cwd=f, env=full_env, stdout=subprocess.DEVNULL) for f in folders]
    codes = [p.wait() for p in procs]
    seconds = time.perf_counter() - start
    if any(codes):
        sys.exit("benchmark run failed: %s" % " ".join(cmd))
    return seconds


def peer_time(cmd_prefix, peer, folder):
    drop = ("OPENBLAS_CORETYPE", "OPENBLAS_L2_SIZE")
    return min(run(cmd_prefix + [sys.executable, peer, "data.txt", "report.numpy"], folder, env, drop)[0]
               for env in ({}, {"OPENBLAS_NUM_THREADS": "1"}))


def crowded_rows(genesel, triad, peer, work, cores, have_numpy, results, size):
    """genesel beside other work: (a) a busy loop on every core, (b) four
    runs at once, (c) two cores only; then (d) the memory-bandwidth floor."""
    genes, samples = size
    name = "%dx%d" % (genes, samples)
    folder = os.path.join(work, name)
    fmt = lambda v: "%9.2f" % v if v is not None else "%9s" % "-"
    ratio = lambda a, b: "%7.1fx" % (a / b) if a is not None and b else "%8s" % "-"
    every = {}  # the default count: every core, fewer owners when the cores are busy
    one = {"GENESEL_THREADS": "1"}
    print("\n%s beside other work (best of %d; seconds)" % (name, REPEATS))
    print("%-34s %9s %9s %9s %8s %8s" % ("setting", "default", "1 thread", "numpy", "1/def", "np/def"))

    loops = start_busy_loops(cores)
    try:
        a_all = best([genesel], folder, every)[0]
        a_one = best([genesel], folder, one)[0]
        a_np = peer_time([], peer, folder) if have_numpy else None
    finally:
        stop_busy_loops(loops)
    print("%-34s %s %s %s %s %s" % ("(a) a busy loop on each of %d cores" % cores, fmt(a_all), fmt(a_one), fmt(a_np),
                                     ratio(a_one, a_all), ratio(a_np, a_all)))

    folders = []
    for k in range(4):
        f = os.path.join(work, "%s-together-%d" % (name, k))
        os.makedirs(f, exist_ok=True)
        if not os.path.exists(os.path.join(f, "data.txt")):
            os.symlink(os.path.join(folder, "data.txt"), os.path.join(f, "data.txt"))
        shutil.copy(os.path.join(folder, "parameter.txt"), f)
        folders.append(f)
    b_all = min(together([genesel], folders, every) for _ in range(REPEATS))
    b_one = min(together([genesel], folders, one) for _ in range(REPEATS))
    reports = {open(os.path.join(f, "report.txt"), "rb").read() for f in folders + [folder]}
    if len(reports) != 1:
        sys.exit("%s: the reports of the runs side by side differ" % name)
    print("%-34s %s %s %9s %s" % ("(b) four runs at once, total", fmt(b_all), fmt(b_one), "-", ratio(b_one, b_all)))

    pin = ["taskset", "-c", "0,1"]
    if shutil.which("taskset"):
        c_all = best(pin + [genesel], folder, {})[0]
        c_one = best(pin + [genesel], folder, one)[0]
        c_np = peer_time(pin, peer, folder) if have_numpy else None
        print("%-34s %s %s %s %s %s" % ("(c) taskset -c 0,1", fmt(c_all), fmt(c_one), fmt(c_np), ratio(c_one, c_all),
                                         ratio(c_np, c_all)))

    # (d) The bandwidth a triad sees, and the time the two sweeps per
    # Householder column would take at it, beside the quiet run's time.
    out = subprocess.run([triad, str(genes), str(samples), str(cores)], capture_output=True, text=True, check=True)
    _, _, _, bw_one, bw_all, floor_one, floor_all = out.stdout.split()
    quiet = {r[0]: r for r in results}.get(name)
    print("(d) triad bandwidth: %s GB/s on one thread, %s GB/s on %d; floor of the sweeps %s s on one thread,"
          " %s s on %d (achieved, whole run: %s s on one thread, %s s on %d)" %
          (bw_one, bw_all, cores, floor_one, floor_all, cores,
           "%.2f" % quiet[2] if quiet else "-", "%.2f" % quiet[3] if quiet else "-", cores))
    sys.stdout.flush()


def main():
    build, work = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    quick = "--quick" in sys.argv
    crowded_only = "--crowded" in sys.argv
    genesel = os.path.join(build, "genesel")
    generate = os.path.join(build, "generate_table")
    load_speed = os.path.join(build, "load_speed")
    peer = os.path.join(os.path.dirname(os.path.abspath(__file__)), "peer_numpy.py")
    cores = len(os.sched_getaffinity(0))
    have_numpy = numpy_available()
    os.makedirs(work, exist_ok=True)
    print("genesel benchmarks on %d cores; best of %d runs for genesel%s" %
          (cores, REPEATS, "" if have_numpy else "; numpy not importable, no peer"))
    header = "%-12s %9s %9s %9s %9s %8s %8s %8s %10s %10s" % (
        "table", "literal", "1 thread", "default", "numpy", "lit/1", "lit/all", "np/all",
        "peak MB", "limit MB")
    print(header)
    results = []
    crowded_size = (7000, 72) if quick else (12625, 128)
    for genes, samples in ([crowded_size] if crowded_only else SIZES[:2] if quick else SIZES):
        name = "%dx%d" % (genes, samples)
        folder = os.path.join(work, name)
        os.makedirs(folder, exist_ok=True)
        data = os.path.join(folder, "data.txt")
        if not os.path.exists(data):
            subprocess.run([generate, str(genes), str(samples), "1", data], check=True)
        with open(os.path.join(folder, "parameter.txt"), "w") as f:
            f.write("benchmark\ndata.txt report.txt\n")

        reports = {}

        def timed(label, env, repeats=repeats_for(genes, samples)):
            t, mem = best([genesel], folder, env, repeats)
            with open(os.path.join(folder, "report.txt"), "rb") as f:
                reports[label] = f.read()
            return t, mem

        literal = None
        if genes * samples <= LITERAL_LIMIT:
            literal, _ = timed("literal", {"GENESEL_LITERAL": "1"}, repeats=1)
        one, mem1 = timed("1 thread", {"GENESEL_THREADS": "1"})
        every, mem_all = timed("all cores", {})  # the default: every core
        if len(set(reports.values())) != 1:
            sys.exit("%s: the reports of %s differ" % (name, ", ".join(reports)))
        numpy_time = None
        if have_numpy:
            # The peer at its best: OpenBLAS with every core and with one
            # (its threads cost more than they give on small problems), and
            # without the kernel overrides some machines set for old builds.
            drop = ("OPENBLAS_CORETYPE", "OPENBLAS_L2_SIZE")
            numpy_time = min(run([sys.executable, peer, "data.txt", "report.numpy"], folder, env, drop)[0]
                             for env in ({}, {"OPENBLAS_NUM_THREADS": "1"}))
        table_mb = genes * samples * 8 / 1e6
        limit = 3 * table_mb + 50
        fmt = lambda v: "%9.2f" % v if v is not None else "%9s" % "-"
        ratio = lambda a, b: "%7.1fx" % (a / b) if a is not None and b else "%8s" % "-"
        print("%-12s %s %s %s %s %s %s %s %10.0f %10.0f" % (
            name, fmt(literal), fmt(one), fmt(every), fmt(numpy_time), ratio(literal, one), ratio(literal, every),
            ratio(numpy_time, every), max(mem1, mem_all), limit))
        results.append((name, literal, one, every, numpy_time, max(mem1, mem_all), limit))
        sys.stdout.flush()

    crowded_rows(genesel, os.path.join(build, "triad"), peer, work, cores, have_numpy, results, crowded_size)
    if crowded_only:
        return

    # Loading: a 20,000 x 1,000 table (about 300 MB of text), or a smaller
    # one in the quick run.
    genes, samples = (20000, 1000) if not quick else (5000, 200)
    big = os.path.join(work, "load-%dx%d.txt" % (genes, samples))
    if not os.path.exists(big):
        subprocess.run([generate, str(genes), str(samples), "2", big], check=True)
    subprocess.run([load_speed, big], check=True, stdout=sys.stdout)
    subprocess.run([load_speed, big], check=True, stdout=sys.stdout)


if __name__ == "__main__":
    main()
