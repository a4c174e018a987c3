"""genesel.cross_validate: genesel-tools cv's honest errors, the selection
repeated in every fold without its held-out samples; the folds run on this
machine's cores or as tasks on a Dask cluster, with the same result."""

from __future__ import annotations

import numbers
import time
from dataclasses import dataclass
from typing import Any, Optional, Sequence, Union

import numpy as np

from . import _genesel
from ._progress import Progress, progress_hook
from ._tables import gene_names_of, genes_as_rows, label_values, table_values, thread_setting, whole_number

try:
    import pandas as pd
except ImportError:  # numpy only
    pd = None

# A Dask run whose workers all die (and take the table with them) scatters
# the table again and goes on, this many times at most; a cluster without
# workers for this many seconds ends the call with RuntimeError.
TABLE_LOSSES_TOLERATED = 3
NO_WORKERS_SECONDS = 60.0
_POLL_SECONDS = 1.0


def _need_pandas() -> None:
    if pd is None:
        raise ImportError("this needs pandas")


def _frequencies(fold_sets: list, position: int, genes: int, names: Optional[list], report_set: Sequence[int]) -> Any:
    """genesel-tools cv's genes section for the sets at judged position
    `position` of `fold_sets` (every fold's sets, over every repeat)."""
    _need_pandas()
    tally = _genesel.tally_genes([sets[position] for sets in fold_sets], genes)
    in_report = set(int(g) for g in report_set)
    rows = [{"rank": r, "gene": g if names is None else names[g], "folds": n, "share": n / len(fold_sets),
             "report": g in in_report}
            for r, (g, n, _) in enumerate(tally, start=1)]
    return pd.DataFrame(rows, columns=["rank", "gene", "folds", "share", "report"])


def _errors_frame(sizes: list, honest: list, report: list, samples: int) -> Any:
    _need_pandas()
    return pd.DataFrame({"size": sizes, "honest_errors": honest, "honest_rate": [h / samples for h in honest],
                         "report_errors": report})


def _summary(repeats: list) -> dict:
    """What the repeats (CrossValidation each) add up to, as genesel-tools
    cv sums them up: honest_totals and honest_means per size,
    curve_minimum, procedure_mean, procedure_sd and the summary lines."""
    first = repeats[0]
    return _genesel.cv_summary(first.sizes, [r.honest_errors for r in repeats], [r.procedure_errors for r in repeats],
                               [r.fold_chosen_sizes for r in repeats], first.samples)


def _shown(text_lines: list, head: str) -> str:
    return "<" + head + "\n " + "\n ".join(text_lines) + ">"


