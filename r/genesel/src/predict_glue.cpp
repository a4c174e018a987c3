// predict.genesel's C++ side: the midpoint rule trained on the training
// samples of one gene set and applied to a new cohort's samples, as
// genesel-tools predict and the Python Pipeline apply it.
#include <vector>

#include "host_call.h"
#include "selection/gene_selection.h"

// Both matrices hold the set's genes in rows, best first (column-major:
// each sample's values lie together).
// [[Rcpp::export(.predict_cpp)]]
Rcpp::List predict_cpp(Rcpp::NumericMatrix training, Rcpp::IntegerVector y, Rcpp::NumericMatrix tested, bool literal)
{
    return guarded([&]() -> Rcpp::List {
        table_view train;
        train.values = training.begin();
        train.genes = training.nrow();
        train.samples = training.ncol();
        train.layout = table_layout::samples_by_genes;
        table_view test = train;
        test.values = tested.begin();
        test.samples = tested.ncol();
        const std::vector<int> labels(y.begin(), y.end());
        std::vector<int> genes(static_cast<size_t>(train.genes));
        for (int g = 0; g < train.genes; g++) genes[static_cast<size_t>(g)] = g;
        const std::vector<midpoint_call> calls = midpoint_calls(train, labels, genes, test, literal);
        Rcpp::IntegerVector classes(calls.size());
        Rcpp::NumericVector scores(calls.size()), midpoints(calls.size()), distances(calls.size());
        for (size_t s = 0; s < calls.size(); s++) {
            const R_xlen_t k = static_cast<R_xlen_t>(s);
            classes[k] = calls[s].cls;
            scores[k] = calls[s].score;
            midpoints[k] = calls[s].midpoint;
            distances[k] = calls[s].distance;
        }
        return Rcpp::List::create(Rcpp::Named("class") = classes, Rcpp::Named("score") = scores,
                                  Rcpp::Named("midpoint") = midpoints, Rcpp::Named("distance") = distances);
    });
}
