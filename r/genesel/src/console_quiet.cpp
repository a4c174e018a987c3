// The sorts' one console notice (their stack of pending ranges grew, which
// takes some 302 million genes) is dropped: R allows no direct console
// output, the sort may run on any of the pool's threads, and it goes on
// correctly either way. Set once, as R loads the package.
#include <Rcpp.h>

#include "numerics/sort/quicksort.h"

// [[Rcpp::init]]
void genesel_quiet_sort_notice(DllInfo *)
{
    set_sort_notice_hook([](const char *) {});
}
