// How alike the gene sets are that the folds of a cross-validation chose:
// a procedure whose folds keep choosing other genes finds no stable
// signature, however small its error.
#pragma once

#include <vector>

#include "validation/cv_outcome.h"

// Kuncheva's consistency index of sets of k genes each, drawn from `genes`
// genes: the mean over every pair of sets i < j of
// (r_ij - k^2 / n) / (k - k^2 / n), r_ij the genes the two sets share and
// n = genes. 1 for identical sets, about 0 for sets drawn at random,
// negative below chance. NaN where it is not defined: fewer than two sets,
// or k = 0 or k = n (every set then holds every gene). Computed from the
// whole sum of the shared counts in exact integers and divided once.
double kuncheva_index(const std::vector<const std::vector<int> *> &sets, int genes);

// Per judged size (as the outcomes' sizes), the index of the sets of that
// size of every fold of every outcome (repeat).
std::vector<double> kuncheva_by_size(const std::vector<cv_outcome> &outcomes, int genes);

// The set a user of the report ends with: of the report's judged sets
// (the run on every sample), the smallest with the fewest leave-one-out
// errors; its position among the outcome's sizes.
std::size_t final_set_position(const cv_outcome &outcome);

// For each gene of the final set, in its order (best first): how many of
// the folds (of every outcome) chose it for their set of the same size.
struct gene_share {
    int gene = 0;  // from 0
    int folds = 0; // folds whose set of the final set's size holds it
};
std::vector<gene_share> final_set_shares(const std::vector<cv_outcome> &outcomes, int genes);
