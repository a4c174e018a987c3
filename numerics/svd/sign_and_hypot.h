// Two scalar helpers shared by the singular value decomposition (literal
// and fast) and the toolkit's eigen-solver. Kept apart from svd.h so that
// the decomposition's internal headers never include back up to it. Inline
// because the diagonalisation's recurrence, a chain of dependent
// operations, calls them at every rotation.
#pragma once

#include <cmath>

// |a| with the sign of b; a zero b of either sign counts as non-negative.
inline double transfer_sign(double a, double b) { return b >= 0.0 ? std::fabs(a) : -std::fabs(a); }

// sqrt(a*a + b*b) without destructive overflow or underflow. The larger
// magnitude is factored out, so the square never overflows and a ratio
// below one never underflows destructively. Equal magnitudes take the
// second form.
inline double safe_hypot(double a, double b)
{
    double p = std::fabs(a);
    double q = std::fabs(b);
    if (p > q) {
        double r = q / p;
        return p * std::sqrt(1.0 + r * r);
    }
    if (q == 0.0) return 0.0;
    double r = p / q;
    return q * std::sqrt(1.0 + r * r);
}
