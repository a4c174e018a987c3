// What a cross-validation is shown with, in the same words by genesel-tools
// cv and the packages: the whole procedure's error leads, and the size with
// the fewest honest errors is called what it is, the minimum of the honest
// curve, which is optimistic (it was picked with the held-out samples in
// view).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "validation/cv_outcome.h"

// What the repeats of a cross-validation add up to (a single split is one
// repeat): the figures every front end shows, computed once.
struct repeats_summary {
    int repeats = 0;
    std::vector<int> sizes;           // the judged set sizes, smallest first
    std::vector<long> honest_totals;  // per size: honest errors summed over the repeats
    std::vector<double> honest_means; // per size: the same, the mean of a repeat
    // The position of the minimum of the honest curve: the smallest size
    // with the fewest honest errors over the repeats.
    std::size_t curve_minimum = 0;
    std::vector<int> procedure_errors; // per repeat: the whole procedure's errors
    double procedure_mean = 0;
    double procedure_sd = 0; // the sample deviation; 0 for one repeat
    std::vector<int> fold_sizes; // the size each fold took, repeat after repeat
};

// honest_errors[r][p] for repeat r and size p, procedure_errors[r] and
// fold_chosen_sizes[r][fold - 1] of each repeat.
repeats_summary summarize_repeats(const std::vector<int> &sizes, const std::vector<std::vector<int>> &honest_errors,
                                  const std::vector<int> &procedure_errors,
                                  const std::vector<std::vector<int>> &fold_chosen_sizes);
repeats_summary summarize_repeats(const std::vector<cv_outcome> &outcomes);

// errors / samples with four decimals: "0.1316".
std::string error_rate(double errors, int samples);

// An error count summed over `repeats` repeats, as shown: the count itself
// for one repeat, else the mean with two decimals.
std::string error_count(long total, int repeats);

// "whole procedure: 5 of 38 misclassified (0.1316), each fold taking ...",
// for one repeat; the mean, the deviation and the range for several.
std::string whole_procedure_line(const repeats_summary &summary, int samples);

// "sizes the folds chose: 2 to 81, median 4, over 15 folds".
std::string fold_sizes_line(const std::vector<int> &fold_sizes);

// "minimum of the honest curve: 3 genes (2 of 38), ...": `size` has the
// fewest honest errors, `total` of them summed over `repeats` repeats.
std::string curve_minimum_line(int size, long total, int repeats, int samples);
std::string curve_minimum_line(const repeats_summary &summary, int samples);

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
