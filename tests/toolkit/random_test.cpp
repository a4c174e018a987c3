// Tests of the uniform generator and the deviates drawn from it: edge
// cases, draw counts and distributions. Exact values, draw for draw, are
// checked against the independent reference in random_reference_test.cpp;
// draws are counted here by stepping uniform_random from the starting state
// to the state a routine left behind. Distributions are checked
// statistically, with bounds of five standard errors.
#include "toolkit/random.h"
#include "tests/toolkit/generator_fixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace {

void seed(int a, int b, int c) { set_generator({a, b, c}); }

// Messages of fatal errors go to standard output; sending it to standard
// error inside the dying child lets the death test match them.
void stdout_to_stderr()
{
    // Text still buffered for the old standard output is flushed first; otherwise it would come
    // out on standard error and break the patterns anchored with ^. The redirection is not undone,
    // so call this only inside a death test's child process.
    std::fflush(stdout);
    dup2(2, 1);
}

// Needs at least one value, since an empty vector gives 0.0 / 0, which is not a number.
double mean_of(const std::vector<double> &v)
{
    double s = 0.0;
    for (double x : v) s += x;
    return s / v.size();
}

// Sample variance with divisor size - 1, so it needs two values or more. For {1, 2, 3} the mean is
// 2, the squared deviations add up to 2, and the result is 2 / 2 = 1.
double variance_of(const std::vector<double> &v)
{
    double m = mean_of(v), s = 0.0;
    for (double x : v) s += (x - m) * (x - m);
    return s / (v.size() - 1);
}

}  // namespace

// ---- uniform_random ----

TEST(UniformRandom, FirstDrawAfterSeedingOneThreeSeven)
{
    seed(1, 3, 7);
    double u = uniform_random();
    // The products 171, 516 and 1190 all stay below their moduli, so this first step shows the
    // multipliers without any reduction.
    EXPECT_EQ(seed1, 171) << "first word after one step";
    EXPECT_EQ(seed2, 3 * 172) << "second word after one step";
    EXPECT_EQ(seed3, 7 * 170) << "third word after one step";
    // The terms are about 0.00565, 0.01702 and 0.03924, together 0.0619. That is below 1, so there
    // is no whole part to remove and the sum can be compared exactly.
    EXPECT_EQ(u, 171 / 30269.0 + 516 / 30309.0 + 1190 / 30323.0) << "sum of the normalised words";
    EXPECT_GT(u, 0.06);
    EXPECT_LT(u, 0.07);
}

TEST(UniformRandom, SecondModulusIs30309)
{
    // For this word the two neighbouring moduli 30309 and 30307 leave
    // different remainders, so one step tells them apart.
    seed(1, 30000, 1);
    uniform_random();
    // 172 * 30000 = 5160000, which leaves 7470 on division by 30309 but 7810 on division by 30307.
    EXPECT_EQ(seed2, static_cast<int>(172LL * 30000 % 30309));
    EXPECT_NE(seed2, static_cast<int>(172LL * 30000 % 30307));
}

TEST(UniformRandom, NeverExactlyZeroOrOneOverALongRun)
{
    seed(1, 3, 7);
    double lo = 1.0, hi = 0.0;
    for (int n = 0; n < 2000000; n++) {
        double u = uniform_random();
        // ASSERT stops at the first bad draw; with EXPECT a broken generator could report up to
        // two million failures.
        ASSERT_GT(u, 0.0) << "draw " << n;
        ASSERT_LT(u, 1.0) << "draw " << n;
        lo = std::fmin(lo, u);
        hi = std::fmax(hi, u);
    }
    // Guards against a run that passes only because it stays in the middle of the interval. Of two
    // million uniform draws about twenty should fall below 1e-5, and as many above 1 - 1e-5.
    EXPECT_LT(lo, 1e-5) << "the run reaches close to 0";
    EXPECT_GT(hi, 1 - 1e-5) << "the run reaches close to 1";
}

// ---- normal_random and chisq_random ----

TEST(NormalRandom, TwoDrawsPerAttemptAndSomeAttemptsRejected)
{
    seed(1, 3, 7);
    int rejected_attempts = 0;
    for (int n = 0; n < 500; n++) {
        // The start is taken anew for each call, so the count covers that call alone and not the
        // whole run.
        generator_state start = generator_now();
        normal_random(3.0, 2.0);
        long long draws = draws_since(start);
        ASSERT_EQ(draws % 2, 0) << "two draws per attempt, call " << n;
        ASSERT_GE(draws, 2);
        // Every attempt but the last was rejected: a call that used 6 draws made 3 attempts, 2 of
        // them rejected.
        rejected_attempts += static_cast<int>(draws / 2 - 1);
    }
    EXPECT_GT(rejected_attempts, 0) << "the run went through the rejection path";
}

