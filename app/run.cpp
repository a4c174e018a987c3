#include "app/run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "app/load_data.h"
#include "selection/select_genes.h"
#include "toolkit/generator_state.h"

namespace {

// A readable regular file, or null. A directory opens on this platform but
// cannot be read as text, so it counts as a file that cannot be opened.
std::FILE *open_for_reading(const char *name)
{
    std::FILE *file = std::fopen(name, "r");
    if (!file) return nullptr;
    struct stat st;
    if (fstat(fileno(file), &st) != 0 || S_ISDIR(st.st_mode)) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

// Whether the report can be written, found out before the long elimination
// without truncating or replacing an existing report: an existing file is
// opened for appending and left as it is, a new one is created and removed.
bool report_is_writable(const char *name)
{
    int fd = open(name, O_WRONLY | O_APPEND);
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

} // namespace

// The gene names live until the process ends; held here they stay
// reachable rather than leaked.
cmat names_of_the_run;

int run_genesel()
{
    seed1 = 1;
    seed2 = 3;
    seed3 = 7;

    std::FILE *parameters = open_for_reading("parameter.txt");
    if (!parameters) {
        std::printf("can't find the file parameter for reading\n");
        return 1;
    }
    std::string data_name, report_name, error;
    bool ok = read_parameters(parameters, "parameter.txt", data_name, report_name, error);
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
    ok = load_data(data_file, data_name.c_str(), data, error);
    std::fclose(data_file);
    if (!ok) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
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
