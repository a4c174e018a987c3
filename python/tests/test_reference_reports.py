"""select() gives genesel's reference reports byte for byte, whatever the
thread count, the path, the orientation and the memory layout of the table."""

import numpy as np
import pandas as pd
import pytest

import genesel
from conftest import reference_sets

# (id, threads, literal, how the table is handed over)
CASES = [
    ("rows-dataframe-1", 1, False, "rows-dataframe"),
    ("rows-dataframe-4", 4, False, "rows-dataframe"),
    ("columns-array-3", 3, False, "columns-c-array"),
    ("columns-fortran-7", 7, False, "columns-f-array"),
    ("rows-strided-copy-2", 2, False, "rows-strided"),
    ("columns-sparse-3", 3, False, "columns-sparse"),
    ("literal", 1, True, "rows-dataframe"),
    ("literal-threads-ignored", 5, True, "columns-c-array"),
]


def handed_over(frame, how):
    """The table as a caller might hold it, and its orientation."""
    if how == "rows-dataframe":
        return frame, "rows"
    if how == "columns-c-array":
        return np.ascontiguousarray(frame.to_numpy().T), "columns"
    if how == "columns-f-array":
        return np.asfortranarray(frame.to_numpy().T), "columns"
    if how == "columns-sparse":
        sparse = pytest.importorskip("scipy.sparse")
        return sparse.csr_matrix(frame.to_numpy().T), "columns"
    # Every other column of a wider block: neither C nor Fortran order.
    values = frame.to_numpy()
    wide = np.zeros((values.shape[0], 2 * values.shape[1]))
    wide[:, ::2] = values
    return wide[:, ::2], "rows"


@pytest.fixture(scope="module", params=reference_sets(), ids=lambda s: s[0])
def reference(request):
    _, data_file, expected = request.param
    return genesel.read_data(data_file), (expected / "report.txt").read_bytes()


@pytest.mark.parametrize("case", CASES, ids=lambda c: c[0])
def test_report_is_the_reference(reference, case):
    data, want = reference
    _, threads, literal, how = case
    table, genes = handed_over(data.table, how)
    result = genesel.select(table, data.labels, genes=genes, gene_names=data.gene_names, threads=threads,
                            literal=literal)
    assert result.report.encode("utf-8", "surrogateescape") == want


def test_result_agrees_with_the_report_read_back(reference, tmp_path):
    data, want = reference
    (tmp_path / "report.txt").write_bytes(want)
    rows = genesel.read_report(tmp_path / "report.txt")
    result = genesel.select(data.table, data.labels, genes="rows")
    assert list(rows["size"]) == sorted(result.loo_errors)
    assert list(rows["errors"]) == [result.loo_errors[size] for size in rows["size"]]
    for size, genes in zip(rows["size"], rows["genes"]):
        assert result.genes(size) == genes
    # The schedule: every size 0.9 times the last, truncated, down to 1.
    sizes = result.sizes
    assert sizes[0] == data.table.shape[0] and sizes[-1] == 1
    assert all(b == int(a * 0.9) for a, b in zip(sizes, sizes[1:]))
    assert all(set(small) <= set(large) for large, small in zip(result.sets, result.sets[1:]))


def test_class_names_with_a_positive_class_give_the_same_report(golub):
    names = np.where(golub.labels.to_numpy() == 1, "AML", "ALL")
    by_name = genesel.select(golub.table, pd.Series(names), genes="rows", positive="AML")
    by_number = genesel.select(golub.table, golub.labels, genes="rows")
    assert by_name.report == by_number.report
