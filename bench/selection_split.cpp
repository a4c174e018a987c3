// Where a selection's time goes: the elimination passes alone (the sets
// not judged), then the whole selection, on the thread count of a run
// (GENESEL_THREADS, else every core), each the best of REPEATS; the
// judging is the difference. The passes run once more after the whole
// selection, and the faster of their two runs counts: the first selection
// of a process also pays for the first touch of its storage. With
// --passes, the passes alone once, each pass's time on a line of its own.
//
//   selection_split FILE [REPEATS]
// prints: passes SECONDS judging SECONDS whole SECONDS
//   selection_split FILE --passes
// prints: pass NUMBER genes N SECONDS, for each pass, then passes SECONDS
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "settings/run_settings.h"
#include "formats/load_data.h"
#include "numerics/parallel/thread_pool.h"
#include "selection/gene_selection.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The passes once, each timed from its start to the next one's (the last
// to the end of the selection).
double timed_passes(const table_view &view, const std::vector<int> &labels, thread_pool *pool)
{
    selection_options options;
    options.pool = pool;
    options.judge_sets = false;
    int current = 0, genes = 0;
    auto start = std::chrono::steady_clock::now(), pass_start = start;
    auto finish_pass = [&] {
        if (current) std::printf("pass %d genes %d %.3f\n", current, genes, seconds_since(pass_start));
        std::fflush(stdout);
    };
    options.pass_started = [&](int pass, int n) {
        finish_pass();
        current = pass;
        genes = n;
        pass_start = std::chrono::steady_clock::now();
    };
    selection_result result = select_genes(view, labels, options);
    finish_pass();
    if (result.sizes.empty()) std::printf("#\n");
    return seconds_since(start);
}

double best_selection(const table_view &view, const std::vector<int> &labels, thread_pool *pool, bool judge,
                      int repeats)
{
    double best = 1e30;
    for (int r = 0; r < repeats; r++) {
        selection_options options;
        options.pool = pool;
        options.judge_sets = judge;
        auto start = std::chrono::steady_clock::now();
        selection_result result = select_genes(view, labels, options);
        double seconds = seconds_since(start);
        if (result.sizes.empty()) std::printf("#\n");
        best = seconds < best ? seconds : best;
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: selection_split FILE [REPEATS | --passes]\n");
        return 1;
    }
    const bool each_pass = argc == 3 && std::string(argv[2]) == "--passes";
    int repeats = argc == 3 && !each_pass ? std::atoi(argv[2]) : 1;
    if (repeats < 1) repeats = 1;
    std::string error;
    run_settings run;
    if (!read_run_settings("selection_split", run, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    thread_pool *pool = pool_for(run);
    std::FILE *file = std::fopen(argv[1], "r");
    if (!file) {
        std::perror(argv[1]);
        return 1;
    }
    expression_data data;
    parallel_load_settings loading;
    loading.pool = pool;
    bool ok = load_data("selection_split", file, argv[1], data, error, loading);
    std::fclose(file);
    if (!ok) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    data_view view;
    view_data(data, view);

    if (each_pass) {
        std::printf("passes %.3f\n", timed_passes(view.table, view.labels, pool));
        release_data(data);
        thread_pool_destroy(pool);
        return 0;
    }
    double passes = best_selection(view.table, view.labels, pool, false, repeats);
    double whole = best_selection(view.table, view.labels, pool, true, repeats);
    double again = best_selection(view.table, view.labels, pool, false, repeats);
    passes = again < passes ? again : passes;
    std::printf("passes %.3f judging %.3f whole %.3f\n", passes, whole - passes, whole);
    release_data(data);
    thread_pool_destroy(pool);
    return 0;
}
