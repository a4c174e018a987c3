#!/usr/bin/python3
"""The Python package against the executable and against scikit-learn.

1. Overhead: genesel run as a program (load, select, report) against the
   same work from Python (read_data, select, the report written), on the
   3,000 x 38 synthetic table, both with the same threads; best of 5.
2. scikit-learn's RFECV with LDA (10 % of the genes dropped a step, 5-fold
   inner CV) against GeneSelector("best"): the time of one fit, and the
   honest errors of [selector, classifier] under 5-fold stratified CV on
   the bundled example (golub).

    make python && build/python-env/bin/python bench/python_bench.py build/release build/bench-python
"""
import os
import subprocess
import sys
import time

import numpy as np


def best_of(n, work):
    times = []
    for _ in range(n):
        start = time.perf_counter()
        work()
        times.append(time.perf_counter() - start)
    return min(times)


def main():
    build, work = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    sys.path.insert(0, os.path.join(build, "python"))
    import genesel
    from sklearn.discriminant_analysis import LinearDiscriminantAnalysis
    from sklearn.feature_selection import RFECV
    from sklearn.model_selection import StratifiedKFold, cross_val_predict
    from sklearn.pipeline import Pipeline

    threads = int(os.environ.get("BENCH_THREADS", "4"))
    os.makedirs(work, exist_ok=True)
    data = os.path.join(work, "data.txt")
    subprocess.run([os.path.join(build, "generate_table"), "3000", "38", "1", data], check=True)
    with open(os.path.join(work, "parameter.txt"), "w") as f:
        f.write("parameters\ndata.txt report.txt\n")
    env = dict(os.environ, GENESEL_THREADS=str(threads))

    def program():
        subprocess.run([os.path.join(build, "genesel")], cwd=work, env=env, stdout=subprocess.DEVNULL, check=True)

    def from_python():
        d = genesel.read_data(data, threads=threads)
        r = genesel.select(d.table, d.labels, genes="rows", threads=threads)
        with open(os.path.join(work, "report.python.txt"), "w") as f:
            f.write(r.report)

    t_program = best_of(5, program)
    t_python = best_of(5, from_python)
    with open(os.path.join(work, "report.txt"), "rb") as a, open(os.path.join(work, "report.python.txt"), "rb") as b:
        same = a.read() == b.read()
    print(f"3,000 x 38, {threads} threads: program {t_program:.3f} s, Python {t_python:.3f} s, "
          f"Python / program {t_python / t_program:.3f}, reports identical: {same}")

    golub = genesel.read_data(os.path.join(os.path.dirname(__file__), "..", "examples", "golub", "golub.txt"))
    X, y = np.ascontiguousarray(golub.table.to_numpy().T), golub.labels.to_numpy()
    inner = StratifiedKFold(5, shuffle=True, random_state=0)
    outer = StratifiedKFold(5, shuffle=True, random_state=1)
    ours = Pipeline([("select", genesel.GeneSelector(threads=threads)), ("classify", genesel.MidpointClassifier())])
    theirs = Pipeline([("select", RFECV(LinearDiscriminantAnalysis(), step=0.1, cv=inner, n_jobs=threads)),
                       ("classify", LinearDiscriminantAnalysis())])
    for name, pipeline in (("genesel GeneSelector + MidpointClassifier", ours), ("scikit-learn RFECV(LDA) + LDA", theirs)):
        t_fit = best_of(1, lambda: pipeline.fit(X, y))
        chosen = int(pipeline.named_steps["select"].get_support().sum())
        start = time.perf_counter()
        predicted = cross_val_predict(pipeline, X, y, cv=outer)
        t_cv = time.perf_counter() - start
        print(f"golub 3,051 x 38, {name}: one fit {t_fit:.2f} s ({chosen} genes), "
              f"5-fold honest errors {int(np.sum(predicted != y))} of {len(y)} in {t_cv:.1f} s")


if __name__ == "__main__":
    main()
