// Gene names as a data file and a report hold them: refused where they
// enter the package, or with whitespace replaced when the caller asks.
#include <string>
#include <vector>

#include "formats/gene_name_rules.h"
#include "host_call.h"

// [[Rcpp::export(.names_cpp)]]
Rcpp::List names_cpp(Rcpp::CharacterVector names_in, bool rename)
{
    return guarded([&]() -> Rcpp::List {
        std::vector<std::string> names;
        for (R_xlen_t g = 0; g < names_in.size(); g++) names.emplace_back(names_in[g]);
        std::string error;
        if (!check_gene_names_for_files(names, rename, "give rename = TRUE to replace whitespace with _", error))
            return error_record("genesel: " + error, "input");
        return Rcpp::List::create(Rcpp::Named("names") = Rcpp::wrap(names));
    });
}
