// The report's text: a header, then one row per judged set, smallest set
// first. A row is the size left-aligned in 14 columns, three blanks, the
// error count left-aligned in 5, two blanks, and the gene names best first,
// each followed by one blank.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct selection_result;

// The name of gene g (from 0).
using gene_name_of = std::function<const char *(int g)>;

std::string report_header();
std::string report_row(int size, int errors, const std::vector<int> &genes, const gene_name_of &name);
// The whole report of a result, as the program writes it.
std::string report_text(const selection_result &result, const gene_name_of &name);
