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

#include "numerics/arrays.h"
#include "numerics/sign_and_hypot.h"

template <class Sink>
void diagonalise_bidiagonal(int n, dvec w, dvec e, double norm, Sink &sink)
{
    double c, s, f, g, h, x, y, z;
    int l;
    for (int k = n; k >= 1; k--) {
        for (int pass = 1; pass <= 30; pass++) {
            bool cancel = true;
            for (l = k; l >= 1; l--) {
                if (l == 1 || std::fabs(e[l]) + norm == norm) {
                    cancel = false;
                    break;
                }
                if (std::fabs(w[l - 1]) + norm == norm) break;
            }
            if (cancel) {
                int nm = l - 1;
                c = 0.0;
                s = 1.0;
                for (int i = l; i <= k; i++) {
                    f = s * e[i];
                    e[i] = c * e[i];
                    if (std::fabs(f) + norm == norm) break;
                    g = w[i];
                    h = safe_hypot(f, g);
                    w[i] = h;
                    h = 1.0 / h;
                    c = g * h;
                    s = -f * h;
                    sink.rotate_u(nm, i, c, s);
                }
            }
            z = w[k];
            if (l == k) {
                if (z < 0.0) {
                    w[k] = -z;
                    sink.negate_v(k);
                }
                break;
            }
            x = w[l];
            y = w[k - 1];
            g = e[k - 1];
            h = e[k];
            f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
            g = safe_hypot(f, 1.0);
            f = ((x - z) * (x + z) + h * ((y / (f + transfer_sign(g, f))) - h)) / x;
            c = s = 1.0;
            for (int j = l; j <= k - 1; j++) {
                int i = j + 1;
                g = e[i];
                y = w[i];
                h = s * g;
                g = c * g;
                z = safe_hypot(f, h);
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
            e[l] = 0.0;
            e[k] = f;
            w[k] = x;
        }
    }
}
