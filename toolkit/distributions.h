// The logarithm of the gamma function, the regularised incomplete gamma
// function, and the chi-square and normal distribution functions built on it.
// None keeps state; argument errors of the incomplete gamma function end the
// process with status 1 after a message on standard output.
#pragma once

// ln Gamma(x) for x > 0 by a six-term Lanczos approximation; unchecked.
double log_gamma(double x);

// P(a, x), the regularised lower incomplete gamma function, for a > 0 and
// x >= 0. Any other argument (or a NaN) is fatal.
double gammp(double a, double x);

// P(a, x) by its power series, into *result, and ln Gamma(a) into *lngamma.
// Meant for x < a + 1; x < 0 is fatal, and a series that has not converged
// after ITMAX terms warns and delivers its last partial sum.
void gser(double *result, double a, double x, double *lngamma);

// Q(a, x) = 1 - P(a, x) by its continued fraction, into *result, and
// ln Gamma(a) into *lngamma. Meant for x >= a + 1; unchecked. A fraction that
// has not converged after ITMAX steps warns and delivers its last convergent.
void gcf(double *result, double a, double x, double *lngamma);

// The chi-square distribution function with k degrees of freedom at x.
double chisq_cdf(int k, double x);

// The standard normal distribution function at x.
double normal_cdf(double x);

// The normal density at x with the given mean and variance (not the
// standard deviation); unchecked.
double normal_pdf(double x, double mean, double variance);
