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
    ("threads-zero", TABLE, [0, 0, 1, 1], {"threads": 0}, "threads: must be a whole number from 1 to 1024, or None"),
    ("threads-beyond-the-bound", TABLE, [0, 0, 1, 1], {"threads": 2000}, "threads: must be a whole number from 1 to 1024"),
    ("threads-fraction", TABLE, [0, 0, 1, 1], {"threads": 2.5}, "threads: must be a whole number from 1 to 1024"),
    ("memory-limit-negative", TABLE, [0, 0, 1, 1], {"memory_limit": -1},
     "memory_limit: must be a whole number of bytes, or 0 or None for no limit; not -1"),
    ("memory-limit-text", TABLE, [0, 0, 1, 1], {"memory_limit": "1G"}, "memory_limit: must be a whole number of bytes"),
    ("values-not-numbers", [["a", "b", "c", "d"]] * 3, [0, 0, 1, 1], {}, "the table's values must be numbers"),
]


@pytest.mark.parametrize("case", BAD_CALLS, ids=lambda c: c[0])
def test_select_refuses_with_one_line(case):
    _, table, labels, options, message = case
    options = {"genes": "rows", **options}
    with pytest.raises(ValueError) as raised:
        genesel.select(table, labels, **options)
    assert message in str(raised.value)
    # One short line: never the whole table, as an argument's repr would be.
    assert "\n" not in str(raised.value) and len(str(raised.value)) < 300


LABELS_12 = [0] * 6 + [1] * 6
TABLE_12 = np.random.default_rng(3).normal(size=(8, 12))

# (id, keyword arguments, exception, message): cross_validate speaks of its
# own arguments, never of the command line's flags.
BAD_CV_CALLS = [
    ("folds-fraction", {"folds": 3.7}, ValueError, "folds=3.7: the number of folds must be a whole number"),
    ("folds-bool", {"folds": True}, ValueError, "the number of folds must be a whole number"),
    ("folds-one", {"folds": 1}, ValueError, "folds=1: the number of folds must be at least 2"),
    ("folds-zero", {"folds": 0}, ValueError, "folds=0: the number of folds must be at least 2"),
    ("folds-beyond-a-class", {"folds": 7}, ValueError,
     "folds=7: class 0 has only 6 samples, and stratified folds need at least one in each fold; use at most 6 folds, "
     "or leave-one-out (folds=None)"),
    ("repeated-folds-beyond-a-class", {"folds": 7, "repeats": 2}, ValueError, "folds=7: class 0 has only 6 samples"),
    ("repeats-zero", {"folds": 3, "repeats": 0}, ValueError, "repeats: must be a whole number of at least 1, not 0"),
    ("repeats-without-folds", {"repeats": 2}, ValueError, "repeats= and seed= are for stratified folds: give folds=K"),
    ("seed-out-of-range", {"folds": 3, "seed": 40000}, ValueError, "seed must be a whole number from 1 to 30268"),
    ("fold-vector-length", {"folds": [1, 2] * 5}, ValueError, "a fold vector needs a fold for each of the 12 samples, not 10"),
    ("fold-vector-one-fold", {"folds": ["a"] * 12}, ValueError, "folds: the samples are all in one fold"),
    ("fold-vector-missing", {"folds": [1.0, 2.0] * 5 + [np.nan, 1.0]}, ValueError, "folds: a sample has no fold"),
    ("fold-vector-starves-a-fold", {"folds": [1] * 3 + [2] * 9}, ValueError,
     "fold 2 leaves class 1 0 training samples"),
    ("splitter-not-a-partition", {"folds": "TimeSeriesSplit"}, ValueError,
     "does not train on all the samples it does not hold out"),
    ("splits-overlap", {"folds": [(list(range(6, 12)), list(range(6))), (list(range(3, 12)), list(range(3)))]}, ValueError,
     "split 2 holds out sample 0 again before every sample was held out once"),
    ("splits-incomplete", {"folds": [(list(range(6, 12)), list(range(6)))]}, ValueError,
     "the last round of splits holds out 6 of the 12 samples"),
    ("progress-not-callable", {"progress": "yes"}, TypeError, "progress must be True, False, None or a callable"),
    ("client-not-a-client", {"client": "tcp://scheduler:8786"}, ValueError, "client must be a dask.distributed.Client"),
    ("threads-beyond-the-bound", {"threads": 2000}, ValueError, "threads: must be a whole number from 1 to 1024"),
]


