#!/usr/bin/env python3
"""The same job as genesel done with scikit-learn's public API, as a peer for
timing only: recursive feature elimination with a linear discriminant on
genesel's schedule of set sizes, then leave-one-out of every nested set of
at most 99 genes.

    peer_sklearn_rfe.py DATAFILE REPORTFILE [JOBS]

- Estimator: LinearDiscriminantAnalysis(solver="svd"). The svd solver never
  forms a genes x genes covariance (lsqr and eigen do: 3.2 GB at 20,000
  genes) and works from one SVD of the centred samples x genes table, the
  way genesel's discriminant works from one SVD; it drops singular values
  below its tolerance as genesel drops those below 0.001. It whitens the
  within-class scatter where genesel inverts the total scatter: for two
  classes both give the same direction up to scale when the table has full
  rank, not in general.
- Elimination: RFE's step is one number for the whole run, and a fraction
  is taken of the starting count, so one RFE run cannot follow a schedule
  that shrinks by 10 % of the current set. The passes are therefore chained:
  pass n -> n' is RFE(n_features_to_select=n', step=n - n'), one elimination
  on the genes left by the pass before. Each RFE.fit ends by refitting the
  estimator on the genes it keeps, which the next pass fits again: the API
  has no way to hand that fit on, so the peer pays for it.
- Ranking: genesel ranks genes by |correlation| of each gene with the
  samples' discriminant scores, not by |weight|; RFE's importance_getter is
  given that ranking (the scores are the fitted estimator's
  decision_function on the pass's table).
- Judgement: cross_val_score(LDA, the set, labels, cv=LeaveOneOut()) for
  every set of at most 99 genes; errors = samples - correct. LDA predicts
  with class priors where genesel uses the midpoint rule. JOBS (default 1)
  is cross_val_score's n_jobs.

The sets and the errors can differ from genesel's (another discriminant,
another decision rule, another SVD and summation order)."""
import sys

import numpy as np
from sklearn.discriminant_analysis import LinearDiscriminantAnalysis
from sklearn.feature_selection import RFE
from sklearn.model_selection import LeaveOneOut, cross_val_score

from peer_numpy import load


def lda():
    return LinearDiscriminantAnalysis(solver="svd")


def correlation_importance(table):
    """|Pearson correlation| of every gene (column of `table`, samples x
    genes) with the samples' scores on the fitted discriminant."""
    centred = table - table.mean(axis=0)

    def importance(estimator):
        score = estimator.decision_function(table)
        y = score - score.mean()
        den = np.sqrt((centred * centred).sum(axis=0) * (y @ y))
        return np.abs(np.divide(y @ centred, den, out=np.zeros(table.shape[1]), where=den != 0))

    return importance


def main():
    names, labels, table = load(sys.argv[1])
    jobs = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    X = np.ascontiguousarray(table.T)  # samples x genes, as scikit-learn wants
    sizes = [X.shape[1]]
    while int(sizes[-1] * 0.9):
        sizes.append(int(sizes[-1] * 0.9))
    sets = [np.arange(X.shape[1])]
    for n, n_next in zip(sizes, sizes[1:]):
        current = sets[-1]
        part = X[:, current]
        rfe = RFE(lda(), n_features_to_select=n_next, step=n - n_next,
                  importance_getter=correlation_importance(part))
        rfe.fit(part, labels)
        sets.append(current[rfe.support_])
    with open(sys.argv[2], "w") as out:
        out.write(" No of genes    error   Gene names\n")
        for genes in reversed(sets):
            if len(genes) > 99:
                break
            correct = cross_val_score(lda(), X[:, genes], labels, cv=LeaveOneOut(), n_jobs=jobs).sum()
            errors = len(labels) - int(round(correct))
            out.write("%-14d   %-5d  " % (len(genes), errors) + "".join(names[g] + " " for g in genes) + "\n")


if __name__ == "__main__":
    main()
