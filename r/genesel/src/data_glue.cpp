// genesel_read: a genesel data file read by the program's own loader, so
// that every value is the double the executable would compute with.
#include <cstdio>
#include <string>

#include "formats/input_file.h"
#include "formats/load_data.h"
#include "host_call.h"

// [[Rcpp::export(.read_cpp)]]
Rcpp::List read_cpp(std::string file_name, int threads)
{
    return guarded([&]() -> Rcpp::List {
        owned_pool pool;
        std::string error;
        if (!pool_for_threads(threads, pool, error)) return error_record(error, "input");
        std::FILE *file = open_input("genesel", file_name, error);
        if (!file) return error_record(error, "input");
        expression_data data;
        parallel_load_settings settings;
        // The loader borrows the pool; `pool` above still owns it and outlives the load.
        settings.pool = pool.get();
        bool ok = load_data("genesel", file, file_name.c_str(), data, error, settings);
        // Closed before `ok` is looked at, so a failed load closes the file too.
        std::fclose(file);
        if (!ok) return error_record(error, "input");

        Rcpp::NumericMatrix x(data.genes, data.samples);
        Rcpp::CharacterVector names(data.genes);
        Rcpp::IntegerVector labels(data.samples);
        // The loaded arrays count from 1 and R's vectors from 0: gene 1, sample 1 lands in x(0,
        // 0).
        for (int g = 1; g <= data.genes; g++) {
            names[g - 1] = data.names[g].data();
            for (int s = 1; s <= data.samples; s++) x(g - 1, s - 1) = data.table[g][s];
        }
        for (int s = 1; s <= data.samples; s++) labels[s - 1] = data.labels[s];
        // The R vectors hold their own copies by now, so the loader's arrays can go before the
        // list is built.
        release_data(data);
        return Rcpp::List::create(Rcpp::Named("x") = x, Rcpp::Named("names") = names, Rcpp::Named("y") = labels);
    });
}
