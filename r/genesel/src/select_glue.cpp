// genesel_select's C++ side: the R matrix (genes in rows, column-major,
// which is the library's samples_by_genes layout) lent to select_genes as it
// lies, and the result with the report text the executable would write.
#include <string>
#include <vector>

#include "formats/report_writer.h"
#include "host_call.h"
#include "selection/gene_selection.h"

// The position (from 1) of the smallest set with the fewest errors, NA
// errors marking sets not judged; NA when none was judged.
// [[Rcpp::export(.smallest_with_fewest_cpp)]]
int smallest_with_fewest_cpp(Rcpp::IntegerVector sizes, Rcpp::NumericVector errors)
{
    const std::vector<int> size_list(sizes.begin(), sizes.end());
    const std::vector<double> error_list(errors.begin(), errors.end());
    if (size_list.size() != error_list.size()) Rcpp::stop("genesel: one error count for each size");
    const int best = smallest_with_fewest(size_list, error_list);
    return best < 0 ? NA_INTEGER : best + 1;
}

// [[Rcpp::export(.select_cpp)]]
Rcpp::List select_cpp(Rcpp::NumericMatrix x, Rcpp::IntegerVector y, Rcpp::CharacterVector names, int threads,
                      bool literal)
{
    return guarded([&]() -> Rcpp::List {
        owned_pool pool;
        std::string error;
        if (!pool_for_threads(threads, pool, error)) return error_record(error, "input");

        table_view table;
        table.values = x.begin();
        table.genes = x.nrow();
        table.samples = x.ncol();
        table.layout = table_layout::samples_by_genes;
        std::vector<int> labels(y.begin(), y.end());
        std::vector<std::string> gene_names;
        for (R_xlen_t g = 0; g < names.size(); g++) gene_names.emplace_back(names[g]);

        selection_options options;
        options.literal = literal;
        options.pool = literal ? nullptr : pool.get();
        // Called on this thread between passes and between judged sets.
        options.check_interrupt = check_r_interrupt;
        selection_result result = select_genes(table, labels, options);
        std::string report = report_text(result, [&](int g) { return gene_names[static_cast<size_t>(g)].c_str(); });

        Rcpp::List sets(result.sets.size());
        for (size_t k = 0; k < result.sets.size(); k++) {
            Rcpp::IntegerVector set(result.sets[k].begin(), result.sets[k].end());
            sets[static_cast<R_xlen_t>(k)] = set + 1;
        }
        return Rcpp::List::create(Rcpp::Named("sizes") = Rcpp::wrap(result.sizes), Rcpp::Named("sets") = sets,
                                  Rcpp::Named("errors") = Rcpp::wrap(result.errors), Rcpp::Named("report") = report);
    });
}
