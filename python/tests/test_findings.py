"""From a gene list to a finding: decision_function for scikit-learn's ROC
tools, predictions of a new cohort against genesel-tools predict, and the
errors by class, AUC, stability and permutation test of cross_validate
against genesel-tools cv, each also against a direct count."""

import json
import math
import subprocess

import numpy as np
import pytest
from sklearn.metrics import roc_auc_score
from sklearn.model_selection import LeaveOneOut, cross_val_predict
from sklearn.pipeline import Pipeline

import genesel
from conftest import GENESEL_TOOLS, REPO


def tool_json(*args):
    done = subprocess.run([str(GENESEL_TOOLS), *args, "--format", "json"], capture_output=True, text=True, check=True,
                          timeout=900)
    return json.loads(done.stdout)


def auc_by_pairs(labels, scores):
    """The share of (class 1, class 0) pairs the class-1 sample wins, ties one half."""
    ones, zeros = scores[labels == 1], scores[labels == 0]
    wins = (ones[:, None] > zeros[None, :]).sum() + 0.5 * (ones[:, None] == zeros[None, :]).sum()
    return wins / (len(ones) * len(zeros))


def write_data(path, table, labels, caption="part of the example"):
    """A genesel data file of a genes-by-samples frame and 0/1 labels."""
    lines = [caption, f"{table.shape[0]} {table.shape[1]}", "labels " + " ".join(str(int(v)) for v in labels)]
    lines += [name + " " + " ".join(repr(float(v)) for v in row) for name, row in zip(table.index, table.to_numpy())]
    path.write_text("\n".join(lines) + "\n")


def model(size):
    return Pipeline([("select", genesel.GeneSelector(n_genes=size)), ("classify", genesel.MidpointClassifier())])


def test_decision_function_is_the_distance_that_predict_thresholds(golub):
    X, y = golub.table.to_numpy().T, golub.labels.to_numpy()
    held_out = cross_val_predict(model(3), X, y, cv=LeaveOneOut(), method="decision_function")
    classes = cross_val_predict(model(3), X, y, cv=LeaveOneOut())
    assert ((held_out >= 0).astype(int) == classes).all()
    assert roc_auc_score(y, held_out) == pytest.approx(auc_by_pairs(y, held_out), abs=1e-15)
    # The Pipeline's held-out distances are cv's at 3 genes: the same AUC.
    sizes = tool_json("cv", "--quiet", str(REPO / "examples/golub/golub.txt"))["tables"]["sizes"]
    assert next(row["auc"] for row in sizes if row["size"] == 3) == roc_auc_score(y, held_out)


@pytest.mark.parametrize("size", [1, 9])
def test_predictions_of_a_new_cohort_equal_the_pipelines(golub, tmp_path, size):
    table, labels = golub.table, golub.labels.to_numpy()
    train = [s for s in range(38) if s % 4 != 1]
    new = [s for s in range(38) if s % 4 == 1]
    write_data(tmp_path / "train.txt", table.iloc[:, train], labels[train])
    write_data(tmp_path / "new.txt", table.iloc[:, new], labels[new])
    found = tool_json("predict", str(tmp_path / "train.txt"), str(tmp_path / "new.txt"), "--size", str(size))
    fitted = model(size).fit(table.to_numpy().T[train], labels[train])
    new_samples = table.to_numpy().T[new]
    rows = found["tables"]["samples"]
    assert [r["class"] for r in rows] == fitted.predict(new_samples).tolist()
    scores = fitted[-1].midpoint_scores(fitted[:-1].transform(new_samples))
    # Bit for bit: the tables write 17 significant digits.
    assert [r["score"] for r in rows] == scores["scores"].tolist()
    assert [r["distance"] for r in rows] == fitted.decision_function(new_samples).tolist()
    assert [r["gene"] for r in found["tables"]["genes"]] == list(table.index[fitted[0].selected_])
    assert found["summary"]["auc"] == pytest.approx(auc_by_pairs(labels[new], scores["distances"]), abs=1e-15)


def frames_equal(a, b):
    for x, y in zip(a, b):
        assert (math.isnan(x) and math.isnan(y)) or x == y


@pytest.mark.parametrize("options, arguments", [
    ({"permutations": 3, "seed": 2}, ["--permutations", "3", "--seed", "2"]),
    ({"folds": 4, "repeats": 2, "permutations": 2}, ["--folds", "4", "--repeats", "2", "--permutations", "2"]),
], ids=["leave-one-out", "repeated-4-fold"])
def test_cross_validate_findings_are_the_tools(golub, tmp_path, options, arguments):
    subset = golub.table.iloc[:400]
    data = tmp_path / "subset.txt"
    write_data(data, subset, golub.labels.to_numpy())
    result = genesel.cross_validate(subset, golub.labels, genes="rows", threads=4, **options)
    tool = tool_json("cv", "--quiet", str(data), *arguments)
    frame = result.to_frame()
    for column, name in [("class1_errors", "class1_errors"), ("class0_errors", "class0_errors"),
                         ("balanced_error", "balanced_error"), ("auc", "auc"), ("kuncheva", "kuncheva"),
                         ("honest_lowest", "honest_lowest"), ("honest_highest", "honest_highest")]:
        frames_equal(frame[column].tolist(), [math.nan if r[name] is None else r[name] for r in tool["tables"]["sizes"]])
    assert result.procedure_auc == tool["summary"]["procedure_auc"]
    assert result.procedure_balanced_error == tool["summary"]["procedure_balanced_error"]
    assert result.final_size == tool["summary"]["final_size"]
    assert result.final_set_shares()["folds"].tolist() == [r["folds"] for r in tool["tables"]["final_set"]]
    assert result.permutations.null_errors == [r["errors"] for r in tool["tables"]["permutations"]]
    assert result.permutations.p_value == tool["summary"]["p_value"]
    assert result.permutations.to_frame()["labels"].tolist() == [r["labels"] for r in tool["tables"]["permutations"]]
    # The p-value by hand from the null distribution.
    at_or_below = sum(e <= result.permutations.observed for e in result.permutations.null_errors)
    assert result.permutations.p_value == (1 + at_or_below) / (len(result.permutations.null_errors) + 1)


def test_the_held_out_auc_by_pairs(golub):
    result = genesel.cross_validate(golub.table.iloc[:300], golub.labels, genes="rows", folds=5, threads=4)
    y = golub.labels.to_numpy()
    for p, size in enumerate(result.sizes):
        scores = np.asarray(result.scores[p])
        assert result.by_class[p]["auc"] == pytest.approx(auc_by_pairs(y, scores), abs=1e-15), size
        assert ((scores >= 0).astype(int) == np.asarray(result.predictions[p])).all()
    assert result.procedure_auc == pytest.approx(auc_by_pairs(y, np.asarray(result.procedure_scores)), abs=1e-15)


def test_permutations_need_splits_that_can_be_made_again(golub):
    with pytest.raises(ValueError, match="permutations: need folds=None or folds=K"):
        genesel.cross_validate(golub.table.iloc[:100], golub.labels, genes="rows", folds=[1, 2] * 19, permutations=2)
    with pytest.raises(ValueError, match="permutations: must be a whole number from 1 to 100000"):
        genesel.cross_validate(golub.table.iloc[:100], golub.labels, genes="rows", permutations=0)
