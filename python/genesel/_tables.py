"""Tables, labels, names and thread counts as the callers hand them over,
made ready for the core without guessing: the orientation is always said,
never read off the shape."""

from __future__ import annotations

import numbers
import os
import sys
from typing import Any, Optional, Sequence, Tuple

import numpy as np

from . import _genesel

_ORIENTATIONS = ("rows", "columns")

MOST_THREADS = _genesel.MOST_THREADS


def genes_as_rows(genes: str) -> bool:
    """True when genes="rows", False when genes="columns"."""
    if genes not in _ORIENTATIONS:
        raise ValueError(f'say where the genes are: genes="rows" or genes="columns", not {genes!r}')
    return genes == "rows"


def dense_table(table: Any) -> Any:
    """A scipy sparse matrix or array as the dense array it stands for (the
    selection reads every value)."""
    if hasattr(table, "toarray") and hasattr(table, "nnz"):
        return table.toarray()
    return table


def table_values(table: Any, rows_are_genes: bool) -> tuple[np.ndarray, Optional[list[str]]]:
    """The values (a numpy array, the caller's own block when it can be) and
    the gene names of a DataFrame's index or columns (None for arrays)."""
    names = None
    table = dense_table(table)
    try:
        if hasattr(table, "to_numpy") and hasattr(table, "columns"):
            axis = table.index if rows_are_genes else table.columns
            names = [str(name) for name in axis]
            # A DataFrame of one float64 block gives that block as it lies.
            values = table.to_numpy(dtype=np.float64, copy=False)
        else:
            values = np.asarray(table)
            if values.dtype != np.float64:
                values = values.astype(np.float64)
    except (TypeError, ValueError) as failure:
        raise ValueError(f"the table's values must be numbers: {failure}") from None
    if values.ndim != 2:
        raise ValueError(f"the table must be two-dimensional, not {values.ndim}-dimensional")
    return values, names


def gene_names_of(names: Optional[list[str]], gene_names: Optional[Sequence[Any]], rename: bool) -> Optional[list[str]]:
    """The names the results and files carry: gene_names= when given, else
    the table's own; each must stand in a data file and a report as one word
    (whitespace replaced by _ with rename=True), else ValueError."""
    if gene_names is not None:
        if isinstance(gene_names, str):
            raise ValueError("gene_names must be a sequence of names, one for each gene, not a single string")
        names = [str(name) for name in gene_names]
    if names is None:
        return None
    return _genesel.names_for_files(names, bool(rename))


def label_values(labels: Any, positive: Any = None) -> np.ndarray:
    """Labels as 0/1 int32: either already 0 and 1 (or booleans), or two
    class names of which `positive` gets 1."""
    values = np.asarray(labels)
    if values.ndim != 1:
        raise ValueError("the labels must be one-dimensional")
    if positive is not None:
        classes = set(values.tolist())
        if positive not in classes:
            raise ValueError(f"the positive class {positive!r} is not among the labels")
        if len(classes) > 2:
            raise ValueError(f"the labels name {len(classes)} classes; the method takes two")
        return (values == positive).astype(np.int32)
    if values.dtype == bool:
        return values.astype(np.int32)
    if values.dtype.kind in "iuf" and np.all(np.isin(values, (0, 1))):
        return values.astype(np.int32)
    raise ValueError("the labels are not 0 and 1; name the class that is 1 with positive=")


def whole_number(value: Any) -> Optional[int]:
    """`value` as an int when it is a whole number (an int, a numpy integer
    or a float without a fraction), else None; never a bool."""
    if isinstance(value, bool):
        return None
    if isinstance(value, numbers.Integral):
        return int(value)
    if isinstance(value, numbers.Real) and float(value).is_integer():
        return int(value)
    return None


def _in_dask_task() -> bool:
    """Whether this thread runs a task of a Dask worker (without importing
    Dask where it is not in use)."""
    worker = sys.modules.get("distributed.worker")
    state = getattr(worker, "thread_state", None)
    return getattr(state, "execution_state", None) is not None


def _thread_budget() -> Optional[int]:
    """The thread budget the process was given in OMP_NUM_THREADS (its first
    level), which joblib sets for each of its worker processes (the cores
    over n_jobs, or inner_max_num_threads) and Dask's nanny for its
    workers; None when unset or not a whole number."""
    text = os.environ.get("OMP_NUM_THREADS", "").split(",")[0].strip()
    if not text.isdigit() or int(text) < 1:
        return None
    return min(int(text), MOST_THREADS)


def default_threads() -> int:
    """The threads a call takes when threads=None is given.

    GENESEL_THREADS when it is set (a value genesel would refuse raises
    ValueError with genesel's message); else, in a task of a Dask worker, 1,
    since each of the worker's threads runs a task of its own; else the
    thread budget in OMP_NUM_THREADS, which joblib gives each of its worker
    processes (GridSearchCV(n_jobs=k) and cross_validate(n_jobs=k) among
    them) and Dask's nanny its workers, so that k workers share the machine;
    else every core this process may use.
    """
    threads, chosen = _genesel.thread_setting()
    if chosen:
        return threads
    if _in_dask_task():
        return 1
    budget = _thread_budget()
    return threads if budget is None else budget


def thread_setting(threads: Optional[int]) -> Tuple[int, bool]:
    """(count, follow): the threads of a call and whether its pool follows
    the machine's load, sharing the cores with the other runs and calls on
    them (several Python threads, joblib's and Dask's workers, genesel
    runs); a count given here or in GENESEL_THREADS is used as it is."""
    if threads is None:
        count = default_threads()
        return count, count > 1 and not _genesel.thread_setting()[1]
    count = whole_number(threads) if not isinstance(threads, float) else None
    if count is None or not 1 <= count <= MOST_THREADS:
        raise ValueError(f"threads: must be a whole number from 1 to {MOST_THREADS}, or None for the default; "
                         f"not {threads!r}")
    return count, False
