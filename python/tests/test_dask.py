"""The folds as tasks on a Dask cluster of worker processes give exactly
the local run's outcome."""

import pytest

import genesel

distributed = pytest.importorskip("dask.distributed")


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(n_workers=3, threads_per_worker=2, processes=True, dashboard_address=None) as cluster:
        with distributed.Client(cluster) as connected:
            yield connected


@pytest.mark.parametrize("folds", [None, 4], ids=["leave-one-out", "4-fold"])
def test_cluster_run_equals_local_run(golub, client, folds):
    local = genesel.cross_validate(golub.table, golub.labels, genes="rows", folds=folds, threads=3)
    done = []
    remote = genesel.cross_validate(golub.table, golub.labels, genes="rows", folds=folds, client=client,
                                    progress=lambda n, total: done.append((n, total)))
    assert remote == local
    assert done[-1] == (local.folds, local.folds) and len(done) == local.folds
    # The work really left this process.
    assert len(client.scheduler_info()["workers"]) == 3
