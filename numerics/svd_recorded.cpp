#include "numerics/svd_recorded.h"

#include "numerics/svd_diagonalise.h"

namespace svd_detail {

namespace {

// Collects the column operations of the diagonalisation for U, V or both.
struct op_recorder {
    std::vector<column_op> *u_ops, *v_ops;
    void rotate_u(int a, int b, double c, double s)
    {
        if (u_ops) u_ops->push_back({a, b, c, s});
    }
    void rotate_v(int a, int b, double c, double s)
    {
        if (v_ops) v_ops->push_back({a, b, c, s});
    }
    void negate_v(int k)
    {
        if (v_ops) v_ops->push_back({k, -1, 0.0, 0.0});
    }
};

// (a, b) <- (a c + b s, b c - a s) elementwise; a and b never overlap.
inline void rotate_pair(double *__restrict a, double *__restrict b, int rows, double c, double s)
{
    for (int r = 0; r < rows; r++) {
        double y = a[r], z = b[r];
        a[r] = y * c + z * s;
        b[r] = z * c - y * s;
    }
}

// Operations that form a chain, each rotating the column the one before
// produced second ((a, a+1), (a+1, a+2), ..., as a sweep makes them): that
// column stays in registers from one rotation to the next instead of going
// through memory. Every element still sees the same rotations in order.
VECTOR_CLONES void apply_chain(double *panel, int rows, const column_op *ops, int count)
{
    auto column = [panel](int j, int r) { return panel + static_cast<size_t>(j) * PANEL_ROWS + r; };
    int r = 0;
    for (; r + 4 <= rows; r += 4) {
        v4 carry = *reinterpret_cast<const v4 *>(column(ops[0].a, r));
        for (int t = 0; t < count; t++) {
            v4 z = *reinterpret_cast<const v4 *>(column(ops[t].b, r));
            v4 c = {ops[t].c, ops[t].c, ops[t].c, ops[t].c};
            v4 s = {ops[t].s, ops[t].s, ops[t].s, ops[t].s};
            v4 first = carry * c + z * s;
            carry = z * c - carry * s;
            *reinterpret_cast<v4 *>(column(ops[t].a, r)) = first;
        }
        *reinterpret_cast<v4 *>(column(ops[count - 1].b, r)) = carry;
    }
    for (; r < rows; r++) {
        double carry = *column(ops[0].a, r);
        for (int t = 0; t < count; t++) {
            double z = *column(ops[t].b, r);
            *column(ops[t].a, r) = carry * ops[t].c + z * ops[t].s;
            carry = z * ops[t].c - carry * ops[t].s;
        }
        *column(ops[count - 1].b, r) = carry;
    }
}

} // namespace

void diagonalise(int n, dvec w, dvec e, double norm, std::vector<column_op> *u_ops, std::vector<column_op> *v_ops)
{
    op_recorder recorder{u_ops, v_ops};
    diagonalise_bidiagonal(n, w, e, norm, recorder);
}

VECTOR_CLONES void apply_ops_to_panel(double *panel, int rows, const std::vector<column_op> &ops)
{
    size_t total = ops.size();
    for (size_t t = 0; t < total;) {
        const column_op &op = ops[t];
        double *pa = panel + static_cast<size_t>(op.a) * PANEL_ROWS;
        if (op.b < 0) {
            for (int r = 0; r < rows; r++) pa[r] = -pa[r];
            t++;
            continue;
        }
        size_t u = t + 1;
        while (u < total && ops[u].b >= 0 && ops[u].a == ops[u - 1].b) u++;
        if (u - t >= 2) {
            apply_chain(panel, rows, &ops[t], static_cast<int>(u - t));
        } else {
            rotate_pair(pa, panel + static_cast<size_t>(op.b) * PANEL_ROWS, rows, op.c, op.s);
        }
        t = u;
    }
}

} // namespace svd_detail
