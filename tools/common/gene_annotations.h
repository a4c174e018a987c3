// The file import keeps beside a data file for the genes, as the sample
// file keeps the samples: each gene's annotation (a GCT Description, or the
// column --annotation names), so that the tables and the plot can show a
// gene symbol beside a probe identifier. Tab-separated: a header
// "gene annotation", then one row per gene in the data file's order.
#pragma once

#include <string>
#include <vector>

// The annotation file that belongs to a data file: DATAFILE.genes.
std::string annotation_file_path(const std::string &data_file);

// Its text; tabs and line breaks inside an annotation become blanks.
std::string annotation_file_text(const std::vector<std::string> &genes, const std::vector<std::string> &annotations);

// Reads the annotation file of `data_file`, if there is one: true with
// `annotations` empty when there is none or every annotation is blank;
// false with a one-line message when it is unreadable or does not fit the
// data (another gene count, or another gene in a row; `genes` are the data
// file's names in order).
bool read_annotation_file(const std::string &data_file, const std::vector<std::string> &genes,
                          std::vector<std::string> &annotations, std::string &error);

// Gene g's annotation, or empty when there are none.
std::string annotation_of(const std::vector<std::string> &annotations, int g);

// "M27891_at (CST3 Cystatin C)" for a label: the name, and the annotation
// in brackets when there is one.
std::string annotated_name(const std::string &name, const std::vector<std::string> &annotations, int g);
