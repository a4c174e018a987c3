"""threads=None follows the thread budget a process is given: joblib's
worker processes and Dask's workers share the machine instead of each
taking every core."""

import os
import subprocess
import sys

import pytest
from joblib import Parallel, cpu_count, delayed, parallel_backend

import genesel


def probe():
    import os

    import genesel

    return genesel.default_threads(), os.environ.get("OMP_NUM_THREADS")


def cores():
    return len(os.sched_getaffinity(0))


# (id, environment, expected default: a number, or "cores")
ENVIRONMENTS = [
    ("nothing-set", {}, "cores"),
    ("omp-budget", {"OMP_NUM_THREADS": "2"}, 2),
    ("omp-nested-levels", {"OMP_NUM_THREADS": "3,1"}, 3),
    ("omp-empty", {"OMP_NUM_THREADS": ""}, "cores"),
    ("omp-not-a-number", {"OMP_NUM_THREADS": "many"}, "cores"),
    ("genesel-threads-wins", {"OMP_NUM_THREADS": "2", "GENESEL_THREADS": "5"}, 5),
]


@pytest.mark.parametrize("case", ENVIRONMENTS, ids=lambda c: c[0])
def test_default_threads_follow_the_environment(case):
    _, variables, expected = case
    env = {k: v for k, v in os.environ.items() if k not in ("OMP_NUM_THREADS", "GENESEL_THREADS")}
    env.update(variables)
    code = ("import genesel; from genesel._tables import thread_setting; "
            "print(genesel.default_threads(), *thread_setting(None), *thread_setting(2))")
    done = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True, check=True)
    threads, count, follows, given, given_follows = done.stdout.split()
    want = cores() if expected == "cores" else expected
    assert int(threads) == int(count) == want
    # The default follows the load and shares the cores with the other runs
    # (a count of its own or from GENESEL_THREADS is used as it is).
    assert follows == str(want > 1 and "GENESEL_THREADS" not in variables)
    assert (given, given_follows) == ("2", "False")


# (id, n_jobs, inner_max_num_threads): joblib's process workers get the
# cores over n_jobs, or the inner budget asked for.
JOBLIB_CASES = [("two-jobs", 2, None), ("three-jobs", 3, None), ("inner-budget", 2, 3)]


@pytest.mark.parametrize("case", JOBLIB_CASES, ids=lambda c: c[0])
def test_joblib_workers_share_the_machine(monkeypatch, case):
    _, jobs, inner = case
    monkeypatch.delenv("OMP_NUM_THREADS", raising=False)
    monkeypatch.delenv("GENESEL_THREADS", raising=False)
    with parallel_backend("loky", inner_max_num_threads=inner):
        seen = Parallel(n_jobs=jobs)(delayed(probe)() for _ in range(jobs))
    want = inner if inner is not None else max(1, cpu_count() // jobs)
    assert [threads for threads, _ in seen] == [want] * jobs


def test_a_dask_task_takes_one_of_its_workers_threads(monkeypatch):
    distributed = pytest.importorskip("dask.distributed")
    monkeypatch.delenv("OMP_NUM_THREADS", raising=False)
    monkeypatch.delenv("GENESEL_THREADS", raising=False)
    # Workers in this process: no nanny sets a budget in the environment.
    with distributed.LocalCluster(n_workers=1, threads_per_worker=2, processes=False, dashboard_address=None) as cluster:
        with distributed.Client(cluster) as client:
            assert client.submit(genesel.default_threads, pure=False).result() == 1
            # This process's own calls still take every core.
            assert genesel.default_threads() == cores()
