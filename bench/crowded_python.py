"""The Python rows of the crowded bench: four threads calling select at
once, and cross_validate on a LocalCluster of 3 workers against the local
call; run by bench/crowded.py with the interpreter of the installed package.

    crowded_python.py DATAFILE CORES REPEATS
"""
import sys
import threading
import time

import genesel


def timed(work, repeats):
    best = None
    for _ in range(repeats):
        start = time.perf_counter()
        work()
        seconds = time.perf_counter() - start
        best = seconds if best is None or seconds < best else best
    return best


def line(label, default, one, fixed, count):
    f = lambda v: "%8.2f" % v if v is not None else "%8s" % "-"
    r = lambda a, b: "%7.2f" % (a / b) if a is not None and b else "%7s" % "-"
    return "%-52s %s %s %-16s %s %s" % (label, f(default), f(one), "%s (%s)" % (f(fixed), count), r(one, default),
                                        r(default, fixed))


def main():
    path, cores, repeats = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    data = genesel.read_data(path)
    table, labels = data.table.to_numpy(), data.labels.to_numpy()

    def four_at_once(threads):
        def work():
            calls = [threading.Thread(target=genesel.select, args=(table, labels),
                                      kwargs={"genes": "rows", "threads": threads}) for _ in range(4)]
            for c in calls:
                c.start()
            for c in calls:
                c.join()
        return timed(work, repeats)

    split = max(1, cores // 4)
    print(line("(f) four Python threads calling select at once", four_at_once(None), four_at_once(1),
               four_at_once(split), split))
    sys.stdout.flush()

    try:
        from dask.distributed import Client, LocalCluster
    except ImportError:
        print("(f) the LocalCluster row: skipped: dask.distributed is not importable")
        return
    local = timed(lambda: genesel.cross_validate(table, labels, genes="rows", folds=5, repeats=3), repeats)
    per_worker = max(1, cores // 3)
    with LocalCluster(n_workers=3, threads_per_worker=per_worker, dashboard_address=None) as cluster, \
            Client(cluster) as client:
        remote = timed(lambda: genesel.cross_validate(table, labels, genes="rows", folds=5, repeats=3, client=client),
                       repeats)
    print("%-52s %8.2f   (local call %.2f; cluster / local %.2f)" % (
        "(f) cross_validate, 5 folds x 3, LocalCluster of 3", remote, local, remote / local))


if __name__ == "__main__":
    main()
