// Gene names as genesel's data file and report hold them: one word each,
// since the reader splits words at whitespace. For the hosts that take
// names from elsewhere (the packages' tables), so that a name that could
// not be read back is refused where it enters, or replaced as asked.
#pragma once

#include <string>
#include <string_view>
#include <vector>

enum class name_fault { none, empty, nul_byte, whitespace };

// What keeps `name` out of a data file or report, if anything.
name_fault gene_name_fault(std::string_view name);

// Every whitespace character of `name` (where genesel's reader splits
// words) replaced by '_', as genesel-tools import --rename replaces it.
void replace_name_whitespace(std::string &name);

// True when every name can be written and read back (after replacing
// whitespace, with `rename`). Otherwise false with a one-line message in
// `error`: the first faulty genes, numbered from 1, and for whitespace how
// many names hold it and `hint` (how to ask for the replacement).
bool check_gene_names_for_files(std::vector<std::string> &names, bool rename, std::string_view hint, std::string &error);
