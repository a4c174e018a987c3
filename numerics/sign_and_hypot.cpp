#include "numerics/sign_and_hypot.h"

#include <cmath>

double transfer_sign(double a, double b) { return b >= 0.0 ? std::fabs(a) : -std::fabs(a); }

// The larger magnitude is factored out, so the square never overflows and
// a ratio below one never underflows destructively. Equal magnitudes take
// the second form.
double safe_hypot(double a, double b)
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