@dataclass(repr=False)
class CrossValidation:
    """The honest errors of one split of the samples into folds.

    procedure_errors: the held-out samples misclassified by the whole
        procedure as a user runs it, each fold taking the smallest set with
        the fewest errors in its own leave-one-out report: the honest error
        of the whole procedure, size choice included. Look here first.
    sizes: the judged set sizes, smallest first.
    honest_errors / report_errors: per size, the held-out samples
        misclassified, and the report's (optimistic) leave-one-out errors.
        The minimum of the honest curve (curve_minimum) is optimistic too,
        since the size is picked after seeing the held-out samples.
    predictions: [size][sample], the class (0/1) a sample got while held out.
    fold_of: the fold (from 1) holding out each sample; folds: their number.
    fold_sets: [fold - 1][size], each fold's own genes (from 0) best first;
        fold_set_names the same sets by gene name.
    report_sets: [size], the genes chosen with every sample.
    fold_chosen_sizes: [fold - 1], the size each fold took for the whole
        procedure.
    gene_names: the names of all genes, when the table had them; genes:
        their number. splitting: how the folds were made.

    to_frame() gives the errors by size, gene_frequencies() how often the
    folds chose each gene.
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
    genes: int = 0
    gene_names: Optional[list] = None
    splitting: str = ""

    @property
    def samples(self) -> int:
        return len(self.fold_of)

    @property
    def curve_minimum(self) -> int:
        """The smallest size with the fewest honest errors: the minimum of
        the honest curve, optimistic since it was picked after seeing the
        held-out samples (procedure_errors is the honest figure)."""
        return _summary([self])["curve_minimum"]

    @property
    def chosen_size(self) -> int:
        """curve_minimum, under its earlier name."""
        return self.curve_minimum

    def _name(self, gene: int) -> Any:
        return int(gene) if self.gene_names is None else self.gene_names[gene]

    @property
    def fold_set_names(self) -> list:
        """[fold - 1][size]: each fold's own genes, best first, by name
        (numbers from 0 where the table had no names)."""
        return [[[self._name(g) for g in genes] for genes in sets] for sets in self.fold_sets]

    def fold_genes(self, fold: int, size: int) -> list:
        """The genes fold `fold` (from 1) chose for its set of `size` genes,
        best first, by name where the table had names."""
        return [self._name(g) for g in self.fold_sets[fold - 1][self.sizes.index(size)]]

    def report_genes(self, size: int) -> list:
        """The genes chosen with every sample for the set of `size` genes."""
        return [self._name(g) for g in self.report_sets[self.sizes.index(size)]]

    def gene_frequencies(self, size: Optional[int] = None) -> Any:
        """How often the folds chose each gene for their sets of `size`
        genes (default curve_minimum), as genesel-tools cv's genes section:
        a DataFrame of rank, gene, folds, share and report (whether the set
        chosen with every sample has it), most often chosen first."""
        p = self.sizes.index(self.curve_minimum if size is None else size)
        return _frequencies(self.fold_sets, p, self.genes, self.gene_names, self.report_sets[p])

    def to_frame(self) -> Any:
        """The errors by set size: size, honest_errors, honest_rate and
        report_errors, smallest set first."""
        return _errors_frame(self.sizes, self.honest_errors, self.report_errors, self.samples)

    def summary_lines(self) -> list:
        """The whole procedure's error, then the curve's minimum, in
        genesel-tools cv's words."""
        return _summary([self])["lines"]

    def __repr__(self) -> str:
        return _shown(self.summary_lines() + ["to_frame(): errors by size; gene_frequencies(), fold_set_names, predictions"],
                      f"genesel.CrossValidation: {self.samples} samples, {self.splitting}")


@dataclass(repr=False)
class RepeatedCrossValidation:
    """Repeated splits, as genesel-tools cv --repeats R --seed N gives them
    (or the rounds of a repeated scikit-learn splitter).

    procedure_errors: per repeat, the whole procedure's error count;
        procedure_mean and procedure_sd their mean and sample deviation:
        the honest figure. Look here first.
    repeats: one CrossValidation per split, in the order they were drawn.
    sizes: the judged set sizes; honest_errors: per size, the mean over the
        repeats (its minimum, curve_minimum, is optimistic); report_errors:
        the report's leave-one-out errors.
    seed: the seed the splits were drawn with (None for given splits).
    """

    repeats: list
    sizes: list
    honest_errors: list
    report_errors: list
    procedure_errors: list
    procedure_mean: float
    procedure_sd: float
    seed: Optional[int]
    splitting: str = ""

    @property
    def samples(self) -> int:
        return self.repeats[0].samples

    @property
    def curve_minimum(self) -> int:
        """The smallest size with the fewest honest errors over the repeats
        (optimistic: picked after seeing the held-out samples)."""
        return _summary(self.repeats)["curve_minimum"]

    def gene_frequencies(self, size: Optional[int] = None) -> Any:
        """How often the folds of every repeat chose each gene for their
        sets of `size` genes (default curve_minimum); see
        CrossValidation.gene_frequencies."""
        first = self.repeats[0]
        p = self.sizes.index(self.curve_minimum if size is None else size)
        fold_sets = [sets for r in self.repeats for sets in r.fold_sets]
        return _frequencies(fold_sets, p, first.genes, first.gene_names, first.report_sets[p])

    def to_frame(self) -> Any:
        """The errors by set size, honest errors as means over the repeats."""
        return _errors_frame(self.sizes, self.honest_errors, self.report_errors, self.samples)

    def summary_lines(self) -> list:
        """The whole procedure's mean error and spread, then the curve's
        minimum, in genesel-tools cv's words."""
        return _summary(self.repeats)["lines"]

    def __repr__(self) -> str:
        return _shown(self.summary_lines() + ["to_frame(): errors by size; gene_frequencies(), repeats[r]"],
                      f"genesel.RepeatedCrossValidation: {self.samples} samples, {self.splitting}")


