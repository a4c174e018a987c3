"""The project's files through its own C++ readers and writer (the same
messages as genesel); pandas objects where pandas is installed."""

from __future__ import annotations

import os
from typing import Any, NamedTuple, Optional, Sequence, Union

from . import _genesel
from ._tables import gene_names_of, genes_as_rows, label_values, table_values, thread_setting

Path = Union[str, "os.PathLike[str]"]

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


def read_data(path: Path, *, threads: Optional[int] = None) -> DataFile:
    """Reads a genesel data file with genesel's own reader.

    Args:
        path: the data file.
        threads: threads for reading a large file, as for select().

    Returns:
        A DataFile: the table genes by samples (a DataFrame indexed by gene
        name, samples numbered from 1, where pandas is installed), the
        labels and the gene names.

    Raises:
        FileNotFoundError or OSError when the file cannot be opened,
        ValueError with genesel's one-line message when it is not a valid
        data file.
    """
    names, values, labels = _genesel.read_data(os.fspath(path), *thread_setting(threads))
    if pd is None:
        return DataFile(values, labels, names)
    samples = pd.RangeIndex(1, values.shape[1] + 1, name="sample")
    table = pd.DataFrame(values, index=pd.Index(names, name="gene"), columns=samples, copy=False)
    return DataFile(table, pd.Series(labels, index=samples, name="label"), names)


def write_data(path: Path, table: Any, labels: Any, *, genes: str = "rows", gene_names: Optional[Sequence[Any]] = None,
               positive: Any = None, caption: str = "", rename: bool = False) -> None:
    """Writes a genesel data file, values with 17 significant digits, which
    read back as the very same doubles.

    Args:
        path: the file to write.
        table, labels, genes, positive: as for select().
        gene_names: the names of the genes (by default a DataFrame's index
            or columns); a data file needs them.
        caption: the first line of the file (line breaks become blanks).
        rename: replace whitespace in gene names with _ (a name with
            whitespace would read back as two words); by default such a
            name raises ValueError and nothing is written.

    Raises:
        ValueError for a table, labels or names the file cannot hold;
        OSError when the file cannot be written.
    """
    rows = genes_as_rows(genes)
    values, names = table_values(table, rows)
    names = gene_names_of(names, gene_names, rename)
    if names is None:
        raise ValueError("the data file needs gene names: give gene_names= or a DataFrame")
    if not rows:
        values = values.T
    _genesel.write_data(os.fspath(path), caption, names, values, label_values(labels, positive))


def read_report(path: Path) -> Any:
    """Reads a genesel report.

    Args:
        path: the report file.

    Returns:
        A DataFrame (a list of dicts without pandas) with one row per set,
        smallest first: size, errors, genes (a list of names, best first),
        as SelectionResult.to_frame() gives them.

    Raises:
        FileNotFoundError or OSError when it cannot be opened, ValueError
        with the reader's message when it is not a genesel report.
    """
    rows = [{"size": size, "errors": errors, "genes": list(genes)}
            for size, errors, genes in _genesel.read_report(os.fspath(path))]
    if pd is None:
        return rows
    return pd.DataFrame(rows, columns=["size", "errors", "genes"])
