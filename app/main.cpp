// genesel: gene selection by recursive elimination with a pseudo-inverse
// discriminant, judged by leave-one-out cross-validation. It takes no
// arguments: parameter.txt in the working directory names the data file
// and the report file.
#include <cstdio>

#include "app/run.h"
#include "formats/process_setup.h"

int main()
{
    if (!prepare_process()) {
        std::fputs("genesel: a standard stream is closed and /dev/null cannot take its place\n", stderr);
        return 1;
    }
    return run_genesel();
}