@pytest.mark.parametrize("case", BAD_CV_CALLS, ids=lambda c: c[0])
def test_cross_validate_refuses_in_its_own_words(case):
    _, options, kind, message = case
    if options.get("folds") == "TimeSeriesSplit":
        from sklearn.model_selection import TimeSeriesSplit

        options = {**options, "folds": TimeSeriesSplit(3)}
    with pytest.raises(kind) as raised:
        genesel.cross_validate(TABLE_12, LABELS_12, genes="rows", **options)
    assert message in str(raised.value)
    assert "--" not in str(raised.value) and "\n" not in str(raised.value)


def test_one_sample_class_message_matches_the_loaders(tmp_path):
    _, _, stderr, _ = run_genesel_in(tmp_path, "caption\n3 4\nlabels 1 0 0 0\ng1 1 2 3 4\ng2 4 3 2 1\ng3 0 1 0 2\n")
    with pytest.raises(ValueError) as raised:
        genesel.select(TABLE, [1, 0, 0, 0], genes="rows")
    assert stderr.strip().endswith(": " + str(raised.value))


@pytest.mark.parametrize("value", ["lots", "", "0", "1025"], ids=["word", "empty", "zero", "beyond-the-bound"])
def test_bad_genesel_threads_is_genesels_message(tmp_path, value):
    # An empty GENESEL_THREADS is refused as genesel refuses it, and a
    # call that gives threads= does not read it.
    env = dict(os.environ, GENESEL_THREADS=value)
    done = subprocess.run([str(BUILD / "genesel")], cwd=tmp_path, env=env, capture_output=True, text=True)
    script = ("import genesel, numpy as np\n"
              "try:\n genesel.select(np.eye(4), [0, 0, 1, 1], genes='rows')\n"
              "except ValueError as e:\n print(e)\n"
              "print(genesel.select(np.eye(4), [0, 0, 1, 1], genes='rows', threads=2).best_size)\n")
    python = subprocess.run([sys.executable, "-c", script], cwd=tmp_path, env=env, capture_output=True, text=True)
    assert python.returncode == 0, python.stderr
    refused, _ = python.stdout.strip().split("\n")
    assert refused == done.stderr.strip()
    assert "GENESEL_THREADS" in refused


@pytest.mark.parametrize("threads", [1, 4])
def test_memory_limit_raises_memory_error_and_the_next_call_works(golub, threads):
    # Limits from the first pass's arrays up to the leave-one-out folds', so
    # that some failures happen in worker threads.
    for limit in [1 << 16, 1 << 20, 3 << 20, 6 << 20]:
        try:
            genesel.select(golub.table, golub.labels, genes="rows", memory_limit=limit, threads=threads)
        except MemoryError:
            pass
    # The message says what ran out and what to try, and keeps the
    # allocator's own words.
    with pytest.raises(MemoryError, match=r"^genesel: the working arrays for 3051 genes x 38 samples need more than "
                                          r"memory_limit=65536 bytes \(allocation failure.*\); raise memory_limit, or give 0"):
        genesel.select(golub.table, golub.labels, genes="rows", memory_limit=1 << 16, threads=threads)
    with pytest.raises(MemoryError, match="memory_limit=65536 bytes"):
        genesel.select(golub.table, golub.labels, genes="rows", memory_limit=1 << 16, literal=True)
    again = genesel.select(golub.table, golub.labels, genes="rows", threads=threads)
    assert again.best_size == 3


def test_stratified_folds_the_classes_cannot_fill(golub):
    with pytest.raises(ValueError, match="fold"):
        genesel.cross_validate(golub.table, golub.labels, genes="rows", folds=12)


@pytest.mark.parametrize("folds, why", [(None, "leave-one-out needs 3 samples in each class"), (2, "2 folds need 4 samples in each class")])
def test_a_fold_must_leave_two_training_samples_of_each_class(folds, why):
    table = np.random.default_rng(1).normal(size=(6, 4))
    with pytest.raises(ValueError, match="^fold 1 leaves class 1 1 training sample; .*" + why):
        genesel.cross_validate(table, [1, 1, 0, 0, 0, 0], genes="columns", folds=folds)
