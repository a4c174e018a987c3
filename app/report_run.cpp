#include "app/report_run.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "formats/report_writer.h"

namespace {

// Ends the selection early once the report has failed; the reason has been
// printed by then.
struct report_stopped {};

int report_failure(const char *report_name, const char *what)
{
    std::fprintf(stderr, "genesel: %s: %s: %s\n", report_name, what, std::strerror(errno));
    return 1;
}

struct file_closer {
    void operator()(std::FILE *f) const
    {
        if (f) std::fclose(f);
    }
};

} // namespace

int select_and_report(const expression_data &data, selection_options options, const char *report_name)
{
    std::vector<const double *> rows(static_cast<std::size_t>(data.genes));
    for (int g = 1; g <= data.genes; g++) rows[static_cast<std::size_t>(g - 1)] = data.table[g].data();
    std::vector<int> labels(static_cast<std::size_t>(data.samples));
    for (int s = 1; s <= data.samples; s++) labels[static_cast<std::size_t>(s - 1)] = data.labels[s];
    table_view view;
    view.gene_rows = rows.data();
    view.genes = data.genes;
    view.samples = data.samples;

    const gene_name_of name = [&](int g) -> const char * { return data.names[g + 1].data(); };
    std::unique_ptr<std::FILE, file_closer> report;

    // Progress and the report echo go to standard output on purpose: they
    // are the program's console text, not diagnostics.
    options.pass_started = [](int pass, int genes) { std::printf("II=%d ngene=%d\n", pass, genes); };
    options.judging_started = [&] {
        report.reset(std::fopen(report_name, "w"));
        if (!report) {
            std::printf("can't open file %s for writing\n", report_name);
            throw report_stopped();
        }
        std::fputs(report_header().c_str(), report.get());
    };
    options.set_judged = [&](const judged_set &set) {
        std::string row = report_row(set.size, set.errors, set.genes, name);
        std::fputs(row.c_str(), report.get());
        // A full disk shows at the latest when the buffer is flushed; stop
        // at the first row that did not reach the file.
        if (std::fflush(report.get()) != 0 || std::ferror(report.get())) {
            int saved = errno;
            report.reset();
            errno = saved;
            report_failure(report_name, "cannot write the report");
            throw report_stopped();
        }
        std::fputs(row.c_str(), stdout);
    };

    try {
        select_genes(view, labels, options);
    } catch (const report_stopped &) {
        return 1;
    }
    if (report && std::fclose(report.release()) != 0) return report_failure(report_name, "cannot write the report");
    return 0;
}
