// Gene names as genesel reads them: one word each.
#pragma once

#include <string>

#include "tools/import/imported_table.h"

// Checks that every gene has a name that genesel reads back as one word:
// not blank, no NUL byte, no whitespace. With `rename`, each whitespace
// character becomes '_' instead of being an error. The message lists the
// first few offending names with their lines.
bool check_gene_names(imported_table &table, bool rename, std::string &error);

// The warning for gene names given to more than one row: genesel takes
// them as they come, but a report naming such a gene is ambiguous. Empty
// when every name is unique; else how many names repeat and the first few
// with their lines.
std::string duplicate_gene_names(const imported_table &table);
