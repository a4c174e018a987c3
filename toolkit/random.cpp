// The combined congruential generator and the deviates drawn from it.
// Each routine makes its draws in a fixed order; callers that replay a run
// depend on that order as much as on the values.
#include "toolkit/random.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

/*
 * uniform_random: advances each of the three state words by its own
 * multiplicative congruential step and returns the fractional part of the
 * sum of the normalised words, a double strictly between 0 and 1 once the
 * state is seeded. A zero state word stays zero.
 */
double uniform_random()
{
    // The products stay far inside int range while each word is below its
    // modulus, which every step preserves.
    seed1 = (171 * seed1) % 30269;
    seed2 = (172 * seed2) % 30309;
    seed3 = (170 * seed3) % 30323;
    double x = seed1 / 30269.0 + seed2 / 30309.0 + seed3 / 30323.0;
    return x - std::trunc(x);
}

/*
 * normal_random: a normal deviate with the given mean and standard deviation
 * by the polar method. Each attempt takes two draws; an attempt whose point
 * lies outside the open unit disc, or at its centre, is retried. Only the
 * first deviate of the pair is used and nothing is kept for the next call.
 */
double normal_random(double mean, double sd)
{
    double a, b, r;
    do {
        a = 2.0 * uniform_random() - 1.0;
        b = 2.0 * uniform_random() - 1.0;
        r = a * a + b * b;
    } while (r >= 1.0 || r == 0.0);
    double f = std::sqrt(-2.0 * std::log(r) / r);
    return mean + sd * a * f;
}

/*
 * chisq_random: a chi-square deviate with df degrees of freedom, the sum of
 * the squares of df standard normal deviates drawn one after another.
 * df < 1 prints a message and ends the process with status 1.
 */
double chisq_random(int df)
{
    if (df < 1) {
        // Standard output on purpose, as the toolkit's other domain errors.
        std::fputs("The freedom of chi-square must be positive integer!\n", stdout);
        std::fflush(stdout);
        std::exit(1);
    }
    double sum = 0.0;
    for (int i = 1; i <= df; i++) {
        double z = normal_random(0.0, 1.0);
        sum += z * z;
    }
    return sum;
}

/*
 * gamma_random: a gamma deviate of integer shape, divided by rate. Small
 * shapes (below 6) take the product of `shape` draws; larger shapes use
 * rejection against a Cauchy-shaped envelope, 2 or 3 draws per attempt.
 * A shape below 1 only warns: no draw is made and the result is zero.
 */
double gamma_random(int shape, double rate)
{
    if (shape < 1) // a warning, on standard output on purpose
        std::fputs("shape parameter must be greater than 1\n", stdout);

    double x;
    if (shape < 6) {
        // For few factors the product of uniforms is cheaper than rejection.
        double p = 1.0;
        for (int i = 1; i <= shape; i++)
            p *= uniform_random();
        x = -std::log(p);
    } else {
        for (;;) {
            double t1 = uniform_random();
            double t2 = 2.0 * uniform_random() - 1.0;
            if (t1 * t1 + t2 * t2 > 1.0)
                continue;
            // t2 / t1 for a point uniform in the half disc is Cauchy.
            double y = t2 / t1;
            double am = shape - 1;
            double s = std::sqrt(2.0 * am + 1.0);
            x = s * y + am;
            if (x <= 0.0)
                continue;
            double q = (1.0 + y * y) * std::exp(am * std::log(x / am) - s * y);
            if (uniform_random() > q)
                continue;
            break;
        }
    }
    return x / rate;
}

/*
 * poisson_random: a Poisson deviate with the given mean by multiplying
 * draws until the running product falls to exp(-mean) or below; the result
 * is the number of draws less one. At most cap + 1 draws are made, so the
 * result never exceeds cap; a negative cap draws nothing and gives -1.
 */
int poisson_random(double mean, int cap)
{
    double g = std::exp(-mean);
    double t = 1.0;
    int k = -1;
    // Counting on k rather than on cap + 1 keeps a cap of INT_MAX in range.
    while (k < cap) {
        k = k + 1;
        t = t * uniform_random();
        if (t <= g)
            break;
    }
    return k;
}

/*
 * dirichlet_random: writes into out[1..k] a random probability vector
 * following the Dirichlet distribution with parameters alpha[1..k]. Each
 * component is a chi-square deviate with 2 alpha[i] degrees of freedom
 * (twice a gamma deviate; the factor cancels in the normalisation), drawn
 * for i = 1..k in order. An alpha[i] below 1 is fatal through chisq_random.
 */
void dirichlet_random(dvec out, ivec alpha, int k)
{
    dvec x = dvector(1, k);
    double sum = 0.0;
    for (int i = 1; i <= k; i++) {
        x[i] = chisq_random(2 * alpha[i]);
        sum += x[i];
    }
    for (int i = 1; i <= k; i++)
        out[i] = x[i] / sum;
    dvector_free(x, 1, k);
}

/*
 * multinomial_counts: makes `trials` draws and writes into count[1..k] how
 * many fell into each category, category j covering the draws u with
 * prob[1] + ... + prob[j-1] < u <= prob[1] + ... + prob[j]. The
 * probabilities are not normalised: a draw above their total is counted
 * nowhere, so the counts may add up to fewer than trials.
 */
void multinomial_counts(int trials, dvec prob, ivec count, int k)
{
    dvec c = dvector(1, k);
    double running = 0.0;
    for (int j = 1; j <= k; j++) {
        count[j] = 0;
        running = running + prob[j];
        c[j] = running;
    }
    for (int t = 1; t <= trials; t++) {
        double u = uniform_random();
        double lower = 0.0;
        for (int j = 1; j <= k; j++) {
            if (lower < u && u <= c[j]) {
                count[j]++;
                break;
            }
            lower = c[j];
        }
    }
    dvector_free(c, 1, k);
}

/*
 * random_permutation: writes into perm[1..n] the numbers 1..n in random
 * order, every order equally likely, with exactly n draws. Each draw picks
 * one of the m values still in an ordered pool; the pool is closed up
 * behind it so that the survivors keep their order.
 */
void random_permutation(int n, ivec perm)
{
    ivec pool = intvector(1, n);
    for (int i = 1; i <= n; i++)
        pool[i] = i;
    int m = n;
    for (int i = 1; i <= n; i++) {
        int k = static_cast<int>(std::trunc(uniform_random() * m)) + 1;
        perm[i] = pool[k];
        for (int j = k; j <= m - 1; j++)
            pool[j] = pool[j + 1];
        m = m - 1;
    }
    intvector_free(pool, 1, n);
}