TEST(NormalRandom, ZeroSdReturnsTheMean)
{
    seed(1, 3, 7);
    // With a spread of zero the random part vanishes, so the mean is expected back exactly, not
    // within a tolerance.
    EXPECT_EQ(normal_random(-4.25, 0.0), -4.25);
}

TEST(NormalRandom, MeanAndVarianceOfManyDeviates)
{
    seed(11, 22, 33);
    // The seeds are fixed, so the outcome is the same on every run and the bounds cannot fail now
    // and then by chance. With N = 5000 they are about 0.21 for the mean and 0.90 for the
    // variance.
    const int N = 5000;
    std::vector<double> v;
    for (int n = 0; n < N; n++) v.push_back(normal_random(10.0, 3.0));
    // se(mean) = sd/sqrt(N); se(variance) = sd^2 sqrt(2/(N-1)).
    EXPECT_NEAR(mean_of(v), 10.0, 5 * 3.0 / std::sqrt(N));
    EXPECT_NEAR(variance_of(v), 9.0, 5 * 9.0 * std::sqrt(2.0 / (N - 1)));
}

TEST(ChisqRandom, DrawsAsManyAsDfNormalDeviates)
{
    for (int df : {1, 3, 7}) {
        SCOPED_TRACE("df = " + std::to_string(df));
        seed(5, 6, 7);
        // The draws per normal deviate vary with the rejections, so the expected count is measured
        // rather than computed: df deviates are drawn, then the same seeds are set again and
        // chisq_random has to use just as many draws.
        for (int i = 0; i < df; i++) normal_random(0.0, 1.0);
        long long normal_draws = draws_since({5, 6, 7});
        seed(5, 6, 7);
        EXPECT_GE(chisq_random(df), 0.0);
        EXPECT_EQ(draws_since({5, 6, 7}), normal_draws) << "the draws of df normal deviates";
    }
}

TEST(ChisqRandom, MeanAndVarianceOfManyDeviates)
{
    seed(101, 202, 303);
    const int N = 4000, df = 4;
    std::vector<double> v;
    for (int n = 0; n < N; n++) v.push_back(chisq_random(df));
    // Mean df, variance 2 df, fourth central moment 12 df (df + 4).
    double var = 2.0 * df, mu4 = 12.0 * df * (df + 4);
    EXPECT_NEAR(mean_of(v), df, 5 * std::sqrt(var / N));
    // The variance of a sample variance is about (mu4 - var^2) / N. For df = 4, var is 8 and mu4
    // is 384, so the bound is 5 * sqrt(320 / 4000), about 1.41.
    EXPECT_NEAR(variance_of(v), var, 5 * std::sqrt((mu4 - var * var) / N));
}

TEST(ChisqRandomDeathTest, NonPositiveFreedomEndsWithStatusOne)
{
    for (int df : {0, -3}) {
        SCOPED_TRACE("df = " + std::to_string(df));
        // The routine ends the process, so it runs in a child. The pattern is anchored at both
        // ends, so the message must be the only thing printed there.
        EXPECT_EXIT(
            {
                stdout_to_stderr();
                seed(1, 3, 7);
                chisq_random(df);
            },
            ::testing::ExitedWithCode(1), "^The freedom of chi-square must be positive integer!\n$");
    }
}

// ---- gamma_random ----

TEST(GammaRandom, ShapeBelowOneWarnsDrawsNothingAndReturnsZero)
{
    for (int shape : {0, -2}) {
        SCOPED_TRACE("shape = " + std::to_string(shape));
        seed(1, 3, 7);
        testing::internal::CaptureStdout();
        double x = gamma_random(shape, 2.0);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, "shape parameter must be greater than 1\n");
        EXPECT_EQ(x, 0.0);
        // EXPECT_EQ treats both zeros as equal, so the sign needs a check of its own.
        EXPECT_TRUE(std::signbit(x)) << "-ln(1) / rate is a negative zero";
        EXPECT_EQ(draws_since(main_seeds), 0) << "no draw";
    }
}

