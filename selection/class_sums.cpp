#include "selection/class_sums.h"

class_split split_by_class(int m, ivec labels)
{
    class_split split;
    for (int j = 1; j <= m; j++) (labels[j] != 0 ? split.ones : split.zeros).push_back(j - 1);
    return split;
}

namespace {

// GENES genes' sums over the samples at `at`, side by side: each sum is
// a chain of dependent additions, and one gene's chain alone would leave
// the adder waiting on each. A loop that picks each sample's class took
// one chain at a time, and mispredicted whenever the labels are mixed.
template <int GENES>
void sums_over(const std::vector<int> &at, const double *const (&x)[GENES], double *sum)
{
    // Unrolled, so that the sums stay in registers.
    double s[GENES];
    #pragma GCC unroll 4
    for (int g = 0; g < GENES; g++) s[g] = 0.0;
    for (int p : at) {
        #pragma GCC unroll 4
        for (int g = 0; g < GENES; g++) s[g] += x[g][p];
    }
    #pragma GCC unroll 4
    for (int g = 0; g < GENES; g++) sum[g] = s[g];
}

// Genes i..i+GENES-1, into ones[g] and zeros[g] for gene i + g.
template <int GENES>
void class_sums_of(const class_split &split, dmat table, int i, double *ones, double *zeros)
{
    const double *x[GENES];
    for (int g = 0; g < GENES; g++) x[g] = table[i + g].data();
    sums_over<GENES>(split.ones, x, ones);
    sums_over<GENES>(split.zeros, x, zeros);
}

} // namespace

void class_sums(const class_split &split, dmat table, int first, int last, double *ones, double *zeros)
{
    int i = first;
    for (; i + 3 <= last; i += 4) class_sums_of<4>(split, table, i, ones + (i - first), zeros + (i - first));
    for (; i <= last; i++) class_sums_of<1>(split, table, i, ones + (i - first), zeros + (i - first));
}
