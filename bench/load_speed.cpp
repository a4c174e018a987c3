// Loads a data file the way a run does and prints the throughput.
//
//   load_speed FILE
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "settings/run_settings.h"
#include "formats/load_data.h"
#include "numerics/parallel/thread_pool.h"

// Times a single load, from opening the file to closing it, and sets the size that stat gave
// beforehand against that time.
int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: load_speed FILE\n");
        return 1;
    }
    struct stat st;
    if (stat(argv[1], &st) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    // Started before the settings are read and the pool is made, so their cost counts in the
    // figure too.
    auto start = std::chrono::steady_clock::now();
    std::FILE *file = std::fopen(argv[1], "r");
    if (!file) {
        std::perror(argv[1]);
        return 1;
    }
    expression_data data;
    std::string error;
    run_settings run;
    if (!read_run_settings("load_speed", run, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    parallel_load_settings settings;
    settings.pool = pool_for(run);
    bool ok = load_data("genesel", file, argv[1], data, error, settings);
    // Pool and file are released before the result is looked at, so a failed load gives them back
    // as well.
    thread_pool_destroy(settings.pool);
    std::fclose(file);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // Units of 10^6 bytes: 250000000 bytes in 0.5 s print as 250.0 MB and 500 MB/s.
    double mb = static_cast<double>(st.st_size) / 1e6;
    std::printf("%d genes x %d samples, %.1f MB in %.3f s: %.0f MB/s\n", data.genes, data.samples, mb, seconds,
                mb / seconds);
    release_data(data);
    return 0;
}
