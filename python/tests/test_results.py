"""What the results show and give: short reprs that lead with the whole
procedure's error, tables for pandas, fold sets by gene name, and a
documented, annotated public interface."""

import inspect

import numpy as np
import pytest

import genesel
from conftest import GENESEL_TOOLS, REPO
from test_scikit_learn_use import cv_lines, errors_by_size


@pytest.fixture(scope="module")
def subset(golub):
    """The bundled example's first 400 genes, for quicker folds."""
    return golub.table.iloc[:400], golub.labels


@pytest.fixture(scope="module")
def tool_lines(tmp_path_factory, subset):
    """genesel-tools cv --folds 5 on the same 400 genes."""
    table, labels = subset
    folder = tmp_path_factory.mktemp("cv")
    genesel.write_data(folder / "data.txt", table, labels)
    (folder / "parameter.txt").write_text("parameters\ndata.txt report.txt\n")
    import subprocess

    done = subprocess.run([str(GENESEL_TOOLS), "cv", "--quiet", "--folds", "5", str(folder / "parameter.txt")],
                          capture_output=True, text=True, check=True, timeout=600)
    return done.stdout.splitlines()


@pytest.fixture(scope="module")
def five_folds(subset):
    table, labels = subset
    return genesel.cross_validate(table, labels, genes="rows", folds=5, threads=4)


@pytest.fixture(scope="module")
def repeated(subset):
    table, labels = subset
    return genesel.cross_validate(table, labels, genes="rows", folds=4, repeats=3, threads=4)


@pytest.fixture(scope="module")
def selection(golub):
    return genesel.select(golub.table, golub.labels, genes="rows", threads=4)


@pytest.mark.parametrize("which", ["selection", "five_folds", "repeated"])
def test_reprs_are_short_with_the_data_one_attribute_away(request, which):
    result = request.getfixturevalue(which)
    text = repr(result)
    assert len(text) < 1000 and text.startswith("<genesel.") and text.endswith(">")
    if which != "selection":
        lines = text.splitlines()
        # The honest figure leads; the curve's minimum is called so.
        assert lines[1].startswith(" whole procedure: ")
        assert lines[2].startswith(" minimum of the honest curve: ") and "optimistic" in lines[2]


@pytest.mark.parametrize("which", ["five_folds"])
def test_the_summary_lines_are_the_tools(request, tool_lines, which):
    result = request.getfixturevalue(which)
    whole, minimum = result.summary_lines()
    assert whole in tool_lines and minimum in tool_lines
    assert tool_lines.index(whole) < tool_lines.index(minimum)


def test_selection_frames_are_the_report(selection, tmp_path):
    (tmp_path / "report.txt").write_text(selection.report)
    report = genesel.read_report(tmp_path / "report.txt")
    frame = selection.to_frame()
    assert frame["size"].tolist() == report["size"].tolist()
    assert frame["errors"].tolist() == report["errors"].tolist()
    assert [list(g) for g in frame["genes"]] == [list(g) for g in report["genes"]]
    long = selection.to_frame(long=True)
    assert list(long.columns) == ["size", "errors", "rank", "gene"]
    assert len(long) == sum(report["size"])
    for size, genes in zip(report["size"], report["genes"]):
        rows = long[long["size"] == size]
        assert rows["gene"].tolist() == list(genes) and rows["rank"].tolist() == list(range(1, size + 1))


def test_cross_validation_frames_are_the_tools(five_folds, repeated, tool_lines):
    table = errors_by_size(tool_lines)
    frame = five_folds.to_frame()
    assert {row.size: (row.honest_errors, row.report_errors) for row in frame.itertuples()} == table
    assert np.allclose(frame["honest_rate"], frame["honest_errors"] / 38)
    assert repeated.to_frame()["honest_errors"].tolist() == repeated.honest_errors


def test_gene_frequencies_are_the_tools_genes_section(five_folds, tool_lines):
    start = next(i for i, line in enumerate(tool_lines) if line.startswith("# genes of the ")) + 2
    rows = []
    for line in tool_lines[start:]:
        if not line.strip():
            break
        rank, folds, share, report, gene = line.split()
        rows.append((int(rank), int(folds), report == "yes", gene))
    frame = five_folds.gene_frequencies()
    assert [(r.rank, r.folds, r.report, r.gene) for r in frame.itertuples()][: len(rows)] == rows


def test_fold_sets_carry_the_names_of_the_folds_own_selection(subset, five_folds):
    table, labels = subset
    fold = 2
    kept = [s for s, f in enumerate(five_folds.fold_of) if f != fold]
    alone = genesel.select(table.iloc[:, kept], labels.iloc[kept], genes="rows", threads=2)
    for size in (1, 5, 40):
        assert five_folds.fold_genes(fold, size) == alone.genes(size)
        p = five_folds.sizes.index(size)
        assert five_folds.fold_set_names[fold - 1][p] == alone.genes(size)
        assert [table.index[g] for g in five_folds.fold_sets[fold - 1][p]] == alone.genes(size)


def test_repeated_frequencies_count_every_fold_of_every_repeat(repeated):
    frame = repeated.gene_frequencies(3)
    assert frame["folds"].sum() == 3 * 4 * 3
    assert frame["folds"].max() <= 12 and (frame["share"] == frame["folds"] / 12).all()


PUBLIC = [genesel.select, genesel.cross_validate, genesel.read_data, genesel.write_data, genesel.read_report,
          genesel.default_threads]


@pytest.mark.parametrize("function", PUBLIC, ids=lambda f: f.__name__)
def test_public_functions_explain_every_argument(function):
    doc = inspect.getdoc(function)
    signature = inspect.signature(function)
    assert signature.return_annotation is not inspect.Signature.empty
    for name, parameter in signature.parameters.items():
        assert parameter.annotation is not inspect.Parameter.empty, name
        assert name in doc, f"{function.__name__}: {name} is not explained"


# (id, the call): progress=True without tqdm writes a line per step on
# standard error.
PROGRESS_CALLS = [
    ("select", lambda t, y: genesel.select(t, y, genes="rows", progress=True), "genesel: pass "),
    ("cross_validate", lambda t, y: genesel.cross_validate(t, y, genes="rows", folds=3, progress=True), "genesel: fold "),
]


@pytest.mark.parametrize("case", PROGRESS_CALLS, ids=lambda c: c[0])
def test_progress_true_reports_each_step(subset, capsys, case):
    pytest.importorskip("numpy")
    try:
        import tqdm  # noqa: F401

        pytest.skip("tqdm draws a bar instead")
    except ImportError:
        pass
    _, call, prefix = case
    table, labels = subset
    call(table.iloc[:60], labels)
    lines = [line for line in capsys.readouterr().err.splitlines() if line.startswith(prefix)]
    assert len(lines) == (3 if prefix == "genesel: fold " else len(genesel.select(table.iloc[:60], labels, genes="rows").sizes) - 1)
