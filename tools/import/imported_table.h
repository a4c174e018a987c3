// An expression table as read from a GCT file or a TSV/CSV matrix, before
// it is checked and written in genesel's data file format.
#pragma once

#include <string>
#include <vector>

struct imported_table {
    std::string file;                 // where it came from, for messages
    std::vector<std::string> samples; // sample names, in column order
    std::vector<std::string> genes;   // gene names, in row order
    std::vector<long> gene_lines;     // the line of each gene
    // Each gene's annotation (a GCT Description, or the --annotation
    // column), or empty when the table has none.
    std::vector<std::string> annotations;
    std::vector<double> values;       // genes x samples, row by row
    // The row named by --label-row, taken out of the genes, if one was asked for.
    bool has_label_row = false;
    std::vector<std::string> label_row;
    long label_row_line = 0;
    // Genes with a blank or NA cell are left out rather than refused, and
    // counted.
    bool drop_missing = false;
    long dropped_genes = 0;
};

// Blank and NA cells: they are counted and the first few are described, so
// that one message can say how many there are and where.
struct missing_cells {
    long count = 0;
    std::vector<std::string> first; // "line L, column C (gene G, sample S)"
};

// Appends the values of one gene, cells[first_cell..] being its samples in
// order, to `table`. A blank or NA cell is noted in `missing` (and stored as
// 0, never used: the import stops when any is missing); with drop_missing
// the gene is taken out again and counted instead. False with a
// message on a cell that is not a finite number.
bool append_gene_values(imported_table &table, const std::vector<std::string> &cells, size_t first_cell, long line,
                        missing_cells &missing, std::string &error);

// Takes cells[first_cell..] of the row named `name` on line `line` of
// `file` as the table's label row; false with a message when the table has
// one already.
bool take_label_row(imported_table &table, const std::vector<std::string> &cells, size_t first_cell,
                    const std::string &name, const std::string &file, long line, std::string &error);

// The message for missing cells.
std::string missing_cells_message(const std::string &file, const missing_cells &missing);

// Checks that sample names are present and unique. `line` is the header line.
bool check_sample_names(const std::vector<std::string> &samples, const std::string &file, long line, size_t first_column,
                        std::string &error);

// Whether a cell stands for a missing value: blank, or NA as R, spreadsheets
// and data-frame libraries write it.
bool is_missing_cell(const std::string &cell);
