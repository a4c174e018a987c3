"""genesel.cross_validate: genesel-tools cv's honest errors, the selection
repeated in every fold without its held-out samples; the folds run on this
machine's cores or as tasks on a Dask cluster, with the same result."""

from dataclasses import dataclass

import numpy as np

from . import _genesel
from ._tables import genes_as_rows, label_values, table_values, thread_count


@dataclass
class CrossValidation:
    """sizes: the judged set sizes, smallest first.
    honest_errors / report_errors: per size, the held-out samples
        misclassified, and the report's (optimistic) leave-one-out errors.
    predictions: [size][sample], the class (0/1) a sample got while held out.
    fold_of: the fold (from 1) holding out each sample; folds: their number.
    fold_sets: [fold - 1][size], each fold's own genes (from 0) best first.
    report_sets: [size], the genes chosen with every sample.
    fold_chosen_sizes: [fold - 1], the size each fold took as a user would
        (the smallest with the fewest errors in its own leave-one-out report).
    procedure_errors: the held-out samples those sets misclassified: the
        honest error of the whole procedure, size choice included.
    """

    sizes: list
    honest_errors: list
    report_errors: list
    predictions: list
    fold_of: list
    folds: int
    leave_one_out: bool
    fold_sets: list
    report_sets: list
    fold_chosen_sizes: list
    procedure_errors: int

    @property
    def chosen_size(self):
        """The smallest set with the fewest honest errors, as cv chooses."""
        best = min(range(len(self.sizes)), key=lambda p: (self.honest_errors[p], p))
        return self.sizes[best]


@dataclass
class RepeatedCrossValidation:
    """Repeated K-fold, as genesel-tools cv --repeats R --seed N gives it.

    repeats: one CrossValidation per split, in the order they were drawn.
    sizes: the judged set sizes; honest_errors: per size, the mean over the
        repeats; report_errors: the report's leave-one-out errors.
    procedure_errors: per repeat, the whole procedure's error count;
        procedure_mean and procedure_sd their mean and sample deviation.
    """

    repeats: list
    sizes: list
    honest_errors: list
    report_errors: list
    procedure_errors: list
    procedure_mean: float
    procedure_sd: float
    seed: int


def _repeated(outcomes, seed):
    n = len(outcomes)
    sizes = outcomes[0].sizes
    honest = [sum(o.honest_errors[p] for o in outcomes) / n for p in range(len(sizes))]
    procedure = [o.procedure_errors for o in outcomes]
    mean = sum(procedure) / n
    sd = (sum((e - mean) ** 2 for e in procedure) / (n - 1)) ** 0.5 if n > 1 else 0.0
    return RepeatedCrossValidation(repeats=outcomes, sizes=sizes, honest_errors=honest,
                                   report_errors=outcomes[0].report_errors, procedure_errors=procedure,
                                   procedure_mean=mean, procedure_sd=sd, seed=seed)


def _run_task(values, labels, fold_of, folds, task, literal):
    """One task on a cluster worker (importable there: the package must be
    installed on every worker)."""
    from genesel import _genesel as core

    return core.cv_task(values, labels, fold_of, folds, task, literal)


def _merge(pieces, labels, sizes, fold_of, folds, leave_one_out):
    """The outcome from the tasks' pieces, whichever machine ran them."""
    pieces = sorted(pieces, key=lambda piece: piece["task"])
    samples = len(labels)
    predictions = [[0] * samples for _ in sizes]
    procedure = [0] * samples
    fold_sets, chosen_sizes = [], []
    for piece in pieces[1:]:
        for p, classes in enumerate(piece["predictions"]):
            for s, c in zip(piece["tested"], classes):
                predictions[p][s] = c
        for s, c in zip(piece["tested"], piece["procedure_predictions"]):
            procedure[s] = c
        fold_sets.append(piece["fold_sets"])
        chosen_sizes.append(piece["chosen_size"])
    honest = [sum(int(c != y) for c, y in zip(row, labels)) for row in predictions]
    return CrossValidation(sizes=sizes, honest_errors=honest, report_errors=list(pieces[0]["report_errors"]),
                           predictions=predictions, fold_of=list(fold_of), folds=folds, leave_one_out=leave_one_out,
                           fold_sets=fold_sets, report_sets=pieces[0]["report_sets"], fold_chosen_sizes=chosen_sizes,
                           procedure_errors=sum(int(c != y) for c, y in zip(procedure, labels)))


def _on_cluster(client, values, labels, fold_of, folds, literal, progress):
    """The tasks on a dask.distributed client; the table goes to each worker
    once. Ctrl-C cancels what has not run."""
    from dask.distributed import as_completed

    shared = client.scatter(values, broadcast=True)
    futures = [client.submit(_run_task, shared, labels, fold_of, folds, task, literal, pure=False,
                             priority=1 if task == 0 else 0)
               for task in range(folds + 1)]
    pieces, done = [], 0
    try:
        for future in as_completed(futures):
            piece = future.result()
            pieces.append(piece)
            if piece["task"] > 0 and progress is not None:
                done += 1
                progress(done, folds)
    except BaseException:
        client.cancel(futures)
        raise
    return pieces


def cross_validate(table, labels, *, genes, folds=None, repeats=1, seed=None, positive=None, client=None, threads=None,
                   literal=False, progress=None):
    """The honest errors of genesel-tools cv for this table.

    folds: None (or the sample count) for leave-one-out, else K stratified
        folds dealt as cv deals them (seeds 1, 3, 7).
    repeats, seed: with repeats > 1 (or a seed given), repeated K-fold: the
        splits drawn one after another from the generator seeded with
        seed, 3 and 7 (seed 1 by default, whose first split is the plain
        one), returned as a RepeatedCrossValidation.
    client: a dask.distributed.Client to run the folds as tasks on its
        workers (each task on one thread of its worker); None runs them here
        on `threads` threads. The result is the same either way.
    progress: a callable(done, folds) after each fold.
    """
    rows = genes_as_rows(genes)
    values, _ = table_values(table, rows)
    y = label_values(labels, positive)
    # The tasks read one C-ordered genes-by-samples block (one copy at most).
    block = np.ascontiguousarray(values if rows else values.T, dtype=np.float64)
    all_sizes = _genesel.size_schedule(block.shape[0])
    sizes = sorted(size for size in all_sizes if size <= _genesel.LARGEST_REPORTED_SET)

    def run(fold_of, count, leave_one_out):
        if client is None:
            pieces = _genesel.cv_local(block, y, fold_of, count, thread_count(threads), bool(literal), progress)
        else:
            pieces = _on_cluster(client, block, y, fold_of, count, bool(literal), progress)
        return _merge(pieces, y.tolist(), sizes, fold_of, count, leave_one_out)

    if int(repeats) == 1 and seed is None:
        count, leave_one_out, fold_of = _genesel.cv_plan(y, 0 if folds is None else int(folds))
        return run(fold_of, count, leave_one_out)
    if folds is None:
        raise ValueError("repeats and seed are for K folds: give folds=K")
    seed = 1 if seed is None else int(seed)
    plans = _genesel.cv_plans(y, int(folds), int(repeats), seed)
    return _repeated([run(fold_of, int(folds), False) for fold_of in plans], seed)
