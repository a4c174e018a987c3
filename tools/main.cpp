// genesel-tools: companions of genesel for the formats users have and the
// pictures they want. Each subcommand is listed once in the table below.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "formats/process_setup.h"
#include "numerics/memory/fatal_error.h"
#include "selection/gene_selection.h"
#include "tools/common/command_line.h"
#include "tools/subcommands.h"

namespace {

struct subcommand {
    const char *name;
    int (*run)(int argc, char **argv);
    const char *summary;
};

const subcommand subcommands[] = {
    {"import", run_import, "write a GCT+CLS file pair or a TSV/CSV matrix as a genesel data file"},
    {"plot", run_plot, "draw the error curve of a genesel report as an SVG picture"},
    {"cv", run_cv, "cross-validate the whole gene selection for an honest error estimate"},
    {"predict", run_predict, "classify the samples of a new cohort with a set chosen on the training data"},
    {"report", run_report, "write a genesel report as a TSV or JSON table"},
};

// A subcommand's fatal errors end the run with one line, like any other
// failure: memory that cannot be had, or the numerical code's fatal error.
int run_subcommand(const subcommand &c, int argc, char **argv)
{
    try {
        return c.run(argc, argv);
    } catch (const std::bad_alloc &) {
    } catch (const allocation_failure &) {
    } catch (const fatal_error &e) {
        std::fprintf(stderr, "genesel-tools: %s\n", e.what());
        return 1;
    } catch (const selection_input_error &e) {
        // The commands check their input first; this is the last guard.
        std::fprintf(stderr, "genesel-tools: %s\n", e.what());
        return 1;
    }
    std::fputs("genesel-tools: out of memory\n", stderr);
    return 1;
}

int overview()
{
    std::string text = "usage: genesel-tools COMMAND [options]\n"
                       "       genesel-tools COMMAND --help\n"
                       "       genesel-tools --version\n\nCommands:\n";
    for (const subcommand &c : subcommands) {
        std::string name = c.name;
        text += "  " + name + std::string(name.size() < 10 ? 10 - name.size() : 1, ' ') + c.summary + "\n";
    }
    return print_text(text.c_str());
}

} // namespace

int main(int argc, char **argv)
{
    if (!prepare_process()) {
        std::fputs("genesel-tools: a standard stream is closed and /dev/null cannot take its place\n", stderr);
        return 1;
    }
    if (argc < 2) {
        std::fputs("genesel-tools: no command given; see genesel-tools --help\n", stderr);
        return 1;
    }
    const char *command = argv[1];
    if (std::strcmp(command, "--help") == 0 || std::strcmp(command, "-h") == 0 || std::strcmp(command, "help") == 0)
        return overview();
    if (std::strcmp(command, "--version") == 0) return print_text("genesel-tools " GENESEL_TOOLS_VERSION "\n");
    for (const subcommand &c : subcommands)
        if (std::strcmp(command, c.name) == 0) return run_subcommand(c, argc - 2, argv + 2);
    std::fprintf(stderr, "genesel-tools: unknown command \"%s\"; see genesel-tools --help\n", command);
    return 1;
}
