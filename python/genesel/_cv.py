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


def _errors_frame(sizes: list, honest: list, report: list, samples: int, outcomes: list) -> Any:
    """genesel-tools cv's sizes table: the errors by size, then each class's
    errors, the balanced error and the AUC (means over the repeats), the
    honest errors' range over the repeats and Kuncheva's index."""
    _need_pandas()
    classes = _classes(outcomes)["by_size"]
    stability = _stability(outcomes)
    return pd.DataFrame({"size": sizes, "honest_errors": honest, "honest_rate": [h / samples for h in honest],
                         "report_errors": report,
                         "class1_errors": [c["wrong1"] for c in classes], "class0_errors": [c["wrong0"] for c in classes],
                         "balanced_error": [c["balanced"] for c in classes], "auc": [c["auc"] for c in classes],
                         "honest_lowest": [min(o.honest_errors[p] for o in outcomes) for p in range(len(sizes))],
                         "honest_highest": [max(o.honest_errors[p] for o in outcomes) for p in range(len(sizes))],
                         "kuncheva": stability["kuncheva"]})


def _classes(outcomes: list) -> dict:
    """The errors of each class over the repeats (CrossValidation each), as
    means: by_size, procedure and the whole procedure's line."""
    return _genesel.cv_class_summary([o.by_class for o in outcomes], [o.procedure_by_class for o in outcomes])


def _stability(outcomes: list) -> dict:
    """Kuncheva's index by size over every fold of every repeat, and the
    final set (the report's smallest with the fewest errors) with the
    folds that chose each of its genes."""
    first = outcomes[0]
    return _genesel.cv_stability(first.sizes, [o.fold_sets for o in outcomes], first.report_sets, first.report_errors,
                                 first.genes)


@dataclass(repr=False)
class PermutationTest:
    """The whole procedure run again on permuted labels, as genesel-tools cv
    --permutations N --seed S runs it.

    observed: the whole procedure's errors on the real labels (the mean over
        the repeats); null_errors: each permuted labelling's; labels: the
        labellings (0/1 per sample); seed: the seed they were drawn with.
    p_value: (1 + the permuted runs with at most the observed errors) /
        (N + 1); quantiles: {level: errors} of the null distribution.
    """

    observed: float
    null_errors: list
    labels: list
    seed: int
    p_value: float
    at_or_below: int
    quantiles: dict
    line: str

    def to_frame(self) -> Any:
        """permutation (from 1), errors and labels (a string of 0 and 1), as
        genesel-tools cv's permutations table."""
        _need_pandas()
        return pd.DataFrame({"permutation": range(1, len(self.null_errors) + 1), "errors": self.null_errors,
                             "labels": ["".join(str(v) for v in labels) for labels in self.labels]})

    def __repr__(self) -> str:
        return f"<genesel.PermutationTest: {self.line}>"


