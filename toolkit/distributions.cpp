// Special functions and distribution functions. The incomplete gamma
// function picks the series below x = a + 1, where it converges fast, and
// the continued fraction above, where the series would need too many terms.
#include "toolkit/distributions.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Shared by the series and the continued fraction.
constexpr int ITMAX = 200;
constexpr double tolerance = 3e-7;
// Stands in for an intermediate value of the fraction that vanishes, so that
// no division by zero can occur.
constexpr double tiny = 1e-30;

// Domain errors and warnings go to standard output on purpose, one line
// each: that is where the toolkit's users have always read them.
[[noreturn]] void domain_error(const char *message)
{
    std::fputs(message, stdout);
    std::fflush(stdout);
    std::exit(1);
}

}  // namespace

/*
 * log_gamma: ln Gamma(x) for x > 0, by the Lanczos approximation with six
 * terms; accurate to about ten significant digits. The argument is not
 * checked.
 */
double log_gamma(double x)
{
    static const double coefficient[6] = {
        76.18009172947146,     -86.50532032941678,      24.01409824083091,
        -1.23173957240155,     0.001208650973866179,    -5.395239384953e-6,
    };
    double t = x + 5.5;
    t = t - std::log(t) * (x + 0.5);
    double s = 1.000000000190015;
    double y = x;
    for (int j = 0; j < 6; j++) {
        y = y + 1.0;
        s = coefficient[j] / y + s;
    }
    return std::log(2.5066282746310007 * s / x) - t;
}

/*
 * gammp: the regularised lower incomplete gamma function P(a, x) for a > 0
 * and x >= 0. Any other argument, NaN included, prints a message and ends
 * the process with status 1.
 */
double gammp(double a, double x)
{
    // Written as negated tests so that a NaN fails them too.
    if (!(x >= 0.0) || !(a > 0.0))
        domain_error(" error for the input parameter in gammp function\n");
    double result, lngamma;
    if (x < a + 1.0) {
        gser(&result, a, x, &lngamma);
        return result;
    }
    gcf(&result, a, x, &lngamma);
    return 1.0 - result;
}

/*
 * gser: P(a, x) by its power series into *result, and ln Gamma(a) into
 * *lngamma (written first, whatever happens next). x = 0 gives 0 at once;
 * x < 0 or NaN prints a message and ends the process with status 1. When
 * ITMAX terms do not reach the tolerance it warns and uses the last partial
 * sum.
 */
void gser(double *result, double a, double x, double *lngamma)
{
    *lngamma = log_gamma(a);
    if (!(x > 0.0)) {
        if (x == 0.0) {
            *result = 0.0;
            return;
        }
        domain_error("error input parameter in routing gser\n");
    }
    double ap = a;
    double sum = 1.0 / a;
    double term = sum;
    for (int n = 1; n <= ITMAX; n++) {
        ap = ap + 1.0;
        term = (x / ap) * term;
        sum = sum + term;
        if (std::fabs(term) < std::fabs(sum) * tolerance) {
            *result = std::exp(a * std::log(x) - x - *lngamma) * sum;
            return;
        }
    }
    std::fputs("a too large, ITMAX too small in routing gser\n", stdout);
    *result = std::exp(a * std::log(x) - x - *lngamma) * sum;
}

/*
 * gcf: Q(a, x) = 1 - P(a, x) by its continued fraction, evaluated with the
 * modified Lentz method, into *result, and ln Gamma(a) into *lngamma. The
 * arguments are not checked (gammp only calls it with x >= a + 1). When
 * ITMAX steps do not reach the tolerance it warns and uses the last
 * convergent.
 */
void gcf(double *result, double a, double x, double *lngamma)
{
    *lngamma = log_gamma(a);
    double b = x + 1.0 - a;
    double r = 1.0 / tiny;
    double d = 1.0 / b;
    double h = d;
    int i;
    for (i = 1; i <= ITMAX; i++) {
        double an = -i * (i - a);
        b = b + 2.0;
        d = an * d + b;
        if (std::fabs(d) < tiny)
            d = tiny;
        r = b + an / r;
        if (std::fabs(r) < tiny)
            r = tiny;
        d = 1.0 / d;
        double delta = d * r;
        h = h * delta;
        if (std::fabs(delta - 1.0) < tolerance)
            break;
    }
    if (i > ITMAX)
        std::fputs("a too large, ITMAX too small in gcf\n", stdout);
    *result = std::exp(a * std::log(x) - x - *lngamma) * h;
}

/*
 * chisq_cdf: the chi-square distribution function with k degrees of freedom
 * at x, P(k/2, x/2). A non-positive k or a negative x is fatal through gammp.
 */
double chisq_cdf(int k, double x)
{
    return gammp(k / 2.0, x / 2.0);
}

/*
 * normal_cdf: the standard normal distribution function at x, from
 * P(1/2, x^2/2) = erf(|x| / sqrt 2) folded about one half by the sign of x.
 */
double normal_cdf(double x)
{
    double p = gammp(0.5, x * x / 2.0);
    if (x >= 0.0)
        return p * 0.5 + 0.5;
    return 0.5 - p * 0.5;
}

/*
 * normal_pdf: the normal density at x for the given mean and variance (the
 * variance, not the standard deviation). The variance is not checked.
 */
double normal_pdf(double x, double mean, double variance)
{
    // pi to ten decimals, as this system has always used.
    double f = 1.0 / std::sqrt(2.0 * 3.1415926535 * variance);
    double e = std::exp(-(x - mean) * (x - mean) / 2.0 / variance);
    return e * f;
}
