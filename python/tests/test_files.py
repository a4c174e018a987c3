"""write_data and read_data through the project's writer and loader."""

import numpy as np

import genesel
from conftest import run_genesel_in


def test_written_file_reads_back_the_same_doubles(tmp_path):
    rng = np.random.default_rng(7)
    # Every magnitude the loader takes: from subnormal-adjacent to near its
    # bound of 2^480 (about 3e144), beyond which it refuses a value.
    values = rng.normal(size=(30, 8)) * 10.0 ** rng.integers(-300, 140, size=(30, 8))
    labels = [0, 1] * 4
    names = [f"gene_{g}" for g in range(30)]
    genesel.write_data(tmp_path / "d.txt", values.T, labels, genes="columns", gene_names=names, caption="a\ntest")
    back = genesel.read_data(tmp_path / "d.txt")
    assert np.array_equal(back.table.to_numpy(), values)
    assert list(back.labels) == labels and back.gene_names == names
    assert (tmp_path / "d.txt").read_text().splitlines()[0] == "a test"


def test_genesel_on_a_written_file_gives_selects_report(tmp_path, golub):
    subset = golub.table.iloc[::10]
    genesel.write_data(tmp_path / "data.txt", subset, golub.labels)
    _, _, _, report = run_genesel_in(tmp_path, (tmp_path / "data.txt").read_bytes())
    assert report == genesel.select(subset, golub.labels, genes="rows").report.encode()
