#!/usr/bin/python3
"""Repeated cross-validation of a large table on this machine and on a
Dask cluster of worker processes: the same outcome, and the times of both.

genesel.cross_validate(table, labels, folds=FOLDS, repeats=REPEATS) runs
here on every core (each fold's selection on one thread, the folds side by
side), then with client= on a LocalCluster of WORKERS worker processes that
share the cores (threads_per_worker = cores / WORKERS), each fold a task.
The table goes to each worker once: the run checks that every worker holds
exactly one copy of it once the first fold is done. It then compares the two
outcomes field by field (every fold's sets, every prediction, the errors)
and prints

    cv FOLDS x REPEATS on GENES x SAMPLES: local SECONDS, cluster of WORKERS SECONDS (RATIO), equal, one copy a worker

    make python && build/python-env/bin/python bench/cv_cluster.py DATA_FILE [FOLDS [REPEATS [WORKERS]]]
"""
import os
import sys
import time


def outcome_fields(outcome):
    """What must agree between two runs, round by round."""
    rounds = outcome.repeats if hasattr(outcome, "repeats") else [outcome]
    return [(r.sizes, r.honest_errors, r.report_errors, r.predictions, r.fold_of, r.fold_sets, r.report_sets,
             r.fold_chosen_sizes, r.procedure_errors) for r in rounds]


def main():
    if len(sys.argv) < 2 or len(sys.argv) > 5:
        sys.exit("usage: cv_cluster.py DATA_FILE [FOLDS [REPEATS [WORKERS]]]")
    data = sys.argv[1]
    folds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    repeats = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    workers = int(sys.argv[4]) if len(sys.argv) > 4 else 3
    import numpy as np
    from dask import distributed

    import genesel

    cores = len(os.sched_getaffinity(0))
    loaded = genesel.read_data(data)
    table, labels = loaded.table, loaded.labels
    genes, samples = table.shape
    with open("/proc/loadavg") as f:
        load = " ".join(f.read().split()[:3])
    print("cv %d x %d on %d x %d, %d cores, load average %s at the start" % (folds, repeats, genes, samples, cores, load))
    sys.stdout.flush()

    start = time.perf_counter()
    local = genesel.cross_validate(table, labels, genes="rows", folds=folds, repeats=repeats, threads=cores)
    local_seconds = time.perf_counter() - start

    per_worker = max(1, cores // workers)
    with distributed.LocalCluster(n_workers=workers, threads_per_worker=per_worker, processes=True,
                                  dashboard_address=None) as cluster:
        with distributed.Client(cluster) as client:
            client.wait_for_workers(workers)

            def copies_of_table(dask_worker, shape=(genes, samples)):
                return sum(1 for value in dask_worker.data.values()
                           if isinstance(value, np.ndarray) and value.shape == shape)

            # The copies each worker holds while the folds run (the call
            # lets go of the table when it returns).
            copies = {}

            def first_fold_done(done, total):
                if not copies:
                    copies.update(client.run(copies_of_table))

            start = time.perf_counter()
            remote = genesel.cross_validate(table, labels, genes="rows", folds=folds, repeats=repeats, client=client,
                                            progress=first_fold_done)
            cluster_seconds = time.perf_counter() - start
    equal = outcome_fields(local) == outcome_fields(remote)
    once = len(copies) == workers and all(c == 1 for c in copies.values())
    print("cv %d x %d on %d x %d: local %.1f s, cluster of %d workers x %d threads %.1f s (%.2fx), %s, %s" % (
        folds, repeats, genes, samples, local_seconds, workers, per_worker, cluster_seconds,
        cluster_seconds / local_seconds, "equal" if equal else "DIFFERENT",
        "one copy a worker" if once else "copies a worker: %s" % sorted(copies.values())))
    sys.exit(0 if equal and once else 1)


if __name__ == "__main__":
    main()
