"""scikit-learn's own checks of GeneSelector and MidpointClassifier.

No check is skipped. Both estimators carry the binary_only tag (the method
separates two classes), which makes check_classifiers_train,
check_classifiers_classes, check_classifiers_regression_target and
check_supervised_y_2d use their two-class problems only; the three-class
ones are left out because the method has no answer for them (fit raises
ValueError for them, which check_classifiers_one_label_sample_weights and
the one-class checks require)."""

from sklearn.utils.estimator_checks import parametrize_with_checks

from genesel import GeneSelector, MidpointClassifier


@parametrize_with_checks([GeneSelector(n_genes=1), GeneSelector(), GeneSelector(n_genes=2, judge=False),
                          MidpointClassifier(), MidpointClassifier(literal=True)])
def test_scikit_learn_checks(estimator, check):
    check(estimator)