def _repeated(outcomes: list, seed: Optional[int], splitting: str) -> RepeatedCrossValidation:
    summary = _summary(outcomes)
    return RepeatedCrossValidation(repeats=outcomes, sizes=outcomes[0].sizes, honest_errors=summary["honest_means"],
                                   report_errors=outcomes[0].report_errors,
                                   procedure_errors=[o.procedure_errors for o in outcomes],
                                   procedure_mean=summary["procedure_mean"], procedure_sd=summary["procedure_sd"],
                                   seed=seed, splitting=splitting)


@dataclass
class _Plans:
    """How the samples are split: fold_of (from 1) and the fold count of
    each round, in order."""

    fold_of: list
    counts: list
    leave_one_out: bool
    splitting: str
    seed: Optional[int] = None
    repeated: bool = False


def _rounds_of_splits(splits: Any, samples: int, source: str) -> _Plans:
    """(train, test) index pairs, as scikit-learn's splitters give them,
    grouped into rounds in which every sample is held out once."""
    everyone = np.arange(samples)
    rounds, counts = [], []
    fold_of, folds, held, number = [0] * samples, 0, 0, 0
    for number, split in enumerate(splits, start=1):
        try:
            train, test = split
        except (TypeError, ValueError):
            raise ValueError(f"folds: split {number} is not a (train, test) pair of sample indices") from None
        test, train = np.asarray(test), np.asarray(train)
        if test.dtype == bool:
            test = np.flatnonzero(test)
        if train.dtype == bool:
            train = np.flatnonzero(train)
        if test.size == 0 or test.dtype.kind not in "iu" or test.min() < 0 or test.max() >= samples:
            raise ValueError(f"folds: split {number} holds out no samples or samples outside 0..{samples - 1}")
        folds += 1
        for s in test.tolist():
            if fold_of[s]:
                raise ValueError(f"folds: split {number} holds out sample {s} again before every sample was held out "
                                 "once; each round of splits must hold out every sample once")
            fold_of[s] = folds
        if not np.array_equal(np.sort(train), np.setdiff1d(everyone, test)):
            raise ValueError(f"folds: split {number} does not train on all the samples it does not hold out; "
                             "the selection of a fold takes every other sample")
        held += test.size
        if held == samples:
            rounds.append(fold_of)
            counts.append(folds)
            fold_of, folds, held = [0] * samples, 0, 0
    if held:
        raise ValueError(f"folds: the last round of splits holds out {held} of the {samples} samples; "
                         "each round must hold out every sample once")
    if not rounds:
        raise ValueError(f"folds: {source} gave no splits")
    if min(counts) < 2:
        raise ValueError("folds: a round of splits holds out every sample at once; it needs at least 2 folds")
    what = f"{counts[0]} folds from {source}" if len(set(counts)) == 1 else f"folds from {source}"
    if len(rounds) > 1:
        what += f", {len(rounds)} rounds"
    return _Plans(rounds, counts, len(rounds) == 1 and counts[0] == samples, what, repeated=len(rounds) > 1)


def _is_split(item: Any) -> bool:
    """Whether `item` is a (train, test) pair of index arrays."""
    return isinstance(item, (tuple, list)) and len(item) == 2 and all(np.ndim(part) == 1 for part in item)


