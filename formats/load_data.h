// The data file and what a run holds of it.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "formats/load_records_parallel.h"
#include "formats/ragged_names.h"
#include "numerics/memory/arrays.h"
#include "selection/gene_selection.h"

// What a run holds while it lasts: names[1..genes] are terminated strings,
// each row as long as its name, table[1..genes][1..samples] (its rows in one
// block: matrix_in_one_block), labels[1..samples] each 0 or 1.
struct expression_data {
    int genes = 0;
    int samples = 0;
    ragged_names names;
    dmat table;
    ivec labels;
};

// Loads a data file: caption line, gene count, sample count, label caption,
// the labels, then one record per gene (name and values). Every count,
// label and value is checked; on failure nothing is kept, false is returned
// and `error` holds "SPEAKER: FILE: PLACE: WHAT".
// The records of a large regular file are read by the workers of the
// settings' pool (see load_records_parallel.h); the result is the same.
bool load_data(std::string_view speaker, std::FILE *file, const char *file_name, expression_data &data,
               std::string &error, const parallel_load_settings &settings = parallel_load_settings());

// Releases what load_data kept, gene names included.
void release_data(expression_data &data);

// A loaded data set lent to the selection as it lies: its rows in place
// (table.gene_rows points into `rows`), its labels from 0. Valid while the
// data set is.
struct data_view {
    std::vector<const double *> rows;
    std::vector<int> labels;
    table_view table;
};
void view_data(const expression_data &data, data_view &view);