TEST(GammaRandom, ShapeOneIsValidAndTakesOneDraw)
{
    seed(1, 3, 7);
    testing::internal::CaptureStdout();
    double x = gamma_random(1, 2.5);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "shape 1 is valid";
    // A zero here would mean that shape 1 had taken the same path as the invalid shapes.
    EXPECT_GT(x, 0.0);
    EXPECT_EQ(draws_since(main_seeds), 1);
}

TEST(GammaRandom, ShapeFiveTakesFiveDraws)
{
    seed(9, 8, 7);
    EXPECT_GT(gamma_random(5, 0.5), 0.0);
    // One draw per unit of shape, with no rejection; from shape 6 on the count varies, as the next
    // test shows.
    EXPECT_EQ(draws_since({9, 8, 7}), 5);
}

// Shape 6 and above: two draws per attempt, a third for an attempt that
// reaches the envelope test, and the accepted attempt always makes three.
TEST(GammaRandom, ShapeSixAndAboveDrawByAttempts)
{
    for (int shape : {6, 9, 40}) {
        SCOPED_TRACE("shape = " + std::to_string(shape));
        seed(1, 3, 7);
        bool retried = false;
        for (int n = 0; n < 3000; n++) {
            generator_state start = generator_now();
            ASSERT_GT(gamma_random(shape, 4.0), 0.0) << "call " << n;
            long long draws = draws_since(start);
            ASSERT_GE(draws, 3) << "call " << n;
            // Three draws mean that the first attempt was accepted. Five mean one attempt dropped
            // after two draws and then an accepted one; six mean one rejected at the envelope test
            // first.
            retried = retried || draws > 3;
        }
        EXPECT_TRUE(retried) << "some candidates were rejected";
    }
}

