"""GeneSelector and MidpointClassifier as scikit-learn users use them, and
the Pipeline under leave-one-out against genesel-tools cv."""

import pickle
import subprocess

import numpy as np
import pytest
from sklearn.base import clone
from sklearn.model_selection import GridSearchCV, LeaveOneOut, StratifiedKFold, cross_val_predict, cross_val_score
from sklearn.pipeline import Pipeline

import genesel
from conftest import GENESEL_TOOLS, REPO


def cv_lines(*options):
    done = subprocess.run([str(GENESEL_TOOLS), "cv", "--quiet", *options, str(REPO / "examples/golub/parameter.txt")],
                          capture_output=True, text=True, check=True, timeout=900)
    return done.stdout.splitlines()


def cv_whole_procedure_words(lines):
    """The words of cv's "whole procedure:" line, commas dropped."""
    return next(line for line in lines if line.startswith("whole procedure: ")).replace(",", "").split()


def cv_whole_procedure_errors(*options):
    """The whole procedure's error count in genesel-tools cv's output."""
    return int(cv_whole_procedure_words(cv_lines(*options))[2])


def errors_by_size(lines, honest_as=int):
    """cv's table of errors by set size: {size: (honest, report)}."""
    start = lines.index("# errors by set size") + 2
    table = {}
    for line in lines[start:]:
        if not line.strip():
            break
        size, honest, _, report = line.split()[:4]  # the later columns: errors by class, AUC
        table[int(size)] = (honest_as(honest), int(report))
    return table


def cv_errors_table(*options):
    """genesel-tools cv on the bundled example: {size: (honest, report)}."""
    return errors_by_size(cv_lines(*options))


@pytest.fixture(scope="module")
def cv_leave_one_out():
    return cv_errors_table()


@pytest.fixture(scope="module")
def samples(golub):
    """The bundled example, samples as rows."""
    return np.ascontiguousarray(golub.table.to_numpy().T), golub.labels.to_numpy()


@pytest.mark.parametrize("k", [1, 9])
def test_pipeline_under_leave_one_out_gives_cvs_honest_errors(samples, cv_leave_one_out, k):
    X, y = samples
    pipeline = Pipeline([("select", genesel.GeneSelector(n_genes=k, judge=False, threads=2)),
                         ("classify", genesel.MidpointClassifier())])
    predicted = cross_val_predict(pipeline, X, y, cv=LeaveOneOut(), n_jobs=3)
    assert int(np.sum(predicted != y)) == cv_leave_one_out[k][0]


def test_cross_validate_gives_cvs_figures(golub, cv_leave_one_out):
    outcome = genesel.cross_validate(golub.table, golub.labels, genes="rows", threads=4)
    assert {size: (h, r) for size, h, r in zip(outcome.sizes, outcome.honest_errors, outcome.report_errors)} \
        == cv_leave_one_out
    assert outcome.leave_one_out and outcome.folds == 38


def test_stratified_folds_give_cvs_figures(golub):
    outcome = genesel.cross_validate(golub.table, golub.labels, genes="rows", folds=5, threads=3)
    assert {size: (h, r) for size, h, r in zip(outcome.sizes, outcome.honest_errors, outcome.report_errors)} \
        == cv_errors_table("--folds", "5")
    assert outcome.procedure_errors == cv_whole_procedure_errors("--folds", "5")
    assert len(outcome.fold_chosen_sizes) == 5 and all(size in outcome.sizes for size in outcome.fold_chosen_sizes)


def test_repeated_folds_give_cvs_figures(golub):
    options = ("--folds", "5", "--repeats", "3", "--seed", "2")
    outcome = genesel.cross_validate(golub.table, golub.labels, genes="rows", folds=5, repeats=3, seed=2, threads=3)
    lines = cv_lines(*options)
    # "whole procedure: mean M of S misclassified (R) sd D from A to B over 3 repeats ..."
    words = cv_whole_procedure_words(lines)
    assert words[3] == f"{outcome.procedure_mean:.2f}" and words[9] == f"{outcome.procedure_sd:.2f}"
    assert (int(words[11]), int(words[13])) == (min(outcome.procedure_errors), max(outcome.procedure_errors))
    table = errors_by_size(lines, honest_as=str)
    assert table == {size: (f"{h:.2f}", r) for size, h, r in zip(outcome.sizes, outcome.honest_errors, outcome.report_errors)}
    assert len(outcome.repeats) == 3


def test_selector_attributes_follow_the_selection(golub, samples):
    X, y = samples
    result = genesel.select(golub.table, golub.labels, genes="rows", threads=4)
    best = genesel.GeneSelector(threads=4).fit(X, y)
    assert list(best.selected_) == list(result.sets[result.sizes.index(result.best_size)])
    assert best.loo_errors_ == result.loo_errors
    assert best.support_.sum() == result.best_size
    # Ranks: 1 kept, then one more per level the gene left earlier.
    level = result.sizes.index(result.best_size)
    for k in range(level):
        leaving = set(result.sets[k]) - set(result.sets[k + 1])
        assert {int(best.ranking_[g]) for g in leaving} <= {level - k + 1}
    # A size the schedule skips: the best genes of the next larger set.
    skipped = genesel.GeneSelector(n_genes=10, judge=False, threads=4).fit(X, y)
    assert list(skipped.selected_) == list(result.sets[result.sizes.index(11)][:10])
    assert sorted(set(skipped.ranking_[skipped.ranking_ > 1])) [0] == 2