class _Findings:
    """What both kinds of result say beyond the errors: the errors of each
    class, the stability of the folds' sets, and the permutation test."""

    permutations: Optional[PermutationTest] = None

    def _outcomes(self) -> list:
        raise NotImplementedError

    @property
    def procedure_class_errors(self) -> dict:
        """The whole procedure's errors of each class (wrong1, wrong0 of
        samples1, samples0; means over the repeats), its balanced error
        rate (balanced) and the AUC of its held-out distances (auc)."""
        return _classes(self._outcomes())["procedure"]

    @property
    def procedure_balanced_error(self) -> float:
        return self.procedure_class_errors["balanced"]

    @property
    def procedure_auc(self) -> float:
        return self.procedure_class_errors["auc"]

    def stability(self) -> Any:
        """Kuncheva's index of the folds' sets (over every repeat) by set
        size: a DataFrame of size and kuncheva (NaN where undefined)."""
        _need_pandas()
        first = self._outcomes()[0]
        return pd.DataFrame({"size": first.sizes, "kuncheva": _stability(self._outcomes())["kuncheva"]})

    @property
    def final_size(self) -> int:
        """The size of the final set: the report's smallest with the fewest
        leave-one-out errors, the set a user of the report ends with."""
        return _stability(self._outcomes())["final_size"]

    def final_set_shares(self) -> Any:
        """The final set's genes, best first, with how many folds (of every
        repeat) chose each for their set of its size: a DataFrame of rank,
        gene, folds and share."""
        _need_pandas()
        outcomes = self._outcomes()
        first = outcomes[0]
        folds = sum(len(o.fold_sets) for o in outcomes)
        shares = _stability(outcomes)["final_shares"]
        return pd.DataFrame({"rank": range(1, len(shares) + 1), "gene": [first._name(g) for g, _ in shares],
                             "folds": [n for _, n in shares], "share": [n / folds for _, n in shares]})

    def finding_lines(self) -> list:
        """The whole procedure's errors by class, and the permutation test
        when it ran, in genesel-tools cv's words."""
        lines = [_classes(self._outcomes())["line"]]
        if self.permutations is not None:
            lines.append(self.permutations.line)
        return lines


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
class CrossValidation(_Findings):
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
    scores: [size][sample], the held-out sample's distance from the
        midpoint (larger: more like class 1; the class is 1 where it is at
        least 0); procedure_scores the same for the whole procedure.
    by_class / procedure_by_class: the errors of each class, the balanced
        error rate and the AUC of the held-out distances, per size and for
        the whole procedure.
    permutations: the PermutationTest, when permutations= asked for it.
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
    scores: list = None
    procedure_scores: list = None
    by_class: list = None
    procedure_by_class: dict = None
    permutations: Optional[PermutationTest] = None

    def _outcomes(self) -> list:
        return [self]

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
        """The errors by set size, smallest set first: size, honest_errors,
        honest_rate and report_errors, then class1_errors, class0_errors,
        balanced_error, auc, honest_lowest, honest_highest and kuncheva."""
        return _errors_frame(self.sizes, self.honest_errors, self.report_errors, self.samples, [self])

    def summary_lines(self) -> list:
        """The whole procedure's error, then the curve's minimum, in
        genesel-tools cv's words."""
        return _summary([self])["lines"]

    def __repr__(self) -> str:
        return _shown(self.summary_lines() + self.finding_lines()
                      + ["to_frame(): errors by size; gene_frequencies(), stability(), final_set_shares(), predictions"],
                      f"genesel.CrossValidation: {self.samples} samples, {self.splitting}")


@dataclass(repr=False)
class RepeatedCrossValidation(_Findings):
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
    permutations: Optional[PermutationTest] = None

    def _outcomes(self) -> list:
        return self.repeats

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
        """The errors by set size, honest errors as means over the repeats
        (the columns of CrossValidation.to_frame)."""
        return _errors_frame(self.sizes, self.honest_errors, self.report_errors, self.samples, self.repeats)

    def summary_lines(self) -> list:
        """The whole procedure's mean error and spread, then the curve's
        minimum, in genesel-tools cv's words."""
        return _summary(self.repeats)["lines"]

    def __repr__(self) -> str:
        return _shown(self.summary_lines() + self.finding_lines()
                      + ["to_frame(): errors by size; gene_frequencies(), stability(), final_set_shares(), repeats[r]"],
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
    stratified: int = 0  # K when the plans are genesel-tools cv's K stratified folds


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
            return _Plans([list(fold_of)], [k], leave_one_out, what, stratified=0 if leave_one_out else k)
        if folds is None:
            raise ValueError("repeats= and seed= are for stratified folds: give folds=K")
        first = whole_number(seed) if seed is not None else 1
        if first is None:
            raise ValueError(f"seed must be a whole number from 1 to 30268, not {seed!r}")
        plans = _genesel.cv_plans(y, count, count_of_repeats, first)
        what = f"{count} stratified folds, " + (f"repeated {count_of_repeats} times" if count_of_repeats > 1 else "once")
        return _Plans([list(p) for p in plans], [count] * len(plans), False, what + f", seeds {first} 3 7", seed=first,
                      repeated=True, stratified=count)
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


def _run_permutation(values, labels, run, literal):
    """One permuted run, every fold of it, on a cluster worker."""
    from genesel import _genesel as core

    return core.cv_permutation_task(values, labels, run, literal)


@dataclass
class _Job:
    """A task for the cluster: function(table, *args), its priority, its
    name in messages, and whether it counts towards the progress."""

    function: Any
    args: tuple
    name: str
    counted: bool = True
    priority: int = 0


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
                           genes=genes, gene_names=names, splitting=splitting, scores=merged["scores"],
                           procedure_scores=merged["procedure_scores"], by_class=merged["by_class"],
                           procedure_by_class=merged["procedure_by_class"])