def _given_folds(folds: Any, samples: int) -> _Plans:
    """A fold for each sample, of any kind of value: the distinct values,
    sorted, are folds 1, 2, ..."""
    values = np.asarray(folds)
    if values.ndim != 1 or len(values) != samples:
        raise ValueError(f"folds: a fold vector needs a fold for each of the {samples} samples, not "
                         f"{values.shape[0] if values.ndim else 0}")
    if (values.dtype.kind == "f" and np.isnan(values).any()) or (values.dtype == object and any(v is None for v in values)):
        raise ValueError("folds: a sample has no fold (None or NaN)")
    try:
        distinct, fold_of = np.unique(values, return_inverse=True)
    except TypeError:
        raise ValueError("folds: the folds must be values of one kind that sort (numbers or names)") from None
    if len(distinct) < 2:
        raise ValueError("folds: the samples are all in one fold")
    return _Plans([(fold_of + 1).tolist()], [len(distinct)], len(distinct) == samples, f"{len(distinct)} folds as given")


def _plans(folds: Any, repeats: Any, seed: Any, y: np.ndarray, samples_as_rows: np.ndarray) -> _Plans:
    """The rounds of folds that folds=, repeats= and seed= ask for."""
    S = len(y)
    count_of_repeats = whole_number(repeats)
    if count_of_repeats is None or count_of_repeats < 1:
        raise ValueError(f"repeats: must be a whole number of at least 1, not {repeats!r}")
    drawn = count_of_repeats > 1 or seed is not None
    if folds is None or isinstance(folds, numbers.Number):
        count = 0 if folds is None else whole_number(folds)
        if count is None:
            raise ValueError(f"folds={folds!r}: the number of folds must be a whole number (or None for leave-one-out)")
        if folds is not None and count < 2:
            raise ValueError(f"folds={count}: the number of folds must be at least 2")
        if not drawn:
            k, leave_one_out, fold_of = _genesel.cv_plan(y, count)
            what = f"leave-one-out, {k} folds" if leave_one_out else f"{k} stratified folds, seeds 1 3 7"
            return _Plans([list(fold_of)], [k], leave_one_out, what)
        if folds is None:
            raise ValueError("repeats= and seed= are for stratified folds: give folds=K")
        first = whole_number(seed) if seed is not None else 1
        if first is None:
            raise ValueError(f"seed must be a whole number from 1 to 30268, not {seed!r}")
        plans = _genesel.cv_plans(y, count, count_of_repeats, first)
        what = f"{count} stratified folds, " + (f"repeated {count_of_repeats} times" if count_of_repeats > 1 else "once")
        return _Plans([list(p) for p in plans], [count] * len(plans), False, what + f", seeds {first} 3 7", seed=first,
                      repeated=True)
    if drawn:
        raise ValueError("repeats= and seed= are for folds=K; a fold vector or a splitter makes its own splits")
    if hasattr(folds, "split"):
        plans = _rounds_of_splits(folds.split(samples_as_rows, y), S, type(folds).__name__)
    elif isinstance(folds, (str, bytes)):
        raise ValueError(f"folds: must be None, a number of folds, a fold for each sample or a splitter, not {folds!r}")
    else:
        items = list(folds)
        pairs = bool(items) and all(_is_split(item) for item in items)
        plans = _rounds_of_splits(items, S, "the given splits") if pairs else _given_folds(items, S)
    for fold_of, count in zip(plans.fold_of, plans.counts):
        _genesel.cv_check_plan(y, fold_of, count)
    return plans


def _run_task(values, labels, fold_of, folds, task, literal):
    """One task on a cluster worker (importable there: the package must be
    installed on every worker)."""
    from genesel import _genesel as core

    return core.cv_task(values, labels, fold_of, folds, task, literal)


def _merge(report: dict, pieces: list, labels: np.ndarray, fold_of: list, folds: int, leave_one_out: bool,
           genes: int, names: Optional[list], splitting: str) -> CrossValidation:
    """The outcome of one round from the run on every sample and the
    round's fold pieces, whichever machine ran them (merged as
    genesel-tools cv merges them)."""
    merged = _genesel.cv_merge(report, pieces, labels, fold_of, folds, genes)
    return CrossValidation(sizes=merged["sizes"], honest_errors=merged["honest_errors"],
                           report_errors=merged["report_errors"], predictions=merged["predictions"],
                           fold_of=list(fold_of), folds=folds, leave_one_out=leave_one_out,
                           fold_sets=merged["fold_sets"], report_sets=merged["report_sets"],
                           fold_chosen_sizes=merged["fold_chosen_sizes"], procedure_errors=merged["procedure_errors"],
                           genes=genes, gene_names=names, splitting=splitting)


