"""genesel.select: the whole selection in one call."""

from __future__ import annotations

from dataclasses import dataclass, field
from typing import Any, Callable, Optional, Sequence

import numpy as np

from . import _genesel
from ._progress import Progress, progress_hook
from ._tables import gene_names_of, genes_as_rows, label_values, table_values, thread_setting, whole_number

try:
    import pandas as pd
except ImportError:  # numpy only
    pd = None


def _names_shown(names: Sequence[str], most: int = 5) -> str:
    shown = ", ".join(str(n) for n in names[:most])
    return shown + (", ..." if len(names) > most else "")


@dataclass(repr=False)
class SelectionResult:
    """What a selection found.

    sizes: the size schedule, largest first (sizes[0] is the gene count).
    sets: sets[k] holds the sizes[k] genes kept at level k, numbered from 0,
        best first.
    errors: errors[k], the leave-one-out errors of sets[k], or None where the
        set was not judged (more than 99 genes).
    gene_names: the names of all genes, when the table had them.
    report: the report text, byte for byte as genesel writes it.
    samples: the number of samples.
    loo_errors: {size: errors} of the judged sets, smallest first.

    to_frame() gives the judged sets as a table; genes(size) one set.
    """

    sizes: list
    sets: list
    errors: list
    gene_names: Optional[list] = None
    report: str = ""
    samples: Optional[int] = None
    loo_errors: dict = field(init=False)

    def __post_init__(self) -> None:
        self.loo_errors = {size: e for size, e in zip(self.sizes, self.errors) if e is not None}
        self.loo_errors = dict(sorted(self.loo_errors.items()))

    @property
    def best_size(self) -> Optional[int]:
        """The smallest judged set with the fewest leave-one-out errors."""
        best = _genesel.smallest_with_fewest(self.sizes, [-1 if e is None else e for e in self.errors])
        return None if best < 0 else self.sizes[best]

    def genes(self, size: int) -> list:
        """The genes of the set of `size` genes, best first: names where the
        table had them, numbers from 0 otherwise."""
        k = self.sizes.index(size)
        if self.gene_names is None:
            return [int(g) for g in self.sets[k]]
        return [self.gene_names[g] for g in self.sets[k]]

    def to_frame(self, long: bool = False) -> Any:
        """The judged sets, smallest first, as a pandas DataFrame.

        long=False: one row per set, with columns size, errors and genes (a
        list, best first), as read_report() gives a report.
        long=True: one row per gene of each set, with columns size, errors,
        rank (1 for the best) and gene.
        """
        if pd is None:
            raise ImportError("to_frame() needs pandas")
        judged = list(self.loo_errors.items())
        if not long:
            return pd.DataFrame([{"size": s, "errors": e, "genes": self.genes(s)} for s, e in judged],
                                columns=["size", "errors", "genes"])
        rows = [{"size": s, "errors": e, "rank": r, "gene": g}
                for s, e in judged for r, g in enumerate(self.genes(s), start=1)]
        return pd.DataFrame(rows, columns=["size", "errors", "rank", "gene"])

    def __repr__(self) -> str:
        samples = "" if self.samples is None else f", {self.samples} samples"
        head = f"<genesel.SelectionResult: {self.sizes[0]} genes{samples}, {len(self.sizes)} nested sets"
        best = self.best_size
        if best is None:
            return head + " (none judged)>"
        e = self.loo_errors[best]
        return (f"{head}, {len(self.loo_errors)} judged by leave-one-out; best: {best} "
                f"{'gene' if best == 1 else 'genes'} with {e} {'error' if e == 1 else 'errors'}: "
                f"{_names_shown(self.genes(best))}>")


def memory_limit_bytes(memory_limit: Optional[int]) -> int:
    """memory_limit= as bytes (0: no limit); ValueError for anything but a
    whole number of at least 0 or None."""
    if memory_limit is None:
        return 0
    limit = whole_number(memory_limit)
    if limit is None or limit < 0:
        raise ValueError(f"memory_limit: must be a whole number of bytes, or 0 or None for no limit; not {memory_limit!r}")
    return limit


def select(table: Any, labels: Any, *, genes: str, positive: Any = None, gene_names: Optional[Sequence[Any]] = None,
           rename: bool = False, threads: Optional[int] = None, literal: bool = False, judge: bool = True,
           memory_limit: Optional[int] = 0, progress: Progress = None,
           on_set: Optional[Callable[[int, int], object]] = None) -> SelectionResult:
    """Selects genes from a two-class table.

    Args:
        table: the expression values: a numpy array, a pandas DataFrame or a
            scipy sparse matrix (read as the dense table it stands for).
            A C- or Fortran-ordered float64 array is read in place, anything
            else is copied once.
        labels: the class of each sample: 0/1 numbers or booleans, or two
            class names with positive= naming the class that is 1.
        genes: "rows" or "columns", the axis that holds the genes; never
            guessed from the shape.
        positive: with class names as labels, the class coded 1 (the first
            class of the report).
        gene_names: the names of the genes, in table order; by default a
            DataFrame's index (genes as rows) or columns, none for arrays
            (the report then numbers the genes from 1).
        rename: replace whitespace in gene names with _, as genesel-tools
            import --rename does; by default a name with whitespace, which
            a data file or report cannot hold as one word, raises ValueError.
        threads: worker threads, a whole number from 1 to 1024; None takes
            default_threads() (GENESEL_THREADS, a joblib or Dask worker's
            share, else every core). The result is the same for any number.
        literal: the algorithms step for step on one thread (the same
            result, slower).
        judge: False for the elimination passes only (no leave-one-out).
        memory_limit: bytes of working arrays beyond which MemoryError is
            raised; 0 or None for no limit.
        progress: a callable(pass, genes) called before each elimination
            pass, or True for a tqdm bar (a line per pass on standard error
            without tqdm).
        on_set: a callable(size, errors) called as each set is judged.

    Returns:
        A SelectionResult: the schedule, the nested sets, their
        leave-one-out errors and the report text genesel writes.

    Raises:
        ValueError with genesel's one-line message for a table, labels or
        names the method cannot take; MemoryError when memory runs out (the
        message says what ran out and what to try); KeyboardInterrupt on
        Ctrl-C (checked between passes and between sets).
    """
    rows = genes_as_rows(genes)
    values, names = table_values(table, rows)
    names = gene_names_of(names, gene_names, rename)
    y = label_values(labels, positive)
    limit = memory_limit_bytes(memory_limit)
    count, follow = thread_setting(threads)
    on_pass, close = progress_hook(progress, description="elimination passes", unit="pass",
                                   line=lambda p, n: f"genesel: pass {p}, {n} genes")
    try:
        found = _genesel.select(values, rows, y, names, count, follow, bool(literal), bool(judge), limit, on_pass, on_set)
    finally:
        close()
    errors = [None if e < 0 else e for e in found["errors"]]
    return SelectionResult(sizes=found["sizes"], sets=[np.asarray(s) for s in found["sets"]], errors=errors,
                           gene_names=names, report=found["report"].decode("utf-8", "surrogateescape"),
                           samples=int(values.shape[1] if rows else values.shape[0]))