TEST(GammaRandom, MeanAndVarianceForSmallAndLargeShape)
{
    struct Case { const char *name; int shape; double rate; };
    // The shapes lie on either side of the switch at 6, so both methods are held to the same
    // formulas.
    const Case cases[] = {{"product method", 3, 2.0}, {"rejection method", 12, 0.5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        seed(17, 19, 23);
        const int N = 4000;
        std::vector<double> v;
        for (int n = 0; n < N; n++) v.push_back(gamma_random(c.shape, c.rate));
        // Gamma(k, rate): mean k/r, variance k/r^2, fourth central moment 3k(k+2)/r^4.
        double mean = c.shape / c.rate, var = c.shape / (c.rate * c.rate);
        // For shape 3 and rate 2 the mean is 1.5, the variance 0.75 and mu4 45 / 16 = 2.8125,
        // which gives bounds of about 0.068 for the mean and 0.119 for the variance.
        double mu4 = 3.0 * c.shape * (c.shape + 2) / std::pow(c.rate, 4);
        EXPECT_NEAR(mean_of(v), mean, 5 * std::sqrt(var / N));
        EXPECT_NEAR(variance_of(v), var, 5 * std::sqrt((mu4 - var * var) / N));
    }
}

// ---- poisson_random ----

TEST(PoissonRandom, CapAndMeanEdgeCases)
{
    struct Case { const char *name; double mean; int cap; int result; long long draws; };
    // A negative cap returns -1 whatever its size, so cap -7 does not give -7. For mean 0 the
    // limit exp(0) is 1, and the first draw is already below it. For mean 1000 the limit
    // underflows to 0 in a double, so only the cap can end the loop, after 5 + 1 draws.
    const Case cases[] = {
        {"cap 0 gives 0 after one draw", 3.0, 0, 0, 1},
        {"cap 0 with a large mean", 50.0, 0, 0, 1},
        {"cap -1 draws nothing", 3.0, -1, -1, 0},
        {"negative cap draws nothing", 3.0, -7, -1, 0},
        {"mean 0 gives 0 after one draw", 0.0, 5, 0, 1},
        {"mean 1000 runs into cap 5 after six draws", 1000.0, 5, 5, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        seed(1, 3, 7);
        EXPECT_EQ(poisson_random(c.mean, c.cap), c.result);
        EXPECT_EQ(draws_since(main_seeds), c.draws);
    }
}

// k + 1 factors bring the product to exp(-mean) or below, or the cap stops
// the loop after cap + 1: either way a result k took k + 1 draws.
TEST(PoissonRandom, AResultOfKTakesKPlusOneDraws)
{
    seed(1, 3, 7);
    // Close enough to the mean of 4 that many of the 2000 calls reach it, while most still end
    // below it.
    const int cap = 6;
    bool capped = false;
    for (int n = 0; n < 2000; n++) {
        generator_state start = generator_now();
        int k = poisson_random(4.0, cap);
        ASSERT_GE(k, 0) << "call " << n;
        ASSERT_LE(k, cap) << "call " << n;
        ASSERT_EQ(draws_since(start), k + 1) << "call " << n;
        capped = capped || k == cap;
    }
    EXPECT_TRUE(capped) << "some calls ran into the cap";
}

TEST(PoissonRandom, MeanAndVarianceOfManyDeviates)
{
    seed(31, 41, 59);
    const int N = 5000;
    const double lambda = 4.0;
    std::vector<double> v;
    // The cap of 1000 is so far above the mean of 4 that it does not cut off the tail and shift
    // the moments.
    for (int n = 0; n < N; n++) v.push_back(poisson_random(lambda, 1000));
    // Poisson: variance lambda, fourth central moment lambda (1 + 3 lambda).
    double mu4 = lambda * (1 + 3 * lambda);
    EXPECT_NEAR(mean_of(v), lambda, 5 * std::sqrt(lambda / N));
    EXPECT_NEAR(variance_of(v), lambda, 5 * std::sqrt((mu4 - lambda * lambda) / N));
}

// ---- dirichlet_random ----

TEST(DirichletRandom, ComponentMeansMatchTheParameters)
{
    const int k = 3, N = 3000;
    ivec alpha = intvector(1, k);
    dvec out = dvector(1, k);
    alpha[1] = 1; alpha[2] = 2; alpha[3] = 3;
    const double a0 = 6.0;
    // Indexed 1..k like the toolkit arrays, so the first vector stays empty.
    std::vector<double> comp[4];
    seed(7, 77, 777);
    for (int n = 0; n < N; n++) {
        dirichlet_random(out, alpha, k);
        for (int i = 1; i <= k; i++) {
            ASSERT_GT(out[i], 0.0);
            comp[i].push_back(out[i]);
        }
    }
    for (int i = 1; i <= k; i++) {
        // Component i: mean a_i/a0, variance a_i (a0 - a_i) / (a0^2 (a0 + 1)).
        double mean = alpha[i] / a0;
        // For the first component this is 1 * 5 / (36 * 7), about 0.0198, so its mean over 3000
        // vectors must lie within about 0.013 of 1/6.
        double var = alpha[i] * (a0 - alpha[i]) / (a0 * a0 * (a0 + 1));
        EXPECT_NEAR(mean_of(comp[i]), mean, 5 * std::sqrt(var / N)) << "component " << i;
    }
    intvector_free(alpha, 1, k);
    dvector_free(out, 1, k);
}

TEST(DirichletRandomDeathTest, ParameterBelowOneEndsThroughChiSquare)
{
    // The expected message is that of chisq_random, which shows that the parameters reach it
    // unchecked by dirichlet_random. The arrays are not freed because the child process ends
    // inside the call.
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            ivec alpha = intvector(1, 2);
            dvec out = dvector(1, 2);
            alpha[1] = 1;
            alpha[2] = 0;
            seed(1, 3, 7);
            dirichlet_random(out, alpha, 2);
        },
        ::testing::ExitedWithCode(1), "^The freedom of chi-square must be positive integer!\n$");
}

// ---- multinomial_counts ----

TEST(MultinomialCounts, ZeroTrialsClearsCountsWithoutDrawing)
{
    const int k = 3;
    dvec prob = dvector(1, k);
    ivec count = intvector(1, k);
    // The counts start at 99 so that a routine which returned early on zero trials, without
    // clearing them, would be caught.
    for (int j = 1; j <= k; j++) { prob[j] = 1.0 / 3; count[j] = 99; }
    seed(1, 3, 7);
    multinomial_counts(0, prob, count, k);
    for (int j = 1; j <= k; j++) EXPECT_EQ(count[j], 0) << "category " << j;
    EXPECT_EQ(draws_since(main_seeds), 0);
    dvector_free(prob, 1, k);
    intvector_free(count, 1, k);
}