def test_feature_names_and_transform_are_best_first(golub):
    frame = golub.table.T  # samples as rows, gene names as columns
    selector = genesel.GeneSelector(n_genes=3, judge=False).fit(frame, golub.labels)
    names = selector.get_feature_names_out()
    result = genesel.select(golub.table, golub.labels, genes="rows", judge=False)
    assert list(names) == result.genes(3)
    assert np.array_equal(selector.transform(frame), frame[list(names)].to_numpy())
    back = selector.inverse_transform(selector.transform(frame))
    assert np.array_equal(back[:, selector.support_], frame.to_numpy()[:, selector.support_])


def test_clone_and_pickle_keep_the_fit(samples):
    X, y = samples
    selector = genesel.GeneSelector(n_genes=5, threads=2).fit(X, y)
    assert clone(selector).get_params() == selector.get_params()
    again = pickle.loads(pickle.dumps(selector))
    assert np.array_equal(again.transform(X), selector.transform(X))
    classifier = genesel.MidpointClassifier().fit(X[:, selector.selected_], y)
    restored = pickle.loads(pickle.dumps(classifier))
    assert np.array_equal(restored.predict(X[:, selector.selected_]), classifier.predict(X[:, selector.selected_]))


def test_grid_search_and_cross_val_score(samples):
    X, y = samples
    pipeline = Pipeline([("select", genesel.GeneSelector(judge=False, threads=2)),
                         ("classify", genesel.MidpointClassifier())])
    folds = StratifiedKFold(n_splits=3, shuffle=True, random_state=0)
    scores = cross_val_score(pipeline, X, y, cv=folds, n_jobs=3)
    assert scores.shape == (3,) and np.all((0 <= scores) & (scores <= 1))
    search = GridSearchCV(pipeline, {"select__n_genes": [1, 9]}, cv=folds, n_jobs=3).fit(X, y)
    assert search.best_params_["select__n_genes"] in (1, 9)
    # The scores of the search are those of the same pipeline run alone.
    k = search.best_params_["select__n_genes"]
    alone = cross_val_score(clone(pipeline).set_params(select__n_genes=k), X, y, cv=folds)
    assert search.best_score_ == pytest.approx(alone.mean(), abs=0)


def test_classifier_keeps_class_names(samples):
    X, y = samples
    names = np.where(y == 1, "AML", "ALL")
    genes = genesel.GeneSelector(n_genes=3, judge=False).fit(X, y).selected_
    by_name = genesel.MidpointClassifier().fit(X[:, genes], names)
    by_number = genesel.MidpointClassifier().fit(X[:, genes], y)
    assert list(by_name.classes_) == ["ALL", "AML"]
    assert np.array_equal(by_name.predict(X[:, genes]) == "AML", by_number.predict(X[:, genes]) == 1)


def test_sparse_tables_give_the_dense_tables_results(samples):
    sparse = pytest.importorskip("scipy.sparse")
    X, y = samples
    X = X[:, :300]
    dense = genesel.GeneSelector(threads=2).fit(X, y)
    for kind in (sparse.csr_matrix, sparse.csc_matrix):
        fitted = genesel.GeneSelector(threads=2).fit(kind(X), y)
        assert np.array_equal(fitted.selected_, dense.selected_)
        assert np.array_equal(fitted.transform(kind(X)).toarray(), dense.transform(X))
        classifier = genesel.MidpointClassifier().fit(kind(X[:, dense.selected_]), y)
        assert np.array_equal(classifier.predict(kind(X[:, dense.selected_])),
                              genesel.MidpointClassifier().fit(X[:, dense.selected_], y).predict(X[:, dense.selected_]))


# (id, folds= one way, folds= another way that makes the same plan)
SAME_PLANS = [
    ("leave-one-out-splitter", None, "LeaveOneOut()"),
    ("stratified-splitter-and-its-fold-vector", "StratifiedKFold(4, shuffle=True, random_state=2)", "vector"),
    ("splitter-and-its-pairs", "KFold(3, shuffle=True, random_state=0)", "pairs"),
]


@pytest.mark.parametrize("case", SAME_PLANS, ids=lambda c: c[0])
def test_splitters_fold_vectors_and_pairs_give_one_outcome(golub, case):
    from sklearn.model_selection import KFold, LeaveOneOut  # noqa: F401  (named in the cases)

    _, first, second = case
    table, labels = golub.table.iloc[:300], golub.labels
    X = np.zeros((38, 1))
    one = None if first is None else eval(first)
    outcome = genesel.cross_validate(table, labels, genes="rows", folds=one, threads=3)
    if second == "vector":
        other = [0] * 38
        for fold, (_, test) in enumerate(one.split(X, labels), start=1):
            for s in test:
                other[s] = fold
    elif second == "pairs":
        other = list(one.split(X, labels))
    else:
        other = eval(second)
    again = genesel.cross_validate(table, labels, genes="rows", folds=other, threads=3)
    for field in ("fold_of", "honest_errors", "procedure_errors", "predictions", "fold_sets", "leave_one_out"):
        assert getattr(again, field) == getattr(outcome, field), field
