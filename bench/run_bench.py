#!/usr/bin/env python3
"""The benchmark suite behind `make bench`.

For each table size it generates a synthetic table (fixed seed), then times
the literal path (GENESEL_LITERAL=1, up to 12,625 x 128), genesel with one
thread and with every core, the numpy peer (bench/peer_numpy.py) when numpy
is importable and the scikit-learn RFE peer (bench/peer_sklearn_rfe.py)
when scikit-learn is; it checks that every genesel report is identical to
the others, and prints wall times, speed-ups, peak memory against 3 x table
+ 50 MB, and beside each genesel time the floor model's time for it and the
share of the floor reached (floor / achieved). The floor (bench/
floor_model.py, whose docstring gives the formulas) is the larger of the
flop time and the byte time of the method's decompositions, pass by pass
and set by set, at kernel rates measured on this machine by
bench/kernel_rates.cpp (dot, axpy, rotation chain, update in place; one core and
every core). Then it measures loading speed.

Then 12,625 x 128 beside other work (bench/crowded.py): busy loops, runs
started together, CPU quotas, affinity, cores pinned beside work held to
others, and the Python package's threads and Dask workers.

    run_bench.py BUILD_DIR WORK_DIR [--quick] [--crowded] [--skip-largest] [--large]

--quick: the two small tables, and 7,000 x 72 beside other work.
--large: the cohorts of thousands instead (20,000 x 2,000, 20,000 x 5,000
and the whole transcriptome, 60,000 x 1,000): one run of each, the split
of the selection between the elimination passes and the judging
(bench/selection_split.cpp), and the peers bounded at an hour a run; then
repeated cv of 20,000 x 1,000 here and on a 3-worker Dask LocalCluster
(bench/cv_cluster.py, with the Python package of `make python`); this
takes hours.
--crowded: only that table, and only beside other work.
--skip-largest: without the 20,000 x 1,000 table (its one-thread run alone
takes several minutes).
--tables=12625x128,...: only these tables, and nothing beside other work.
--every-core-only: without the one-thread runs and the peers (for the
large tables, whose one-thread runs take hours).

A peer run is bounded by PEER_BOUND seconds; one that takes longer is
stopped and shown as ">bound".
"""
import os
import shutil
import subprocess
import sys
import time

import crowded
import floor_model

SIZES = [(3000, 38), (7000, 72), (12625, 128), (20000, 500), (20000, 1000)]
LARGE_SIZES = [(20000, 2000), (20000, 5000), (60000, 1000)]
LARGEST = (20000, 1000)
LITERAL_LIMIT = 12625 * 128  # larger tables take many minutes on the literal path
REPEATS = 3
PEER_BOUND = 3600  # seconds for one peer run
# Tables above this many values run each peer once, at its setting for
# large problems (every OpenBLAS thread; folds over every core).
PEER_ONE_SETTING = 10_000_000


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


def bounded(cmd, cwd, env, drop, bound):
    """Wall time of one run, or None when it is stopped after `bound` s."""
    full_env = {k: v for k, v in os.environ.items() if k not in drop and k != "GENESEL_THREADS"}
    full_env.update(env)
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, cwd=cwd, env=full_env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            start_new_session=True)
    try:
        _, err = proc.communicate(timeout=bound)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, 9)  # the peer and any fold workers it started
        proc.communicate()
        return None
    seconds = time.perf_counter() - start
    if proc.returncode != 0:
        sys.exit("benchmark run failed: %s\n%s" % (" ".join(cmd), err.decode(errors="replace")))
    return seconds


def peer_best(script, settings, folder):
    """The peer's best time over its settings (environment, extra
    arguments); None when every setting ran past PEER_BOUND."""
    drop = ("OPENBLAS_CORETYPE", "OPENBLAS_L2_SIZE")
    times = [bounded([sys.executable, script, "data.txt", "report.peer"] + extra, folder, env, drop, PEER_BOUND)
             for env, extra in settings]
    times = [t for t in times if t is not None]
    return min(times) if times else None


def repeats_for(genes, samples):
    # The largest table takes minutes a run; one run of it is enough.
    return 1 if genes * samples > 5_000_000 else REPEATS


def best(cmd, cwd, env=None, repeats=REPEATS):
    runs = [run(cmd, cwd, env) for _ in range(repeats)]
    return min(r[0] for r in runs), max(r[1] for r in runs)


