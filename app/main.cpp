// genesel: gene selection by recursive elimination with a pseudo-inverse
// discriminant, judged by leave-one-out cross-validation. It takes no
// arguments: parameter.txt in the working directory names the data file
// and the report file.
#include "app/run.h"

int main() { return run_genesel(); }
