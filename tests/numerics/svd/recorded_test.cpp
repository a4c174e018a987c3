// The kernel that applies recorded column operations to a panel of rows,
// against the operations applied one at a time straight from their
// definition, bit for bit: every panel height, chains of every length,
// chains broken by a negation or by a rotation that does not continue
// them, and chains that come back to columns they rotated before; the
// operations taken as they come and by runs found beforehand.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "numerics/svd/detail/recorded.h"
#include "tests/support/exact_bits.h"
#include "tests/support/test_seed.h"

using svd_detail::column_op;
using svd_detail::PANEL_ROWS;

namespace {

const int PANEL_COLUMNS = 11;

// (a, b) <- (a c + b s, b c - a s) on every row, or with b < 0 column a
// changes sign; one operation after the other.
void apply_one_at_a_time(std::vector<double> &panel, int rows, const std::vector<column_op> &ops)
{
    for (const column_op &op : ops) {
        for (int r = 0; r < rows; r++) {
            double &a = panel[static_cast<size_t>(op.a) * PANEL_ROWS + r];
            if (op.b < 0) {
                a = -a;
                continue;
            }
            double &b = panel[static_cast<size_t>(op.b) * PANEL_ROWS + r];
            double y = a, z = b;
            a = y * op.c + z * op.s;
            b = z * op.c - y * op.s;
        }
    }
}

struct op_maker {
    std::mt19937_64 &rng;

    int column() { return std::uniform_int_distribution<int>(0, PANEL_COLUMNS - 1)(rng); }
    int column_other_than(int a)
    {
        int b = std::uniform_int_distribution<int>(0, PANEL_COLUMNS - 2)(rng);
        return b >= a ? b + 1 : b;
    }
    column_op rotation(int a, int b)
    {
        double angle = std::uniform_real_distribution<double>(-3.2, 3.2)(rng);
        return {a, b, std::cos(angle), std::sin(angle)};
    }
    // `length` rotations, each on the column the one before produced second
    // and another column: a sweep's (j, j+1) when `ascending`, otherwise any.
    void chain(std::vector<column_op> &ops, int length, bool ascending)
    {
        int a = ascending ? std::uniform_int_distribution<int>(0, PANEL_COLUMNS - 1 - length)(rng) : column();
        for (int t = 0; t < length; t++) {
            int b = ascending ? a + 1 : column_other_than(a);
            ops.push_back(rotation(a, b));
            a = b;
        }
    }
    // A rotation that cannot continue the chain before it.
    void breaking_rotation(std::vector<column_op> &ops)
    {
        int last_b = ops.back().b;
        int a = column_other_than(last_b < 0 ? ops.back().a : last_b);
        ops.push_back(rotation(a, column_other_than(a)));
    }
};

// What a case applies: one chain alone, or chains broken in every way the
// kernel must notice.
std::vector<column_op> case_ops(op_maker &make, int length, int shape)
{
    std::vector<column_op> ops;
    switch (shape) {
    case 0: make.chain(ops, length, true); break;
    case 1: make.chain(ops, length, false); break;
    default:
        ops.push_back({make.column(), -1, 0.0, 0.0});
        make.chain(ops, length, true);
        ops.push_back({ops.back().b, -1, 0.0, 0.0});
        make.chain(ops, length, false);
        make.breaking_rotation(ops);
        make.chain(ops, length, false);
        // The cancellation's pattern: one column rotated with several others.
        {
            int a = make.column();
            int b = make.column_other_than(a);
            ops.push_back(make.rotation(a, b));
            ops.push_back(make.rotation(a, make.column_other_than(a)));
        }
        make.chain(ops, length, true);
        break;
    }
    return ops;
}

const char *const SHAPE_NAMES[] = {"one ascending chain", "one wandering chain", "chains broken by negations and rotations"};

} // namespace

TEST(SvdRotationKernel, PanelMatchesOperationsOneAtATimeBitForBit)
{
    seeded_rng seeded(7);
    std::mt19937_64 &rng = seeded.engine;
    std::normal_distribution<double> normal;
    op_maker make{rng};
    for (int rows = 1; rows <= PANEL_ROWS; rows++) {
        for (int length = 1; length <= 9; length++) {
            for (int shape = 0; shape < 3; shape++) {
                std::vector<column_op> ops = case_ops(make, length, shape);
                std::vector<double> expected(static_cast<size_t>(PANEL_COLUMNS) * PANEL_ROWS);
                for (double &x : expected) x = normal(rng);
                std::vector<double> panel = expected, by_runs = expected;
                apply_one_at_a_time(expected, rows, ops);
                svd_detail::apply_ops_to_panel(panel.data(), rows, ops);
                svd_detail::apply_runs_to_panel(by_runs.data(), rows, ops.data(), svd_detail::runs_of(ops.data(), ops.size()));
                // Every element of the panel, also the rows past `rows`,
                // which must be left as they were.
                for (const auto &[got, way] : {std::pair{&panel, "as they come"}, std::pair{&by_runs, "by runs found before"}}) {
                    int differing = 0;
                    std::string first;
                    for (size_t k = 0; k < got->size(); k++) {
                        if (same_bits((*got)[k], expected[k])) continue;
                        if (differing++ == 0)
                            first = "column " + std::to_string(k / PANEL_ROWS) + " row " + std::to_string(k % PANEL_ROWS) +
                                    ": " + exact_text((*got)[k]) + " instead of " + exact_text(expected[k]);
                    }
                    EXPECT_EQ(differing, 0) << rows << " rows, chains of " << length << ", " << SHAPE_NAMES[shape] << ", "
                                            << way << "; first difference at " << first;
                }
            }
        }
    }
}
