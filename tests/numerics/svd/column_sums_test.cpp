// The relayed column sums against their definition, bit for bit: every
// width the relay uses and beyond (whole and partial vectors of columns),
// row ranges of every length modulo the four rows a vector block takes,
// starting anywhere, continuing sums that are already under way.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "numerics/svd/detail/column_sums.h"
#include "tests/support/exact_bits.h"
#include "tests/support/test_seed.h"

namespace {

// s[w] += c[k] * t[w][k], one row after the other, one column at a time.
void sums_by_definition(const std::vector<double> &c, const std::vector<std::vector<double>> &t, int a, int b,
                        std::vector<double> &s)
{
    for (size_t w = 0; w < s.size(); w++)
        for (int k = a; k < b; k++) s[w] += c[static_cast<size_t>(k)] * t[w][static_cast<size_t>(k)];
}

// Values over sixty binary orders of magnitude, so that a sum added in
// another order, or a product fused into its addition, changes bits.
double spread_value(std::mt19937_64 &rng)
{
    double x = std::normal_distribution<double>()(rng);
    return std::ldexp(x, std::uniform_int_distribution<int>(-30, 30)(rng));
}

} // namespace

TEST(ColumnSums, BothFormsMatchTheDefinitionBitForBit)
{
    seeded_rng seeded(11);
    std::mt19937_64 &rng = seeded.engine;
    const int ROWS = 64;
    typedef void (*sums_form)(const double *, const double *const *, int, int, int, double *);
    const struct {
        const char *name;
        sums_form form;
    } forms[] = {{"vector", svd_detail::continue_column_sums}, {"scalar", svd_detail::continue_column_sums_scalar}};
    for (int width = 1; width <= 27; width++) {
        for (int a : {0, 1, 3, 6}) {
            for (int length : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 40}) {
                std::vector<double> c(ROWS);
                std::vector<std::vector<double>> t(static_cast<size_t>(width), std::vector<double>(ROWS));
                std::vector<double> start(static_cast<size_t>(width));
                for (double &x : c) x = spread_value(rng);
                for (auto &column : t)
                    for (double &x : column) x = spread_value(rng);
                for (double &x : start) x = spread_value(rng);
                std::vector<double> expected = start;
                sums_by_definition(c, t, a, a + length, expected);
                std::vector<const double *> columns;
                for (auto &column : t) columns.push_back(column.data());
                for (const auto &form : forms) {
                    std::vector<double> s = start;
                    form.form(c.data(), columns.data(), width, a, a + length, s.data());
                    for (int w = 0; w < width; w++)
                        EXPECT_TRUE(same_bits(s[static_cast<size_t>(w)], expected[static_cast<size_t>(w)]))
                            << form.name << ": " << width << " columns, rows " << a << " to " << a + length - 1
                            << ", column " << w << ": " << exact_text(s[static_cast<size_t>(w)]) << " instead of "
                            << exact_text(expected[static_cast<size_t>(w)]);
                }
            }
        }
    }
}
