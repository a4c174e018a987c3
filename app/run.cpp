#include "app/run.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "app/report_run.h"
#include "formats/input_file.h"
#include "formats/load_data.h"
#include "formats/output_file.h"
#include "formats/read_parameters.h"
#include "numerics/memory/allocation_ledger.h"
#include "numerics/memory/arrays.h"
#include "numerics/parallel/thread_pool.h"
#include "settings/run_settings.h"

namespace {

// A readable file or pipe, or null (folders and devices count as files that
// cannot be opened); genesel words that failure its own way.
std::FILE *open_for_reading(const char *name)
{
    std::string unused;
    std::FILE *file = open_input("genesel", name, unused);
    // Out of memory for the stream itself is not a missing file.
    if (!file && errno == ENOMEM) allocation_failed("allocation failure in fopen()");
    return file;
}

// Whether the report can be written, found out before the long elimination
// without touching an existing report: the temporary file it would be
// written to is made and removed again (a device is opened and closed). A
// FIFO nobody reads from is refused instead of waiting forever.
bool report_is_writable(const char *report_name)
{
    output_file probe;
    std::string unused;
    if (!output_open_file(probe, "genesel", report_name, temporary_name::after_output, unused)) return false;
    output_discard(probe);
    return true;
}

// The whole run once the settings are known.
int run_with(const run_settings &settings, thread_pool *pool, std::string &after_fatal_error);

} // namespace

// The gene names live until the process ends; held here they stay
// reachable rather than leaked.
ragged_names names_of_the_run;

int run_genesel()
{
    run_settings settings;
    std::string error;
    if (!read_run_settings("genesel", settings, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    thread_pool *pool = nullptr;
    int status = 1;
    // A fatal error (memory exhausted, also in a worker thread) ends the run
    // with the traditional three lines; the report is left as it was, and
    // the rows judged before the error stay in the temporary file, which a
    // fourth line names. The ledger gives back what the abandoned run held.
    std::string after_fatal_error;
    allocation_ledger ledger;
    ledger_scope scope(ledger);
    try {
        pool = pool_for(settings);
        status = run_with(settings, pool, after_fatal_error);
        scope.keep_all(); // the gene names, kept until the process ends
    } catch (const fatal_error &e) {
        print_fatal_error(e.what());
        status = 1;
    } catch (const std::bad_alloc &) {
        print_fatal_error("allocation failure in operator new");
        status = 1;
    }
    if (!after_fatal_error.empty()) std::fprintf(stderr, "%s\n", after_fatal_error.c_str());
    thread_pool_destroy(pool);
    return status;
}

namespace {

int run_with(const run_settings &settings, thread_pool *pool, std::string &after_fatal_error)
{
    // The missing-file messages and the closing words go to standard output
    // on purpose: they are the program's traditional console text.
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
    parallel_load_settings loading;
    loading.pool = pool;
    ok = load_data("genesel", data_file, data_name.c_str(), data, error, loading);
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
    // Standard output or error redirected into the report would be
    // truncated by it, or mix the console text into it.
    for (int fd : {1, 2}) {
        if (descriptor_is_file(fd, report_name)) {
            std::fprintf(stderr, "genesel: parameter.txt: report file name: \"%s\" is also standard %s; writing the report would destroy it\n",
                         report_name.c_str(), fd == 1 ? "output" : "error");
            release_data(data);
            return 1;
        }
    }
    if (!report_is_writable(report_name.c_str())) {
        std::printf("can't open file %s for writing\n", report_name.c_str());
        release_data(data);
        return 1;
    }

    selection_options options;
    options.literal = settings.literal;
    options.pool = pool;
    int status = select_and_report(data, options, report_name.c_str(), &after_fatal_error);

    names_of_the_run = std::move(data.names);
    matrix_in_one_block_free(data.table, 1, data.genes, 1, data.samples);
    intvector_free(data.labels, 1, data.samples);
    if (status != 0) return 1;

    std::printf("the program has sucessfully excuted\n Press any key to continue\n");
    // The echo is not the product: a console that went away (a closed pipe,
    // a full device) leaves the report whole, and is said once, at the end.
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "genesel: standard output: the console output was cut%s%s; the report %s is complete\n",
                     errno ? ": " : "", errno ? std::strerror(errno) : "", report_name.c_str());
        return 1;
    }
    return 0;
}

} // namespace
