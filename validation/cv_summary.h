// What a cross-validation is shown with, in the same words by genesel-tools
// cv and the packages: the whole procedure's error leads, and the size with
// the fewest honest errors is called what it is, the minimum of the honest
// curve, which is optimistic (it was picked with the held-out samples in
// view).
#pragma once

#include <string>
#include <vector>

// errors / samples with four decimals: "0.1316".
std::string error_rate(double errors, int samples);

// An error count summed over `repeats` repeats, as shown: the count itself
// for one repeat, else the mean with two decimals.
std::string error_count(long total, int repeats);

// "whole procedure: 5 of 38 misclassified (0.1316), each fold taking ...",
// from the whole procedure's error of each repeat (one for a single split).
std::string whole_procedure_line(const std::vector<int> &errors, int samples);

// "minimum of the honest curve: 3 genes (2 of 38), ...": `size` has the
// fewest honest errors, `total` of them summed over `repeats` repeats.
std::string curve_minimum_line(int size, long total, int repeats, int samples);

// How often the folds chose a gene for their sets of one size.
struct gene_tally {
    int gene = 0;    // from 0, as the sets number it
    int folds = 0;   // folds whose set holds it
    long places = 0; // its places in those sets (1 for the best), summed
};

// The genes of `sets` (each fold's set of one size, best first, genes
// numbered 0..genes - 1), those chosen at least once: by how many folds
// chose them, then by their mean place in those sets, then by number.
std::vector<gene_tally> tally_fold_genes(const std::vector<const std::vector<int> *> &sets, int genes);
