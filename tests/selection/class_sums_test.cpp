// The class sums of several genes at once against the loop that walks the
// samples and adds each value to its class's sum, bit for bit. The values
// span many magnitudes, so that a sum taken in any other order or split
// differently would round differently.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "numerics/memory/arrays.h"
#include "selection/class_sums.h"
#include "tests/support/exact_bits.h"
#include "tests/support/test_seed.h"

namespace {

enum class labelling { mixed, all_first, all_second };

TEST(ClassSums, MatchTheSampleBySampleLoopBitForBit)
{
    seeded_rng seeded(11);
    std::mt19937_64 &rng = seeded.engine;
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-30, 30), coin(0, 1);
    for (int m : {1, 2, 7, 37}) {
        for (labelling kind : {labelling::mixed, labelling::all_first, labelling::all_second}) {
            ivec labels = intvector(1, m);
            for (int j = 1; j <= m; j++)
                labels[j] = kind == labelling::mixed ? coin(rng) : kind == labelling::all_first ? 1 : 0;
            const class_split split = split_by_class(m, labels);
            for (int n = 1; n <= 9; n++) {
                dmat table = matrix(1, n, 1, m);
                for (int i = 1; i <= n; i++)
                    for (int j = 1; j <= m; j++) table[i][j] = std::ldexp(mantissa(rng), exponent(rng));
                // Every range of genes, so that blocks of four start anywhere.
                for (int first = 1; first <= n; first++) {
                    std::vector<double> ones(static_cast<size_t>(n - first + 1)), zeros(ones.size());
                    class_sums(split, table, first, n, ones.data(), zeros.data());
                    for (int i = first; i <= n; i++) {
                        double s1 = 0.0, s0 = 0.0;
                        for (int j = 1; j <= m; j++) {
                            if (labels[j] != 0)
                                s1 += table[i][j];
                            else
                                s0 += table[i][j];
                        }
                        size_t k = static_cast<size_t>(i - first);
                        std::string where = std::to_string(m) + " samples, genes " + std::to_string(first) + ".." +
                                            std::to_string(n) + ", gene " + std::to_string(i);
                        EXPECT_TRUE(same_bits(ones[k], s1)) << where << ": " << exact_text(ones[k]) << " for " << exact_text(s1);
                        EXPECT_TRUE(same_bits(zeros[k], s0)) << where << ": " << exact_text(zeros[k]) << " for " << exact_text(s0);
                    }
                }
                matrix_free(table, 1, n, 1, m);
            }
            intvector_free(labels, 1, m);
        }
    }
}

} // namespace
