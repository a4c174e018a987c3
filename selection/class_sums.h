// Sums of each gene's values over the samples of each class, as a loop
// over the samples that adds each value to its class's sum makes them.
#pragma once

#include <vector>

#include "numerics/memory/arrays.h"

// The samples of each class among labels[1..m], 0-based: class 1 (labels
// not 0) and class 0, each in sample order.
struct class_split {
    std::vector<int> ones, zeros;
};
class_split split_by_class(int m, ivec labels);

// For genes first..last of a gene-major table (gene i's samples from
// table[i].data()): the sum over class 1 into ones[i - first] and over
// class 0 into zeros[i - first], each from 0.0 in sample order.
void class_sums(const class_split &split, dmat table, int first, int last, double *ones, double *zeros);