TEST(MultinomialCounts, DrawsBeyondTheTotalProbabilityGoUncounted)
{
    struct Case { const char *name; std::vector<double> p; };
    const Case cases[] = {
        {"probabilities summing to 0.5 leave draws above 0.5 uncounted", {0.2, 0.3}},
        {"a zero-probability category is never counted", {0.25, 0.0, 0.75}},
        {"normalised probabilities count every draw", {0.1, 0.2, 0.3, 0.4}},
    };
    const int trials = 5000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int k = static_cast<int>(c.p.size());
        dvec prob = dvector(1, k);
        ivec count = intvector(1, k);
        double total_p = 0.0;
        // The assignment is evaluated first, so this stores the probability and then adds it to
        // the total.
        for (int j = 1; j <= k; j++) total_p += prob[j] = c.p[j - 1];
        seed(1, 3, 7);
        multinomial_counts(trials, prob, count, k);
        int total = 0;
        for (int j = 1; j <= k; j++) {
            total += count[j];
            // Each category's share: 5 standard errors of a binomial.
            EXPECT_NEAR(count[j], trials * c.p[j - 1], 5 * std::sqrt(trials * c.p[j - 1] * (1 - c.p[j - 1]))) << "category " << j;
            if (c.p[j - 1] == 0.0) {
                EXPECT_EQ(count[j], 0) << "category " << j;
            }
        }
        // The totals of the second and third cases come to exactly 1.0 in double arithmetic, so
        // they take this branch. A new row whose rounded sum fell just short of 1 would take the
        // other one.
        if (total_p >= 1.0) {
            EXPECT_EQ(total, trials) << "every draw counted";
        } else {
            // With a total of 0.5 about 2500 of the 5000 draws match no category, give or take
            // about 177. They are missing from the counts but still use up a draw each.
            EXPECT_NEAR(trials - total, trials * (1 - total_p), 5 * std::sqrt(trials * total_p * (1 - total_p))) << "uncounted";
        }
        EXPECT_EQ(draws_since(main_seeds), trials) << "one draw per trial";
        dvector_free(prob, 1, k);
        intvector_free(count, 1, k);
    }
}

// ---- random_permutation ----

TEST(RandomPermutation, OneElementTakesOneDraw)
{
    ivec perm = intvector(1, 1);
    // Set to a value outside 1..n, so that the check below proves the routine wrote the element.
    perm[1] = 0;
    seed(1, 3, 7);
    random_permutation(1, perm);
    EXPECT_EQ(perm[1], 1);
    // The draw is spent even though one element leaves nothing to choose; skipping it would shift
    // every later value of a run.
    EXPECT_EQ(draws_since(main_seeds), 1);
    intvector_free(perm, 1, 1);
}

TEST(RandomPermutation, EveryValueOnceWithOneDrawPerElement)
{
    for (int n : {2, 5, 10, 57}) {
        SCOPED_TRACE("n = " + std::to_string(n));
        ivec perm = intvector(1, n);
        seed(1, 3, 7);
        // The generator is seeded once per n and runs on through the repetitions, so each starts
        // from a new state. The array still holds the previous permutation, which must not affect
        // the result.
        for (int rep = 0; rep < 200; rep++) {
            generator_state start = generator_now();
            random_permutation(n, perm);
            ASSERT_EQ(draws_since(start), n) << "rep " << rep;
            std::vector<int> seen(n + 1, 0);
            for (int i = 1; i <= n; i++) {
                // The range is asserted before the value is used as a subscript of seen, which has
                // n + 1 places with place 0 unused.
                ASSERT_GE(perm[i], 1);
                ASSERT_LE(perm[i], n);
                seen[perm[i]]++;
            }
            for (int v = 1; v <= n; v++) ASSERT_EQ(seen[v], 1) << "value " << v << " once, rep " << rep;
        }
        intvector_free(perm, 1, n);
    }
}

TEST(RandomPermutation, AllOrdersOfThreeAreEquallyLikely)
{
    const int N = 6000;
    ivec perm = intvector(1, 3);
    std::map<int, int> freq;
    seed(3, 5, 8);
    for (int n = 0; n < N; n++) {
        random_permutation(3, perm);
        // The three values become the digits of one number, so the order 2, 3, 1 is counted under
        // 231 and no two orders share a key.
        freq[perm[1] * 100 + perm[2] * 10 + perm[3]]++;
    }
    // The loop below visits only the orders that occurred, so a missing one would go unnoticed
    // without this check.
    EXPECT_EQ(freq.size(), 6u) << "all six orders occur, nothing else";
    const double p = 1.0 / 6;
    // Each order is expected 1000 times in 6000, and the bound is 5 * sqrt(6000 * 1/6 * 5/6),
    // about 144.
    for (const auto &[order, count] : freq)
        EXPECT_NEAR(count, N * p, 5 * std::sqrt(N * p * (1 - p))) << "order " << order;
    intvector_free(perm, 1, 3);
}
