// The diagonalisation of the singular value decomposition: implicitly
// shifted QR sweeps on the bidiagonal form (w the diagonal, e the
// superdiagonal, norm the yardstick of negligibility fixed by the
// bidiagonalisation), one singular value at a time from the last, at most
// 30 sweeps each. The scalar recurrence never reads U or V: what it does to
// them is handed to `sink` as column operations, in order,
//   rotate_u(a, b, c, s), rotate_v(a, b, c, s): columns (a, b) of U or V
//       become (a c + b s, b c - a s), row by row;
//   negate_v(k): column k of V changes sign.
// The literal decomposition applies each at once; the fast one records
// them and applies them later in blocks of rows.
#pragma once

#include <cmath>

#include "numerics/memory/arrays.h"
#include "numerics/svd/sign_and_hypot.h"

// The pieces of one sweep, shared with the sweep-at-a-time form
// (detail/sweeps.h). Always inlined: the carried values must stay in
// registers, and a call or a spill costs the recurrence a tenth of its speed.

// The top of the active block ending at k: the largest l <= k whose e[l] is
// negligible (l = 1 at the latest), with `cancel` false; or, with `cancel`
// true, the first l on the way down whose w[l - 1] is negligible.
[[gnu::always_inline]] inline int find_split(int k, dvec w, dvec e, double norm, bool &cancel)
{
    cancel = true;
    int l;
    for (l = k; l >= 1; l--) {
        if (l == 1 || std::fabs(e[l]) + norm == norm) {
            cancel = false;
            break;
        }
        if (std::fabs(w[l - 1]) + norm == norm) break;
    }
    return l;
}

// With w[l - 1] negligible, rotates e[l..k] away against w.
template <class Sink>
[[gnu::always_inline]] inline void cancel_superdiagonal(int l, int k, dvec w, dvec e, double norm, Sink &sink)
{
    int nm = l - 1;
    double c = 0.0, s = 1.0;
    for (int i = l; i <= k; i++) {
        double f = s * e[i];
        e[i] = c * e[i];
        if (std::fabs(f) + norm == norm) break;
        double g = w[i];
        double h = safe_hypot(f, g);
        w[i] = h;
        h = 1.0 / h;
        c = g * h;
        s = -f * h;
        sink.rotate_u(nm, i, c, s);
    }
}

// Whether the value at k has converged (the active block is k alone); a
// negative one is made positive, with V's column k negated.
template <class Sink>
[[gnu::always_inline]] inline bool converged(int l, int k, dvec w, Sink &sink)
{
    if (l != k) return false;
    double z = w[k];
    if (z < 0.0) {
        w[k] = -z;
        sink.negate_v(k);
    }
    return true;
}

// The shifted start of the sweep over l..k (z = w[k]): f, with x = w[l].
[[gnu::always_inline]] inline double sweep_shift(int l, int k, dvec w, dvec e, double z, double &x)
{
    x = w[l];
    double y = w[k - 1];
    double g = e[k - 1];
    double h = e[k];
    double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
    g = safe_hypot(f, 1.0);
    return ((x - z) * (x + z) + h * ((y / (f + transfer_sign(g, f))) - h)) / x;
}

// Step j of a sweep, the rotations of columns j and j + 1, carrying c, s,
// f and x to the next.
template <class Sink>
[[gnu::always_inline]] inline void sweep_step(int j, dvec w, dvec e, Sink &sink, double &c, double &s, double &f, double &x)
{
    int i = j + 1;
    double g = e[i];
    double y = w[i];
    double h = s * g;
    g = c * g;
    double z = safe_hypot(f, h);
    e[j] = z;
    c = f / z;
    s = h / z;
    f = x * c + g * s;
    g = g * c - x * s;
    h = y * s;
    y *= c;
    sink.rotate_v(j, i, c, s);
    z = safe_hypot(f, h);
    w[j] = z;
    if (z != 0.0) {
        z = 1.0 / z;
        c = f * z;
        s = h * z;
    }
    f = c * g + s * y;
    x = c * y - s * g;
    sink.rotate_u(j, i, c, s);
}

template <class Sink>
void diagonalise_bidiagonal(int n, dvec w, dvec e, double norm, Sink &sink)
{
    for (int k = n; k >= 1; k--) {
        for (int pass = 1; pass <= 30; pass++) {
            bool cancel;
            int l = find_split(k, w, e, norm, cancel);
            if (cancel) cancel_superdiagonal(l, k, w, e, norm, sink);
            if (converged(l, k, w, sink)) break;
            double x;
            double f = sweep_shift(l, k, w, e, w[k], x);
            double c = 1.0, s = 1.0;
            for (int j = l; j <= k - 1; j++) sweep_step(j, w, e, sink, c, s, f, x);
            e[l] = 0.0;
            e[k] = f;
            w[k] = x;
        }
    }
}