def importable(module):
    try:
        return subprocess.run([sys.executable, "-c", "import " + module], capture_output=True).returncode == 0
    except OSError:
        return False


def tables(quick, crowded_only, crowded_size):
    """The tables of this run, from the options."""
    if crowded_only:
        return [crowded_size]
    chosen = SIZES[:2] if quick else SIZES
    if "--large" in sys.argv:
        chosen = LARGE_SIZES
    if "--skip-largest" in sys.argv:
        chosen = [t for t in chosen if t != LARGEST]
    for arg in sys.argv:
        if arg.startswith("--tables="):
            wanted = arg.split("=", 1)[1].split(",")
            chosen = [t for t in SIZES + LARGE_SIZES if "%dx%d" % t in wanted]
    return chosen


def cv_on_cluster(build, work, generate):
    """Repeated cv of 20,000 x 1,000 (5 folds x 3 repeats) here and on a
    3-worker LocalCluster (bench/cv_cluster.py), through the Python package
    that `make python` installs beside the build."""
    python = os.path.join(os.path.dirname(build), "python-env", "bin", "python")
    if not os.path.exists(python):
        print("cv on a cluster: not run (no Python package; make python builds it)")
        return
    folder = os.path.join(work, "20000x1000")
    os.makedirs(folder, exist_ok=True)
    data = os.path.join(folder, "data.txt")
    if not os.path.exists(data):
        subprocess.run([generate, "20000", "1000", "1", data], check=True)
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "cv_cluster.py")
    env = dict(os.environ, GENESEL_BUILD_DIR=build)
    done = subprocess.run([python, script, data, "5", "3", "3"], env=env, capture_output=True, text=True)
    print((done.stdout.strip().splitlines() or ["cv on a cluster: no output"])[-1])
    if done.returncode != 0:
        sys.exit("cv on a cluster: %s" % (done.stderr.strip() or "the outcomes differ"))