def _workers(client) -> int:
    return len(client.scheduler_info().get("workers", {}))


def _on_cluster(client, block, labels, tasks, literal, on_fold_done):
    """The tasks, (plan, fold_of, folds, task) each, on a dask.distributed
    client: the table goes to the workers once (under a key of its own, so
    that no earlier call's copy is mistaken for it) and serves every task.
    A worker that dies has its tasks run again elsewhere, as Dask does;
    when every copy of the table is lost it is sent again. Ctrl-C or a
    failure cancels what has not run; a cluster left without workers ends
    the call with RuntimeError instead of waiting for ever."""
    from concurrent.futures import CancelledError

    from dask.distributed import KilledWorker, wait

    pieces = {}
    folds = sum(1 for task in tasks if task[3] > 0)
    done = 0
    for _ in range(TABLE_LOSSES_TOLERATED + 1):
        remaining = [t for t in range(len(tasks)) if t not in pieces]
        try:
            shared = client.scatter(block, broadcast=True, hash=False, timeout=NO_WORKERS_SECONDS)
        except TimeoutError:
            raise RuntimeError(f"genesel: the Dask cluster has had no workers for {NO_WORKERS_SECONDS:g} s; "
                               f"{len(remaining)} of the {len(tasks)} tasks were not run") from None
        futures = {client.submit(_run_task, shared, labels, tasks[t][1], tasks[t][2], tasks[t][3], literal, pure=False,
                                 priority=1 if tasks[t][3] == 0 else 0): t
                   for t in remaining}
        pending, lost, alone_since = set(futures), False, None
        try:
            while pending and not lost:
                try:
                    finished, pending = wait(pending, timeout=_POLL_SECONDS, return_when="FIRST_COMPLETED")
                except TimeoutError:
                    finished = set()
                except CancelledError:
                    # Cancelled by another, or because every worker holding
                    # the table died: then it is sent again.
                    if shared.status == "finished":
                        raise
                    lost = True
                    break
                for future in finished:
                    task = tasks[futures[future]]
                    try:
                        piece = future.result()
                    except CancelledError:
                        if shared.status == "finished":
                            raise
                        lost = True
                        break
                    except KilledWorker as failure:
                        raise RuntimeError(f"genesel: a Dask worker died each time it ran {_task_name(task)} "
                                           "(KilledWorker); the workers may lack memory for the table") from failure
                    piece["plan"] = task[0]
                    pieces[futures[future]] = piece
                    if task[3] > 0 and on_fold_done is not None:
                        done += 1
                        on_fold_done(done, folds)
                if finished or _workers(client):
                    alone_since = None
                    continue
                alone_since = alone_since or time.monotonic()
                if time.monotonic() - alone_since > NO_WORKERS_SECONDS:
                    raise RuntimeError(f"genesel: the Dask cluster has had no workers for {NO_WORKERS_SECONDS:g} s; "
                                       f"{len(tasks) - len(pieces)} of the {len(tasks)} tasks were not run")
        except BaseException:
            client.cancel(list(futures))
            raise
        if not lost:
            return [pieces[t] for t in range(len(tasks))]
        client.cancel(list(futures))
    raise RuntimeError(f"genesel: every Dask worker holding the table died, {TABLE_LOSSES_TOLERATED + 1} times; "
                       f"{len(tasks) - len(pieces)} of the {len(tasks)} tasks were not run")


def _task_name(task) -> str:
    plan, _, _, number = task
    return "the run on every sample" if number == 0 else f"fold {number}" + (f" of round {plan + 1}" if plan else "")


