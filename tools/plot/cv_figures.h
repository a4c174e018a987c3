// The two other figures of a cv output: how stable the folds' gene sets
// are (plot --figure stability), and where the whole procedure's error
// falls among the permuted labellings' (plot --figure permutations).
#pragma once

#include <map>
#include <string>

#include "tools/plot/cv_reader.h"

struct figure_frame {
    std::string title; // empty: the figure's own
    std::string source;
    int width = 900, height = 600;
    std::map<std::string, std::string> annotations; // gene name -> annotation
};

// Kuncheva's index of the folds' sets at each size (<rect
// class="kuncheva-bar"> with data-size and data-index, the final set's in
// the mark's colour), and below it the final set's genes with the share of
// the folds whose set of its size holds each (<rect class="share-bar">
// with data-gene and data-share), their annotations beside the names.
// Needs the output's stability section.
std::string stability_svg(const cv_curve &curve, int final_size, const figure_frame &frame);

// The permuted runs' errors as a histogram (<rect class="null-bar"> with
// data-errors, the bin's lowest count, and data-count), the whole
// procedure's error as a <line class="observed"> with data-errors, and the
// p-value. Needs the output's permutations section.
std::string permutations_svg(const cv_curve &curve, const figure_frame &frame);