def _workers(client) -> int:
    return len(client.scheduler_info().get("workers", {}))


def _on_cluster(client, block, jobs, on_done):
    """The jobs (_Job each) on a dask.distributed client, their results in
    their order: the table goes to the workers once (under a key of its own, so
    that no earlier call's copy is mistaken for it) and serves every task.
    A worker that dies has its tasks run again elsewhere, as Dask does;
    when every copy of the table is lost it is sent again. Ctrl-C or a
    failure cancels what has not run; a cluster left without workers ends
    the call with RuntimeError instead of waiting for ever."""
    from concurrent.futures import CancelledError

    from dask.distributed import KilledWorker, wait

    pieces = {}
    tasks = jobs
    folds = sum(1 for job in jobs if job.counted)
    done = 0
    for _ in range(TABLE_LOSSES_TOLERATED + 1):
        remaining = [t for t in range(len(tasks)) if t not in pieces]
        try:
            shared = client.scatter(block, broadcast=True, hash=False, timeout=NO_WORKERS_SECONDS)
        except TimeoutError:
            raise RuntimeError(f"genesel: the Dask cluster has had no workers for {NO_WORKERS_SECONDS:g} s; "
                               f"{len(remaining)} of the {len(tasks)} tasks were not run") from None
        futures = {client.submit(tasks[t].function, shared, *tasks[t].args, pure=False, priority=tasks[t].priority): t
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
                        raise RuntimeError(f"genesel: a Dask worker died each time it ran {task.name} "
                                           "(KilledWorker); the workers may lack memory for the table") from failure
                    pieces[futures[future]] = piece
                    if task.counted and on_done is not None:
                        done += 1
                        on_done(done, folds)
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


def _task_name(plan: int, number: int) -> str:
    return "the run on every sample" if number == 0 else f"fold {number}" + (f" of round {plan + 1}" if plan else "")


def _fold_jobs(labels: np.ndarray, tasks: list, literal: bool) -> list:
    """The tasks, (plan, fold_of, folds, task) each, as jobs for the cluster."""
    return [_Job(_run_task, (labels, fold_of, folds, number, literal), _task_name(plan, number), counted=number > 0,
                 priority=1 if number == 0 else 0)
            for plan, fold_of, folds, number in tasks]


def _permutation_test(block: np.ndarray, y: np.ndarray, plans: "_Plans", count: Any, seed: Optional[int], observed: float,
                      client: Any, threads: int, follow: bool, literal: bool, progress: Progress) -> PermutationTest:
    """The whole procedure on `count` permuted labellings, drawn and split
    as genesel-tools cv --permutations N --seed S draws and splits them:
    locally, every fold side by side, or each permutation a task on the
    cluster."""
    number = whole_number(count)
    if number is None or not 1 <= number <= 100000:
        raise ValueError(f"permutations: must be a whole number from 1 to 100000, not {count!r}")
    first = 1 if seed is None else whole_number(seed)
    if first is None or not 1 <= first <= 30268:
        raise ValueError(f"seed must be a whole number from 1 to 30268, not {seed!r}")
    if not plans.leave_one_out and not plans.stratified:
        raise ValueError("permutations: need folds=None or folds=K, whose splits can be made again for each permuted "
                         "labelling; given folds or a splitter cannot be")
    folds = 0 if plans.leave_one_out else plans.stratified
    runs = _genesel.cv_permuted_runs(y, number, first, folds, len(plans.fold_of), plans.seed or 1)
    if client is None:
        on_done, close = progress_hook(progress, description="permuted folds", unit="fold",
                                       line=lambda done, total: f"genesel: permuted fold {done} of {total} done")
        try:
            null = _genesel.cv_permutations_local(block, y, runs, threads, follow, bool(literal), on_done)
        finally:
            close()
    else:
        on_done, close = progress_hook(progress, description="permutations", unit="permutation",
                                       line=lambda done, total: f"genesel: permutation {done} of {total} done")
        try:
            jobs = [_Job(_run_permutation, (y, run, bool(literal)), f"permutation {k + 1}") for k, run in enumerate(runs)]
            null = _on_cluster(client, block, jobs, on_done)
        finally:
            close()
    summary = _genesel.cv_permutation_summary(observed, list(null), first)
    return PermutationTest(observed=observed, null_errors=list(null), labels=[list(r["labels"]) for r in runs], seed=first,
                           p_value=summary["p_value"], at_or_below=summary["at_or_below"],
                           quantiles=dict(zip(summary["levels"], summary["quantiles"])), line=summary["line"])


def cross_validate(table: Any, labels: Any, *, genes: str, folds: Any = None, repeats: int = 1, seed: Optional[int] = None,
                   positive: Any = None, gene_names: Optional[Sequence[Any]] = None, rename: bool = False, client: Any = None,
                   threads: Optional[int] = None, literal: bool = False,
                   progress: Progress = None, permutations: Optional[int] = None) -> Union[CrossValidation, RepeatedCrossValidation]:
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
        permutations: N to run the whole procedure again on N permuted
            labellings, as genesel-tools cv --permutations N --seed S does
            (seed= seeds them, 1 by default; with folds=K each labelling gets
            its own stratified splits): the result's permutations holds the
            p-value and the null distribution. Locally every fold runs side
            by side; with client= each permutation is a task. Needs
            folds=None or folds=K.

    Returns:
        A CrossValidation for one split (leave-one-out, K folds, a fold
        vector, a splitter's single round), a RepeatedCrossValidation for
        several. Their procedure_errors is the whole procedure's honest
        error; the minimum of the honest curve (curve_minimum) is optimistic.
        Both give the errors of each class, the balanced error and the AUC
        (to_frame(), procedure_class_errors), the stability of the folds'
        sets (stability(), final_set_shares()) and the permutation test.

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
    # With permutations and leave-one-out the seed is the permutations' alone.
    plans = _plans(folds, repeats, None if permutations is not None and folds is None else seed, y, block.T)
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
            pieces = _on_cluster(client, block, _fold_jobs(y, tasks, bool(literal)), on_fold_done)
            for piece, task in zip(pieces, tasks):
                piece["plan"] = task[0]
    finally:
        close()
    report, folds_done = pieces[0], pieces[1:]
    outcomes = [_merge(report, [p for p in folds_done if p["plan"] == r], y, fold_of, k,
                       plans.leave_one_out, block.shape[0], names, plans.splitting)
                for r, (fold_of, k) in enumerate(zip(plans.fold_of, plans.counts))]
    result = outcomes[0] if not plans.repeated else _repeated(outcomes, plans.seed, plans.splitting)
    if permutations is not None:
        observed = float(np.mean([o.procedure_errors for o in outcomes]))
        result.permutations = _permutation_test(block, y, plans, permutations, seed, observed, client, count, follow,
                                                literal, progress)
    return result
