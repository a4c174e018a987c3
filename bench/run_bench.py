#!/usr/bin/env python3
"""The benchmark suite behind `make bench`.

For each table size it generates a synthetic table (fixed seed), then times
the literal path (GENESEL_LITERAL=1), genesel with one thread and with every
core, and the numpy peer (bench/peer_numpy.py) when numpy is importable;
it checks that every genesel report is identical to the others, and prints
wall times, speed-ups and peak memory. Then it measures loading speed.

    run_bench.py BUILD_DIR WORK_DIR [--quick]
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
    full_env = {k: v for k, v in os.environ.items() if k not in drop}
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


def main():
    build, work = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    quick = "--quick" in sys.argv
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
        "table", "literal", "1 thread", "%d thr" % cores, "numpy", "lit/1", "lit/all", "np/all",
        "peak MB", "limit MB")
    print(header)
    results = []
    for genes, samples in (SIZES[:2] if quick else SIZES):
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
        every, mem_all = timed("all cores", {"GENESEL_THREADS": str(cores)})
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
