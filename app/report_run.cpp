#include "app/report_run.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "formats/output_file.h"
#include "formats/report_writer.h"

namespace {

// Ends the selection early once the report has failed; the reason has been
// printed by then.
struct report_stopped {};

std::string failure_text(int failure) { return failure > 0 ? std::strerror(failure) : "write error"; }

// The temporary file's name as the user would type it: in the folder of the
// report's name as given, unless that name is a link (the file is then
// beside the link's target, named in full).
std::string shown_name(const char *report_name, const std::string &temp_path)
{
    struct stat st;
    if (lstat(report_name, &st) == 0 && S_ISLNK(st.st_mode)) return temp_path;
    const std::string given = report_name;
    const size_t slash = given.rfind('/');
    const std::string base = temp_path.substr(temp_path.rfind('/') + 1);
    return slash == std::string::npos ? base : given.substr(0, slash + 1) + base;
}

} // namespace

int select_and_report(const expression_data &data, selection_options options, const char *report_name,
                      std::string *after_fatal_error)
{
    data_view view;
    view_data(data, view);

    const gene_name_of name = [&](int g) -> const char * { return data.names[g + 1].data(); };
    // The report goes to a temporary file beside it, row by row as the sets
    // are judged (the run's progress can be followed there), and replaces
    // the report only when it is complete: an earlier report stays whole
    // through any failure, and two runs on one report never mix their rows.
    output_file report;
    int rows_written = 0;
    // What a fatal error leaves said, made while memory is at hand.
    std::string kept_note;

    // Progress and the report echo go to standard output on purpose: they
    // are the program's console text, not diagnostics.
    options.pass_started = [](int pass, int genes) { std::printf("II=%d ngene=%d\n", pass, genes); };
    options.judging_started = [&] {
        std::string unused;
        if (!output_open_file(report, "genesel", report_name, temporary_name::after_output, unused)) {
            std::printf("can't open file %s for writing\n", report_name);
            throw report_stopped();
        }
        output_write(report, report_header());
        if (!report.temp_path.empty())
            kept_note = std::string("genesel: ") + report_name + " is unchanged; the rows judged before the failure are in " +
                        shown_name(report_name, report.temp_path);
    };
    options.set_judged = [&](const judged_set &set) {
        std::string row = report_row(set.size, set.errors, set.genes, name);
        output_write(report, row);
        // A full disk shows at the latest when the buffer is flushed; stop
        // at the first row that did not reach the file.
        if (!output_flush(report)) {
            const int failure = report.failure;
            output_discard(report);
            std::fprintf(stderr, "genesel: %s: cannot write the report: %s\n", report_name, failure_text(failure).c_str());
            throw report_stopped();
        }
        rows_written++;
        std::fputs(row.c_str(), stdout);
    };

    try {
        select_genes(view.table, view.labels, options);
    } catch (const report_stopped &) {
        return 1;
    } catch (...) {
        // A fatal error: the rows judged so far stay in the temporary file
        // for the user, and the message says where.
        if (after_fatal_error && rows_written > 0 && !output_keep_temporary(report).empty()) after_fatal_error->swap(kept_note);
        output_discard(report);
        throw;
    }
    std::string error;
    if (!output_finish(report, error)) {
        std::fprintf(stderr, "genesel: %s: cannot write the report: %s\n", report_name, failure_text(report.failure).c_str());
        return 1;
    }
    if (!output_put_in_place(report, error)) {
        const int failure = errno;
        const std::string kept = shown_name(report_name, output_keep_temporary(report));
        std::fprintf(stderr, "genesel: %s: cannot put the report in place: %s; the whole report is in %s\n", report_name,
                     std::strerror(failure), kept.c_str());
        return 1;
    }
    return 0;
}
