"""genesel as scikit-learn estimators: GeneSelector (a feature selector) and
MidpointClassifier (the rule the selection judges its sets with). Samples
are rows and genes columns, as scikit-learn has it."""

import numpy as np
from sklearn.base import BaseEstimator, ClassifierMixin
from sklearn.feature_selection import SelectorMixin
from sklearn.utils.multiclass import check_classification_targets
from sklearn.utils.validation import check_is_fitted

from . import _genesel
from ._select import select
from ._tables import dense_table


def _two_class_labels(estimator, y):
    """classes_ (sorted) and y as 0/1, classes_[1] being 1."""
    check_classification_targets(y)
    classes = np.unique(y)
    if len(classes) != 2:
        raise ValueError(f"{type(estimator).__name__} takes two classes; the labels hold {len(classes)} class"
                         + ("" if len(classes) == 1 else "es"))
    return classes, (y == classes[1]).astype(np.int32)


class GeneSelector(SelectorMixin, BaseEstimator):
    """Recursive elimination with the pseudo-inverse discriminant.

    n_genes: "best" for the smallest judged set with the fewest leave-one-out
        errors on the training data, or a number of genes: the recorded set
        of that size, or, for a size the schedule skips, the best-ranked
        genes of the smallest larger set.
    judge: judge the sets of at most 99 genes by leave-one-out (needed for
        "best"; with a number, False saves that time and loo_errors_ stays
        empty).
    threads, literal, memory_limit: as for genesel.select(); threads=None
        follows the thread budget of a joblib or Dask worker
        (genesel.default_threads()), so that GridSearchCV(n_jobs=k) and
        cross_validate(n_jobs=k) share the machine among their k workers.

    After fit: support_ (mask), ranking_ (1 for the kept genes, higher for
    genes eliminated earlier), selected_ (the kept genes best first),
    loo_errors_ ({size: errors}), sizes_ (the schedule), classes_.
    transform() gives the kept genes best first, the order in which the
    midpoint rule and genesel-tools cv take them.
    """

    def __init__(self, n_genes="best", *, judge=True, threads=None, literal=False, memory_limit=0):
        self.n_genes = n_genes
        self.judge = judge
        self.threads = threads
        self.literal = literal
        self.memory_limit = memory_limit

    def fit(self, X, y):
        """Runs the selection on X (samples as rows, genes as columns) and
        the two-class labels y."""
        X, y = self._validate_data(X, y, dtype=np.float64, accept_sparse=("csr", "csc", "coo"))
        X = dense_table(X)
        self.classes_, labels = _two_class_labels(self, y)
        best = isinstance(self.n_genes, str)
        if best and self.n_genes != "best":
            raise ValueError(f'n_genes must be "best" or a number of genes, not {self.n_genes!r}')
        if not best and (isinstance(self.n_genes, bool) or not isinstance(self.n_genes, (int, np.integer))
                         or not 1 <= self.n_genes <= X.shape[1]):
            raise ValueError(f"n_genes must be from 1 to the number of genes, n_features = {X.shape[1]}, not {self.n_genes!r}")
        judge = bool(self.judge) or best
        result = select(X, labels, genes="columns", threads=self.threads, literal=self.literal, judge=judge,
                        memory_limit=self.memory_limit)
        self.sizes_ = list(result.sizes)
        self.loo_errors_ = dict(result.loo_errors)
        if best:
            level = self.sizes_.index(result.best_size)
            keep = result.best_size
        else:
            level = max(k for k, size in enumerate(self.sizes_) if size >= self.n_genes)
            keep = int(self.n_genes)
        self.selected_ = np.asarray(result.sets[level][:keep], dtype=np.intp)
        # A truncated set's other genes rank 2, just after the kept ones.
        truncated = 1 if keep < self.sizes_[level] else 0
        ranking = np.empty(X.shape[1], dtype=np.intp)
        for k, genes in enumerate(result.sets[: level + 1]):
            ranking[genes] = level - k + 1 + truncated
        ranking[self.selected_] = 1
        self.ranking_ = ranking
        self.support_ = ranking == 1
        return self

    def _get_support_mask(self):
        check_is_fitted(self, "support_")
        return self.support_

    def transform(self, X):
        """The kept genes of X, best first."""
        check_is_fitted(self, "selected_")
        X = self._validate_data(X, dtype=None, reset=False, accept_sparse=("csr", "csc"))
        return X[:, self.selected_]

    def inverse_transform(self, X):
        check_is_fitted(self, "selected_")
        X = np.asarray(X)
        out = np.zeros((X.shape[0], self.n_features_in_), dtype=X.dtype)
        out[:, self.selected_] = X
        return out

    def get_feature_names_out(self, input_features=None):
        check_is_fitted(self, "selected_")
        if input_features is None:
            input_features = getattr(self, "feature_names_in_", None)
        if input_features is None:
            input_features = np.asarray([f"x{g}" for g in range(self.n_features_in_)], dtype=object)
        return np.asarray(input_features, dtype=object)[self.selected_]

    def _more_tags(self):
        return {"binary_only": True, "requires_y": True}


class MidpointClassifier(ClassifierMixin, BaseEstimator):
    """The midpoint rule on the pseudo-inverse discriminant of all the given
    genes (columns, in their order), as genesel judges a set: a sample is
    classed by which side of the midpoint between the class means its
    discriminant score falls."""

    def __init__(self, *, literal=False):
        self.literal = literal

    def fit(self, X, y):
        """Keeps the training samples X (samples as rows) and labels y."""
        X, y = self._validate_data(X, y, dtype=np.float64, order="C", accept_sparse=("csr", "csc", "coo"))
        X = np.ascontiguousarray(dense_table(X))
        self.classes_, self.labels_ = _two_class_labels(self, y)
        self.training_ = X
        return self

    def predict(self, X):
        """The class of each sample of X by the midpoint rule."""
        check_is_fitted(self, "training_")
        X = dense_table(self._validate_data(X, dtype=np.float64, reset=False, accept_sparse=("csr", "csc", "coo")))
        return self.classes_[_genesel.midpoint_predict(self.training_, self.labels_, X, bool(self.literal))]

    def midpoint_scores(self, X):
        """What the rule says of each sample of X: a dict of numpy arrays,
        classes (0/1, classes_[1] being 1), scores on the discriminant, the
        midpoint and distances (score - midpoint), as genesel-tools predict
        writes them."""
        check_is_fitted(self, "training_")
        X = dense_table(self._validate_data(X, dtype=np.float64, reset=False, accept_sparse=("csr", "csc", "coo")))
        return _genesel.midpoint_scores(self.training_, self.labels_, X, bool(self.literal))

    def decision_function(self, X):
        """The signed distance of each sample's discriminant score from the
        midpoint: at least 0 where predict gives classes_[1], larger for
        more like it, so that roc_auc_score and scikit-learn's curves take
        it as it is."""
        return self.midpoint_scores(X)["distances"]

    def _more_tags(self):
        return {"binary_only": True}
