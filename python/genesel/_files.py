"""The project's files through its own C++ readers and writer (the same
messages as genesel); pandas objects where pandas is installed."""

import os
from typing import NamedTuple

import numpy as np

from . import _genesel
from ._tables import genes_as_rows, label_values, table_values, thread_count

try:
    import pandas as pd
except ImportError:  # numpy only
    pd = None


class DataFile(NamedTuple):
    """A data file: table genes by samples (a DataFrame indexed by gene name,
    or a numpy array), labels (0/1 per sample, a Series or an array) and the
    gene names."""

    table: object
    labels: object
    gene_names: list


def read_data(path, *, threads=None):
    """Reads a genesel data file. Raises FileNotFoundError or OSError when it
    cannot be opened, ValueError with genesel's message when it is not a
    valid data file."""
    names, values, labels = _genesel.read_data(os.fspath(path), thread_count(threads))
    if pd is None:
        return DataFile(values, labels, names)
    samples = pd.RangeIndex(1, values.shape[1] + 1, name="sample")
    table = pd.DataFrame(values, index=pd.Index(names, name="gene"), columns=samples, copy=False)
    return DataFile(table, pd.Series(labels, index=samples, name="label"), names)


def write_data(path, table, labels, *, genes="rows", gene_names=None, positive=None, caption=""):
    """Writes a genesel data file (values with 17 significant digits, which
    read back as the same doubles)."""
    rows = genes_as_rows(genes)
    values, names = table_values(table, rows)
    if gene_names is not None:
        names = [str(name) for name in gene_names]
    if names is None:
        raise ValueError("the data file needs gene names: give gene_names= or a DataFrame")
    if not rows:
        values = values.T
    _genesel.write_data(os.fspath(path), caption, names, values, label_values(labels, positive))


def read_report(path):
    """Reads a genesel report: a DataFrame (or a list of dicts without pandas)
    with one row per set, smallest first: size, errors, genes (names, best
    first)."""
    rows = [{"size": size, "errors": errors, "genes": list(genes)}
            for size, errors, genes in _genesel.read_report(os.fspath(path))]
    if pd is None:
        return rows
    return pd.DataFrame(rows, columns=["size", "errors", "genes"])
