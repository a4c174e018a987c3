#!/usr/bin/env python3
"""The same selection method written with numpy (LAPACK underneath), as a
peer for timing only: recursive elimination with the pseudo-inverse
discriminant, then leave-one-out judgement of every set of at most 99 genes.

    peer_numpy.py DATAFILE REPORTFILE

Its results can differ from genesel's at rounding level (a different SVD,
other summation orders, another tie order in the ranking)."""
import sys

import numpy as np

CUTOFF = 0.001


def load(path):
    with open(path) as f:
        f.readline()
        tokens = f.read().split()
    genes, samples = int(tokens[0]), int(tokens[1])
    labels = np.array([int(t) for t in tokens[3:3 + samples]])
    body = tokens[3 + samples:3 + samples + genes * (samples + 1)]
    names = body[0::samples + 1]
    values = np.array([body[i * (samples + 1) + 1:(i + 1) * (samples + 1)] for i in range(genes)], dtype=float)
    return names, labels, values


def weights(table, labels, sample_major):
    first = labels != 0
    d = table[:, first].mean(axis=1) - table[:, ~first].mean(axis=1)
    a = table - table.mean(axis=1, keepdims=True)
    if sample_major:
        _, w, vt = np.linalg.svd(a.T, full_matrices=False)
        b = vt.T
    else:
        b, w, _ = np.linalg.svd(a, full_matrices=False)
    inv = np.where(w >= CUTOFF, 1.0 / np.maximum(w, CUTOFF) ** 2, 0.0)
    return b @ (inv * (b.T @ d))


def rank(table, labels):
    n, m = table.shape
    q = weights(table, labels, n < m)
    score = q @ table
    x = table - table.mean(axis=1, keepdims=True)
    y = score - score.mean()
    den = np.sqrt((x * x).sum(axis=1) * (y * y).sum())
    r = np.abs(np.divide(x @ y, den, out=np.zeros(n), where=den != 0))
    return np.argsort(r, kind="stable")


def loo_errors(table, labels):
    n, s = table.shape
    errors = 0
    for left in range(s):
        keep = np.arange(s) != left
        t, lab = table[:, keep], labels[keep]
        mid = t[:, lab == 1].mean(axis=1) + t[:, lab == 0].mean(axis=1)
        w = weights(t, lab, n <= s - 1)
        predicted = 1 if w @ mid <= 2.0 * (w @ table[:, left]) else 0
        errors += predicted != labels[left]
    return errors


def main():
    names, labels, table = load(sys.argv[1])
    sizes = [table.shape[0]]
    while int(sizes[-1] * 0.9):
        sizes.append(int(sizes[-1] * 0.9))
    sets = [np.arange(len(names))]
    for n_next in sizes[1:]:
        current = sets[-1]
        order = rank(table[current], labels)
        sets.append(current[order[::-1][:n_next]])
    with open(sys.argv[2], "w") as out:
        out.write(" No of genes    error   Gene names\n")
        for genes in reversed(sets):
            if len(genes) > 99:
                break
            errors = loo_errors(table[genes], labels)
            out.write("%-14d   %-5d  " % (len(genes), errors) + "".join(names[g] + " " for g in genes) + "\n")


if __name__ == "__main__":
    main()
