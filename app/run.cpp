#include "app/run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>
#include <string>

#include "formats/input_file.h"
#include "formats/load_data.h"
#include "formats/read_parameters.h"
#include "numerics/arrays.h"
#include "numerics/thread_pool.h"
#include "selection/select_genes.h"
#include "toolkit/generator_state.h"

namespace {

// A readable file or pipe, or null (folders and devices count as files that
// cannot be opened); genesel words that failure its own way.
std::FILE *open_for_reading(const char *name)
{
    std::string unused;
    std::FILE *file = open_input("genesel", name, unused);
    // Out of memory for the stream itself is not a missing file.
    if (!file && errno == ENOMEM) run_time_error("allocation failure in fopen()");
    return file;
}

// Whether the report can be written, found out before the long elimination
// without truncating or replacing an existing report: an existing file is
// opened for appending and left as it is, a new one is created and removed.
// Non-blocking, so that a FIFO nobody reads from is refused instead of
// waiting forever.
bool report_is_writable(const char *name)
{
    int fd = open(name, O_WRONLY | O_APPEND | O_NONBLOCK);
    if (fd >= 0) {
        close(fd);
        return true;
    }
    if (errno != ENOENT) return false;
    fd = open(name, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0) return false;
    close(fd);
    unlink(name);
    return true;
}

// Memory taken outside the array allocators (names, buffers) fails the same
// way as theirs: the fatal error, not an uncaught exception.
void out_of_memory() { run_time_error("allocation failure in operator new"); }

} // namespace

// The gene names live until the process ends; held here they stay
// reachable rather than leaked.
cmat names_of_the_run;

int run_genesel()
{
    std::set_new_handler(out_of_memory);
    seed1 = 1;
    seed2 = 3;
    seed3 = 7;

    std::FILE *parameters = open_for_reading("parameter.txt");
    if (!parameters) {
        std::printf("can't find the file parameter for reading\n");
        return 1;
    }
    std::string data_name, report_name, error;
    bool ok = read_parameters("genesel", parameters, "parameter.txt", data_name, report_name, error);
    std::fclose(parameters);
    if (!ok) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }

    std::FILE *data_file = open_for_reading(data_name.c_str());
    if (!data_file) {
        std::printf("can't find the file %s for reading\n", data_name.c_str());
        return 1;
    }
    expression_data data;
    parallel_load_settings load_settings;
    load_settings.pool = thread_pool_create(configured_threads());
    ok = load_data("genesel", data_file, data_name.c_str(), data, error, load_settings);
    thread_pool_destroy(load_settings.pool);
    std::fclose(data_file);
    if (!ok) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }

    // Opening the report truncates it: it must not be one of the inputs.
    for (const char *input : {data_name.c_str(), "parameter.txt"}) {
        if (same_file(report_name.c_str(), input)) {
            std::fprintf(stderr, "genesel: parameter.txt: report file name: \"%s\" is the input file %s; writing the report would destroy it\n",
                         report_name.c_str(), input);
            release_data(data);
            return 1;
        }
    }
    if (!report_is_writable(report_name.c_str())) {
        std::printf("can't open file %s for writing\n", report_name.c_str());
        release_data(data);
        return 1;
    }

    int status = select_genes(data.genes, data.names, data.samples, data.labels, data.table, report_name.c_str());

    names_of_the_run = data.names;
    matrix_free(data.table, 1, data.genes, 1, data.samples);
    intvector_free(data.labels, 1, data.samples);
    if (status != 0) return 1;

    std::printf("the program has sucessfully excuted\n Press any key to continue\n");
    if (std::fflush(stdout) != 0) {
        std::fprintf(stderr, "genesel: standard output: write failed\n");
        return 1;
    }
    return 0;
}
