// The refusals of input the selection cannot take, shared by its entry
// points (the public check is check_selection_input in gene_selection.h).
#pragma once

#include <span>

// selection_input_error "N labels for S samples" unless there is one label
// for each sample.
void check_label_count(std::span<const int> labels, int samples);