def cross_validate(table: Any, labels: Any, *, genes: str, folds: Any = None, repeats: int = 1, seed: Optional[int] = None,
                   positive: Any = None, gene_names: Optional[Sequence[Any]] = None, rename: bool = False, client: Any = None,
                   threads: Optional[int] = None, literal: bool = False,
                   progress: Progress = None) -> Union[CrossValidation, RepeatedCrossValidation]:
    """The honest errors of genesel-tools cv for this table: for each fold
    the whole selection runs again without the fold's samples, and they are
    classified with every judged set it makes.

    Args:
        table, labels, genes, positive, gene_names, rename: as for select().
        folds: None for leave-one-out; a number K for K stratified folds,
            dealt as genesel-tools cv --folds K deals them (K equal to the
            sample count is leave-one-out); a fold for each sample (any
            values: the distinct ones, sorted, are folds 1, 2, ...); or a
            scikit-learn splitter (StratifiedKFold, KFold, LeaveOneOut,
            RepeatedStratifiedKFold, ...) or its (train, test) pairs, whose
            splits are grouped into rounds that hold out every sample once
            (each round a CrossValidation; several, a
            RepeatedCrossValidation). A splitter's split() gets the table
            with samples as rows and the 0/1 labels.
        repeats, seed: with folds=K and repeats > 1 (or a seed given),
            repeated K-fold: the splits drawn one after another from
            genesel-tools cv's generator seeded with seed, 3 and 7 (seed 1
            by default, whose first split is the plain one), as
            genesel-tools cv --folds K --repeats R --seed N draws them.
        client: a dask.distributed.Client to run the folds as tasks on its
            workers (each task on one thread of its worker; the package
            must be importable on every worker); None runs them here on
            `threads` threads. The result is the same either way.
        threads: as for select(); the folds run side by side, each on one
            thread.
        literal: the literal algorithms (the same result, slower).
        progress: a callable(done, folds) after each fold, or True for a
            tqdm bar (a line per fold on standard error without tqdm).

    Returns:
        A CrossValidation for one split (leave-one-out, K folds, a fold
        vector, a splitter's single round), a RepeatedCrossValidation for
        several. Their procedure_errors is the whole procedure's honest
        error; the minimum of the honest curve (curve_minimum) is optimistic.

    Raises:
        ValueError for folds the samples cannot fill or that leave a fold
        too few training samples, and as select() does; MemoryError;
        RuntimeError when a Dask cluster loses its workers for good;
        KeyboardInterrupt on Ctrl-C.
    """
    rows = genes_as_rows(genes)
    values, names = table_values(table, rows)
    names = gene_names_of(names, gene_names, rename)
    y = label_values(labels, positive)
    # The tasks read one C-ordered genes-by-samples block (one copy at most).
    block = np.ascontiguousarray(values if rows else values.T, dtype=np.float64)
    if len(y) != block.shape[1]:
        raise ValueError(f"{len(y)} labels for {block.shape[1]} samples")
    plans = _plans(folds, repeats, seed, y, block.T)
    count, follow = thread_setting(threads) if client is None else (1, False)
    if client is not None and not (hasattr(client, "scatter") and hasattr(client, "submit")):
        raise ValueError(f"client must be a dask.distributed.Client, not {type(client).__name__}")
    on_fold_done, close = progress_hook(progress, description="folds", unit="fold",
                                        line=lambda done, total: f"genesel: fold {done} of {total} done")
    try:
        if client is None:
            pieces = _genesel.cv_local(block, y, plans.fold_of, plans.counts, count, follow, bool(literal),
                                       on_fold_done)
        else:
            tasks = [(0, plans.fold_of[0], plans.counts[0], 0)]
            tasks += [(r, fold_of, k, f) for r, (fold_of, k) in enumerate(zip(plans.fold_of, plans.counts))
                      for f in range(1, k + 1)]
            pieces = _on_cluster(client, block, y, tasks, bool(literal), on_fold_done)
    finally:
        close()
    report, folds_done = pieces[0], pieces[1:]
    outcomes = [_merge(report, [p for p in folds_done if p["plan"] == r], y, fold_of, k,
                       plans.leave_one_out, block.shape[0], names, plans.splitting)
                for r, (fold_of, k) in enumerate(zip(plans.fold_of, plans.counts))]
    if not plans.repeated:
        return outcomes[0]
    return _repeated(outcomes, plans.seed, plans.splitting)
