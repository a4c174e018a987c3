"""Tables and labels as the callers hand them over, made ready for the core
without guessing: the orientation is always said, never read off the shape."""

import numpy as np

from . import _genesel

_ORIENTATIONS = ("rows", "columns")


def genes_as_rows(genes):
    """True when genes="rows", False when genes="columns"."""
    if genes not in _ORIENTATIONS:
        raise ValueError(f'say where the genes are: genes="rows" or genes="columns", not {genes!r}')
    return genes == "rows"


def table_values(table, rows_are_genes):
    """The values (a numpy array, the caller's own block when it can be) and
    the gene names of a DataFrame's index or columns (None for arrays)."""
    names = None
    if hasattr(table, "to_numpy") and hasattr(table, "columns"):
        axis = table.index if rows_are_genes else table.columns
        names = [str(name) for name in axis]
        # A DataFrame of one float64 block gives that block as it lies.
        values = table.to_numpy(dtype=np.float64, copy=False)
    else:
        values = np.asarray(table)
        if values.dtype != np.float64:
            values = values.astype(np.float64)
    if values.ndim != 2:
        raise ValueError(f"the table must be two-dimensional, not {values.ndim}-dimensional")
    return values, names


def label_values(labels, positive=None):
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


def thread_count(threads):
    """threads= as given, else GENESEL_THREADS as genesel reads it, else
    every core the process may use."""
    if threads is None:
        return _genesel.default_threads()
    if isinstance(threads, bool) or not isinstance(threads, (int, np.integer)) or threads < 1:
        raise ValueError(f"threads must be a whole number of at least 1, not {threads!r}")
    return int(threads)