def main():
    build, work = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    quick = "--quick" in sys.argv
    crowded_only = "--crowded" in sys.argv
    genesel = os.path.join(build, "genesel")
    generate = os.path.join(build, "generate_table")
    load_speed = os.path.join(build, "load_speed")
    here = os.path.dirname(os.path.abspath(__file__))
    peer = os.path.join(here, "peer_numpy.py")
    rfe_peer = os.path.join(here, "peer_sklearn_rfe.py")
    cores = len(os.sched_getaffinity(0))
    have_numpy = importable("numpy")
    have_sklearn = have_numpy and importable("sklearn")
    os.makedirs(work, exist_ok=True)
    with open("/proc/loadavg") as f:
        load = " ".join(f.read().split()[:3])
    print("genesel benchmarks on %d cores, load average %s at the start; best of %d runs for genesel "
          "(one on tables above %d values)%s%s" %
          (cores, load, REPEATS, 5_000_000, "" if have_numpy else "; numpy not importable, no numpy peer",
           "" if have_sklearn else "; scikit-learn not importable, no RFE peer"))
    rates = floor_model.parse_rates(subprocess.run([os.path.join(build, "kernel_rates"), str(cores)],
                                                   capture_output=True, text=True, check=True).stdout)
    in_cache, memory = rates[0][1], rates[-1][1]
    print("kernel rates, L1-sized working set: dot %.1f / %.1f, axpy %.1f / %.1f, rotation %.1f / %.1f GFLOP/s;"
          " update in place from memory %.1f / %.1f GB/s (one core / %d cores)" %
          (in_cache[0] / 1e9, in_cache[4] / 1e9, in_cache[1] / 1e9, in_cache[5] / 1e9, in_cache[2] / 1e9,
           in_cache[6] / 1e9, memory[3] / 1e9, memory[7] / 1e9, cores))
    print("chains: %.2f / %.2f ns a dependent addition, %.1f / %.1f ns a sweep step (one core / %d cores)" %
          (rates.add[0] * 1e9, rates.add[1] * 1e9, rates.step[0] * 1e9, rates.step[1] * 1e9, cores))
    print("floor: the floor model's time (bench/floor_model.py), pass by pass the larger of the throughput time and"
          " the dependent chains' time, both given below each row; %%fl: floor / achieved; "
          "peers: best of their settings, bounded at %d s a run" % PEER_BOUND)
    header = "%-12s %9s %9s %8s %5s %9s %8s %5s %9s %9s %8s %8s %8s %8s %8s %8s" % (
        "table", "literal", "1 thread", "floor", "%fl", "default", "floor", "%fl", "numpy", "sklearn",
        "lit/1", "lit/all", "np/all", "sk/all", "peak MB", "limit MB")
    print(header)
    results = []
    over = []
    crowded_size = (7000, 72) if quick else (12625, 128)
    for genes, samples in tables(quick, crowded_only, crowded_size):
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
        every_core_only = "--every-core-only" in sys.argv
        one, mem1 = (None, 0.0) if every_core_only else timed("1 thread", {"GENESEL_THREADS": "1"})
        every, mem_all = timed("all cores", {})  # the default: every core
        if len(set(reports.values())) != 1:
            sys.exit("%s: the reports of %s differ" % (name, ", ".join(reports)))
        large = genes * samples > PEER_ONE_SETTING
        numpy_time = sklearn_time = None
        if have_numpy and not every_core_only:
            # The peer at its best: OpenBLAS with every core and with one
            # (its threads cost more than they give on small problems), and
            # without the kernel overrides some machines set for old builds.
            settings = [({}, [])] + ([] if large else [({"OPENBLAS_NUM_THREADS": "1"}, [])])
            numpy_time = peer_best(peer, settings, folder)
        if have_sklearn and not every_core_only:
            # One OpenBLAS thread and the folds in this process; or every
            # OpenBLAS thread for the passes and the folds over every core
            # (joblib's workers, which limit their own BLAS threads).
            settings = ([] if large else [({"OPENBLAS_NUM_THREADS": "1"}, ["1"])]) + [({}, ["-1"])]
            sklearn_time = peer_best(rfe_peer, settings, folder)
        through_one, chains_one, floor_one = floor_model.floor_terms(genes, samples, rates, 1)
        through_all, chains_all, floor_all = floor_model.floor_terms(genes, samples, rates, cores)
        table_mb = genes * samples * 8 / 1e6
        limit = 3 * table_mb + 50
        peak = max(mem1, mem_all)
        if peak > limit:
            over.append(name)
        fmt = lambda v: "%9.2f" % v if v is not None else "%9s" % (">%d" % PEER_BOUND)
        fmt_opt = lambda v: "%9.2f" % v if v is not None else "%9s" % "-"
        ratio = lambda a, b: "%7.1fx" % (a / b) if a is not None and b else "%8s" % "-"
        share = lambda f, t: "%4.0f%%" % (100 * f / t) if t else "%5s" % "-"
        print("%-12s %s %s %8.2f %s %s %8.2f %s %s %s %s %s %s %s %8.0f %8.0f%s" % (
            name, fmt_opt(literal), fmt_opt(one), floor_one, share(floor_one, one), fmt_opt(every), floor_all,
            share(floor_all, every), fmt(numpy_time) if have_numpy and not every_core_only else fmt_opt(None),
            fmt(sklearn_time) if have_sklearn and not every_core_only else fmt_opt(None), ratio(literal, one), ratio(literal, every),
            ratio(numpy_time, every), ratio(sklearn_time, every), peak, limit, "  OVER" if peak > limit else ""))
        print("%-12s floor terms: throughput %.2f s, chains %.2f s on one thread; throughput %.2f s, chains %.2f s"
              " on %d" % ("", through_one, chains_one, through_all, chains_all, cores))
        if "--large" in sys.argv:
            split = subprocess.run([os.path.join(build, "selection_split"), data], capture_output=True, text=True,
                                   check=True).stdout.split()
            print("%-12s selection on %d threads: passes %s s, judging %s s (the sets not judged, then judged)"
                  % ("", cores, split[1], split[3]))
        results.append((name, literal, one, every, numpy_time, peak, limit, sklearn_time, floor_one, floor_all))
        sys.stdout.flush()
    if over:
        print("peak memory above 3 x table + 50 MB: %s" % ", ".join(over))

    if "--large" in sys.argv:
        cv_on_cluster(build, work, generate)
    if "--large" in sys.argv or any(a.startswith("--tables=") for a in sys.argv):
        return
    crowded.crowded_rows(build, work, cores, crowded_size)
    quiet = {r[0]: r for r in results}.get("%dx%d" % crowded_size)
    if quiet:
        print("quiet, for comparison: %.2f s at the default, %.2f s on one thread" % (quiet[3], quiet[2]))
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
