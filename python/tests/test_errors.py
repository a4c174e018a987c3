"""Bad input raises ValueError with genesel's one-line message, exhausted
memory MemoryError; the interpreter goes on after either."""

import os
import subprocess
import sys

import numpy as np
import pytest

import genesel
from conftest import BUILD, run_genesel_in

GOOD_HEAD = "caption\n3 4\nlabels 0 0 1 1\n"

# (id, data file text): each is refused by genesel's loader.
BAD_FILES = [
    ("label-not-0-1", "caption\n2 4\nlabels 0 2 1 1\ng1 1 2 3 4\ng2 4 3 2 1\n"),
    ("one-sample-class", "caption\n2 4\nlabels 0 0 0 1\ng1 1 2 3 4\ng2 4 3 2 1\n"),
    ("not-a-number", GOOD_HEAD + "g1 1 2 3 4\ng2 4 x 2 1\ng3 1 1 2 2\n"),
    ("not-finite", GOOD_HEAD + "g1 1 2 3 4\ng2 4 nan 2 1\ng3 1 1 2 2\n"),
    ("ends-early", GOOD_HEAD + "g1 1 2 3 4\ng2 4 3 2\n"),
    ("bad-count", "caption\nthree 4\nlabels 0 0 1 1\n"),
]


@pytest.mark.parametrize("case", BAD_FILES, ids=lambda c: c[0])
def test_read_data_message_is_genesels(tmp_path, monkeypatch, case):
    _, text = case
    status, _, stderr, _ = run_genesel_in(tmp_path, text)
    assert status == 1
    with pytest.raises(ValueError) as raised:
        # genesel names the file as parameter.txt names it.
        monkeypatch.chdir(tmp_path)
        genesel.read_data("data.txt")
    assert str(raised.value) == stderr.strip()
    assert "\n" not in str(raised.value)


def test_missing_file_is_file_not_found(tmp_path):
    with pytest.raises(FileNotFoundError, match="cannot open it"):
        genesel.read_data(tmp_path / "none.txt")
    with pytest.raises(OSError, match="is a folder"):
        genesel.read_data(tmp_path)


def test_not_a_report(tmp_path):
    (tmp_path / "r.txt").write_text(" No of genes    error   Gene names\n2   0  a\n")
    with pytest.raises(ValueError, match="line 2: the set size is 2 but 1 gene name follows"):
        genesel.read_report(tmp_path / "r.txt")


TABLE = np.arange(12.0).reshape(3, 4) ** 1.5

# (id, table, labels, keyword arguments, message the ValueError holds)
BAD_CALLS = [
    ("one-sample-class", TABLE, [0, 0, 0, 1], {},
     "class 1 has 1 sample; leave-one-out needs at least 2 samples in each class"),
    ("label-count", TABLE, [0, 0, 1], {}, "3 labels for 4 samples"),
    ("not-finite", np.where(TABLE == TABLE[1, 2], np.inf, TABLE), [0, 0, 1, 1], {},
     "gene 2, sample 3: the value is not a finite number; impute such values or drop the gene"),
    ("labels-not-0-1", TABLE, [0, 2, 1, 1], {}, "the labels are not 0 and 1; name the class that is 1 with positive="),
    ("three-classes", TABLE, ["a", "b", "c", "a"], {"positive": "a"}, "the labels name 3 classes; the method takes two"),
    ("three-dimensional", TABLE.reshape(3, 2, 2), [0, 1], {}, "the table must be two-dimensional, not 3-dimensional"),
    ("no-orientation", TABLE, [0, 0, 1, 1], {"genes": None}, 'say where the genes are: genes="rows" or genes="columns"'),
    ("threads", TABLE, [0, 0, 1, 1], {"threads": 0}, "threads must be a whole number of at least 1"),
]


@pytest.mark.parametrize("case", BAD_CALLS, ids=lambda c: c[0])
def test_select_refuses_with_one_line(case):
    _, table, labels, options, message = case
    options = {"genes": "rows", **options}
    with pytest.raises(ValueError) as raised:
        genesel.select(table, labels, **options)
    assert message in str(raised.value)
    assert "\n" not in str(raised.value)


def test_one_sample_class_message_matches_the_loaders(tmp_path):
    _, _, stderr, _ = run_genesel_in(tmp_path, "caption\n3 4\nlabels 1 0 0 0\ng1 1 2 3 4\ng2 4 3 2 1\ng3 0 1 0 2\n")
    with pytest.raises(ValueError) as raised:
        genesel.select(TABLE, [1, 0, 0, 0], genes="rows")
    assert stderr.strip().endswith(": " + str(raised.value))


def test_bad_genesel_threads_is_genesels_message(tmp_path):
    env = dict(os.environ, GENESEL_THREADS="lots")
    done = subprocess.run([str(BUILD / "genesel")], cwd=tmp_path, env=env, capture_output=True, text=True)
    script = ("import genesel, numpy as np\n"
              "try:\n genesel.select(np.eye(4), [0, 0, 1, 1], genes='rows')\n"
              "except ValueError as e:\n print(e)\n")
    python = subprocess.run([sys.executable, "-c", script], cwd=tmp_path, env=env, capture_output=True, text=True)
    assert python.returncode == 0, python.stderr
    assert python.stdout.strip() == done.stderr.strip()
    assert "GENESEL_THREADS" in python.stdout


@pytest.mark.parametrize("threads", [1, 4])
def test_memory_limit_raises_memory_error_and_the_next_call_works(golub, threads):
    # Limits from the first pass's arrays up to the leave-one-out folds', so
    # that some failures happen in worker threads.
    for limit in [1 << 16, 1 << 20, 3 << 20, 6 << 20]:
        try:
            genesel.select(golub.table, golub.labels, genes="rows", memory_limit=limit, threads=threads)
        except MemoryError:
            pass
    with pytest.raises(MemoryError):
        genesel.select(golub.table, golub.labels, genes="rows", memory_limit=1 << 16, threads=threads)
    with pytest.raises(MemoryError):
        genesel.select(golub.table, golub.labels, genes="rows", memory_limit=1 << 16, literal=True)
    again = genesel.select(golub.table, golub.labels, genes="rows", threads=threads)
    assert again.best_size == 3


def test_stratified_folds_the_classes_cannot_fill(golub):
    with pytest.raises(ValueError, match="fold"):
        genesel.cross_validate(golub.table, golub.labels, genes="rows", folds=12)


@pytest.mark.parametrize("folds, why", [(None, "leave-one-out needs 3 samples in each class"), (2, "use fewer folds")])
def test_a_fold_must_leave_two_training_samples_of_each_class(folds, why):
    table = np.random.default_rng(1).normal(size=(6, 4))
    with pytest.raises(ValueError, match="^fold 1 leaves class 1 1 training sample; .*" + why):
        genesel.cross_validate(table, [1, 1, 0, 0, 0, 0], genes="columns", folds=folds)
