"""The folds as tasks on a Dask cluster of worker processes give exactly
the local run's outcome: for leave-one-out, K folds, repeats and splitters,
call after call on one client, and when workers die mid-run. A cluster left
without workers ends the call instead of leaving it waiting."""

import os
import signal
import threading

import pytest

import genesel
import genesel._cv

distributed = pytest.importorskip("dask.distributed")
from sklearn.model_selection import StratifiedKFold  # noqa: E402


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(n_workers=3, threads_per_worker=2, processes=True, dashboard_address=None) as cluster:
        with distributed.Client(cluster) as connected:
            yield connected


@pytest.fixture(scope="module")
def subset(golub):
    return golub.table.iloc[:500], golub.labels


# (id, the whole example or its first 500 genes, cross_validate's options)
CASES = [
    ("leave-one-out", "whole", {}),
    ("4-fold", "whole", {"folds": 4}),
    ("repeats", "subset", {"folds": 5, "repeats": 3}),
    ("repeats-with-a-seed", "subset", {"folds": 4, "repeats": 2, "seed": 9}),
    ("splitter", "subset", {"folds": StratifiedKFold(3, shuffle=True, random_state=1)}),
]


@pytest.mark.parametrize("case", CASES, ids=lambda c: c[0])
def test_cluster_runs_back_to_back_equal_the_local_run(golub, subset, client, case):
    _, which, options = case
    table, labels = (golub.table, golub.labels) if which == "whole" else subset
    local = genesel.cross_validate(table, labels, genes="rows", threads=3, **options)
    total = sum(r.folds for r in local.repeats) if hasattr(local, "repeats") else local.folds
    # Two calls in a row on the same client and table, nothing between.
    for _ in range(2):
        done = []
        remote = genesel.cross_validate(table, labels, genes="rows", client=client,
                                        progress=lambda n, folds: done.append((n, folds)), **options)
        assert remote == local
        assert done == [(n, total) for n in range(1, total + 1)]
    # The work really left this process.
    assert len(client.scheduler_info()["workers"]) == 3


def worker_pids(client):
    return list(client.run(os.getpid).values())


def call_within(seconds, function):
    """function() on a thread of its own; what it returned or raised, or a
    failure when it is still running after `seconds` (it must never hang)."""
    outcome = {}

    def run():
        try:
            outcome["value"] = function()
        except BaseException as failure:  # handed to the test
            outcome["failure"] = failure

    thread = threading.Thread(target=run, daemon=True)
    thread.start()
    thread.join(seconds)
    assert not thread.is_alive(), f"the call was still waiting after {seconds} s"
    if "failure" in outcome:
        raise outcome["failure"]
    return outcome["value"]


# (id, which workers are killed after the first fold is done, how many
# times the table is sent: again only when no copy of it is left)
DEATHS = [("one-worker-dies", 1, 1), ("every-worker-dies", None, 2)]


@pytest.mark.parametrize("case", DEATHS, ids=lambda c: c[0])
def test_workers_that_die_mid_run_have_their_tasks_run_again(golub, monkeypatch, case):
    _, killed, scatters = case
    table, labels = golub.table, golub.labels
    local = genesel.cross_validate(table, labels, genes="rows", folds=6, threads=3)
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster:
        with distributed.Client(cluster) as connected:
            pids = worker_pids(connected)
            sent = []
            scatter = connected.scatter
            monkeypatch.setattr(connected, "scatter", lambda *a, **k: sent.append(1) or scatter(*a, **k))

            def progress(done, folds):
                if done == 1:
                    for pid in pids[:killed]:
                        os.kill(pid, signal.SIGKILL)

            remote = call_within(240, lambda: genesel.cross_validate(table, labels, genes="rows", folds=6,
                                                                     client=connected, progress=progress))
            assert remote == local
            assert len(sent) == scatters
            # The nannies started new workers in place of the dead ones.
            assert set(worker_pids(connected)).isdisjoint(pids[:killed])


def test_a_cluster_left_without_workers_ends_the_call(subset, monkeypatch):
    table, labels = subset
    monkeypatch.setattr(genesel._cv, "NO_WORKERS_SECONDS", 3.0)
    with distributed.LocalCluster(n_workers=1, threads_per_worker=1, processes=True, dashboard_address=None) as cluster:
        with distributed.Client(cluster) as connected:

            def progress(done, folds):
                if done == 1:
                    cluster.scale(0)

            with pytest.raises(RuntimeError, match=r"^genesel: the Dask cluster has had no workers for 3 s; \d+ of the 7 tasks"):
                call_within(120, lambda: genesel.cross_validate(table, labels, genes="rows", folds=6, client=connected,
                                                                progress=progress))


def test_permutations_as_tasks_equal_the_local_run(subset, client):
    table, labels = subset
    local = genesel.cross_validate(table, labels, genes="rows", folds=4, permutations=3, seed=5, threads=3)
    done = []
    remote = genesel.cross_validate(table, labels, genes="rows", folds=4, permutations=3, seed=5, client=client,
                                    progress=lambda n, total: done.append((n, total)))
    assert remote.permutations.null_errors == local.permutations.null_errors
    assert remote.permutations.p_value == local.permutations.p_value
    assert remote == local
    # The folds first, then each permutation as one task.
    assert done[-3:] == [(1, 3), (2, 3), (3, 3)]
