"""Gene names that a data file or report cannot hold as one word are refused
where they enter, or replaced as genesel-tools import --rename replaces
them; what is written then reads back."""

import numpy as np
import pandas as pd
import pytest

import genesel

TABLE = np.random.default_rng(5).normal(size=(4, 8)) + np.outer([3, 0, 0, 0], [1, 1, 1, 1, 0, 0, 0, 0])
LABELS = [1, 1, 1, 1, 0, 0, 0, 0]

# (id, the names, the message's start, the names after rename=True or None
# where renaming cannot help)
NAME_CASES = [
    ("blank", ["CD33 antigen", "b", "c", "d"],
     '1 gene name contains whitespace, which would split it in a data file or report (gene 1 ("CD33 antigen")); '
     "give rename=True to replace whitespace with _", ["CD33_antigen", "b", "c", "d"]),
    ("several", ["a", "HLA-DRB1 /// HLA-DRB4", "c\tx", "d\ny"],
     "3 gene names contain whitespace, which would split them in a data file or report (gene 2 ",
     ["a", "HLA-DRB1_///_HLA-DRB4", "c_x", "d_y"]),
    ("empty", ["a", "", "c", "d"], "gene 2 has no name; a data file or report needs one for every gene", None),
    ("nul-byte", ["a", "b", "c\0d", "e"], 'gene 3 ("c\\x00d"): the name contains a NUL byte', None),
]

# Where names enter: select, cross_validate and write_data, given as
# gene_names= or as a DataFrame's index.
ENTRIES = ["select", "select-dataframe", "cross_validate", "write_data"]


def enter(entry, names, tmp_path, **options):
    if entry == "select":
        return genesel.select(TABLE, LABELS, genes="rows", gene_names=names, **options)
    if entry == "select-dataframe":
        return genesel.select(pd.DataFrame(TABLE, index=names), LABELS, genes="rows", **options)
    if entry == "cross_validate":
        return genesel.cross_validate(TABLE, LABELS, genes="rows", gene_names=names, folds=2, threads=2, **options)
    return genesel.write_data(tmp_path / "d.txt", TABLE, LABELS, gene_names=names, **options)


@pytest.mark.parametrize("entry", ENTRIES)
@pytest.mark.parametrize("case", NAME_CASES, ids=lambda c: c[0])
def test_names_a_file_cannot_hold_are_refused_where_they_enter(tmp_path, entry, case):
    _, names, message, _ = case
    with pytest.raises(ValueError) as raised:
        enter(entry, names, tmp_path)
    assert str(raised.value).startswith(message)
    assert not (tmp_path / "d.txt").exists()


@pytest.mark.parametrize("case", [c for c in NAME_CASES if c[3] is not None], ids=lambda c: c[0])
def test_renamed_names_round_trip_through_the_files(tmp_path, case):
    _, names, _, renamed = case
    result = enter("select", names, tmp_path, rename=True)
    assert result.gene_names == renamed
    (tmp_path / "report.txt").write_text(result.report)
    rows = genesel.read_report(tmp_path / "report.txt")
    assert [list(genes) for genes in rows["genes"]] == [result.genes(size) for size in rows["size"]]
    enter("write_data", names, tmp_path, rename=True)
    back = genesel.read_data(tmp_path / "d.txt")
    assert back.gene_names == renamed
    assert np.array_equal(back.table.to_numpy(), TABLE)
    cv = enter("cross_validate", names, tmp_path, rename=True)
    assert set(cv.gene_frequencies(1)["gene"]) <= set(renamed)


def test_names_that_are_not_strings_are_their_text():
    result = genesel.select(pd.DataFrame(TABLE, index=[10, 11, 12, 13]), LABELS, genes="rows")
    assert result.gene_names == ["10", "11", "12", "13"]
