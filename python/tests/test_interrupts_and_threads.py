"""Ctrl-C between passes, sets and folds abandons the call and leaves the
interpreter able to go on; calls from several Python threads at once each
get their own workers and the very same answers."""

import _thread
import signal
import threading

import numpy as np
import pytest

import genesel


@pytest.fixture(autouse=True)
def ctrl_c_raises():
    """Python's own Ctrl-C handler, which a run started in the background
    (`make test &`, where SIGINT starts ignored) would lack: without it
    interrupt_main() does nothing."""
    previous = signal.signal(signal.SIGINT, signal.default_int_handler)
    yield
    signal.signal(signal.SIGINT, previous)


def test_a_callback_raising_keyboard_interrupt_stops_the_passes(golub):
    passes = []

    def progress(number, genes):
        passes.append(number)
        if number == 4:
            raise KeyboardInterrupt

    with pytest.raises(KeyboardInterrupt):
        genesel.select(golub.table, golub.labels, genes="rows", progress=progress)
    assert passes == [1, 2, 3, 4]


@pytest.mark.parametrize("literal", [False, True])
def test_ctrl_c_arriving_during_a_pass_stops_before_the_next(golub, literal):
    passes = []

    def progress(number, genes):
        passes.append(number)
        if number == 2:
            _thread.interrupt_main()  # as Ctrl-C: the handler runs at the next check

    with pytest.raises(KeyboardInterrupt):
        genesel.select(golub.table, golub.labels, genes="rows", progress=progress, literal=literal)
    assert passes == [1, 2]
    assert genesel.select(golub.table, golub.labels, genes="rows").best_size == 3


def test_ctrl_c_while_sets_are_judged(golub):
    judged = []

    def on_set(size, errors):
        judged.append(size)
        if size == 3:
            _thread.interrupt_main()

    with pytest.raises(KeyboardInterrupt):
        genesel.select(golub.table, golub.labels, genes="rows", on_set=on_set)
    assert judged == [1, 2, 3]


def test_a_raising_signal_handler_stops_the_folds(golub):
    class Stopped(Exception):
        pass

    def handler(signum, frame):
        raise Stopped

    previous = signal.signal(signal.SIGUSR1, handler)
    folds_done = []

    def progress(done, folds):
        folds_done.append(done)
        if done == 2:
            signal.raise_signal(signal.SIGUSR1)

    try:
        with pytest.raises(Stopped):
            genesel.cross_validate(golub.table, golub.labels, genes="rows", threads=1, progress=progress)
    finally:
        signal.signal(signal.SIGUSR1, previous)
    assert folds_done == [1, 2]


def test_calls_from_several_threads_at_once_agree(golub):
    want = genesel.select(golub.table, golub.labels, genes="rows", threads=1).report
    frames = [golub.table, np.ascontiguousarray(golub.table.to_numpy().T)]
    reports, failures = {}, []

    def run(i):
        try:
            table = frames[i % 2]
            reports[i] = genesel.select(table, golub.labels, genes="rows" if i % 2 == 0 else "columns",
                                        gene_names=golub.gene_names, threads=1 + i % 3).report
        except BaseException as failure:  # reported below
            failures.append(failure)

    threads = [threading.Thread(target=run, args=(i,)) for i in range(6)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not failures
    assert all(report == want for report in reports.values()) and len(reports) == 6
