// Tests of log-gamma, the incomplete gamma function and the distribution
// functions, against closed forms: P(1, x) = 1 - e^-x, P(2, x) =
// 1 - e^-x (1 + x), P(1/2, x) = erf(sqrt x), Gamma(1/2) = sqrt(pi) and
// Gamma(n) = (n - 1)!. The series and the fraction stop at a relative change
// of 3e-7, so values in [0, 1] are held to 1e-7.
#include "toolkit/distributions.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <string>

namespace {

const double pi = 3.14159265358979323846;
// Ordering comparisons with a NaN are false, so a check such as x < 0 lets it through; the range
// tests below therefore include it as a case of its own.
const double nan_value = std::numeric_limits<double>::quiet_NaN();

// Messages of fatal errors go to standard output; sending it to standard
// error inside the dying child lets the death test match them.
void stdout_to_stderr()
{
    // Text still buffered has to leave through the old standard output. Flushed after dup2, it
    // would land in the stream the death test matches, where the patterns are anchored at the
    // start.
    std::fflush(stdout);
    dup2(2, 1);
}

}  // namespace

// ---- log_gamma ----

TEST(LogGamma, AgreesWithClosedForms)
{
    struct Case { const char *name; double x, truth, tol; };
    // The first tolerance is relative: ln sqrt(pi) is about 0.572, which allows an error of
    // 5.7e-11. The last case rests on Gamma(x + 1) = x Gamma(x), so Gamma(0.1) is Gamma(1.1) /
    // 0.1.
    const Case cases[] = {
        {"Gamma(1/2) = sqrt(pi), ten digits", 0.5, std::log(std::sqrt(pi)), 1e-10 * std::log(std::sqrt(pi))},
        {"Gamma(3/2) = sqrt(pi)/2", 1.5, std::log(std::sqrt(pi) / 2), 1e-10},
        {"Gamma(3) = 2", 3.0, std::log(2.0), 1e-10},
        {"Gamma(6) = 120", 6.0, std::log(120.0), 1e-10},
        {"Gamma(11) = 10!", 11.0, std::log(3628800.0), 1e-10},
        {"Gamma(0.1) = 10 Gamma(1.1), via the recurrence on 1.1", 0.1, std::log(10.0) + std::lgamma(1.1), 1e-10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(log_gamma(c.x), c.truth, c.tol);
    }
}

TEST(LogGamma, OneAndTwoAreCloseToButNotExactlyZero)
{
    // Both checks matter: the value must lie within 1e-12 of zero and yet differ from it, so
    // special-casing these arguments to return 0 would fail here.
    for (double x : {1.0, 2.0}) {
        SCOPED_TRACE("x = " + std::to_string(x));
        EXPECT_NEAR(log_gamma(x), 0.0, 1e-12) << "ln 0! = ln 1! = 0";
        EXPECT_NE(log_gamma(x), 0.0) << "the approximation leaves a trace";
    }
}

// ---- gammp, gser, gcf ----

TEST(Gammp, AgreesWithClosedFormsOnBothBranches)
{
    struct Case { const char *name; double a, x, truth; };
    // The series serves x < a + 1 and the fraction the rest. P(2,2.9) is just under its switch at
    // 3, with truth 1 - 3.9 e^-2.9 = 0.7854, while P(1,2) sits exactly on its own switch and takes
    // the fraction.
    const Case cases[] = {
        {"P(1,0.5) series", 1.0, 0.5, 1 - std::exp(-0.5)},
        {"P(1,1) series", 1.0, 1.0, 1 - std::exp(-1.0)},
        {"P(1,2) fraction", 1.0, 2.0, 1 - std::exp(-2.0)},
        {"P(1,7) fraction", 1.0, 7.0, 1 - std::exp(-7.0)},
        {"P(2,1) series", 2.0, 1.0, 1 - std::exp(-1.0) * 2.0},
        {"P(2,2.9) series", 2.0, 2.9, 1 - std::exp(-2.9) * 3.9},
        {"P(2,4) fraction", 2.0, 4.0, 1 - std::exp(-4.0) * 5.0},
        {"P(1/2,0.1) series", 0.5, 0.1, std::erf(std::sqrt(0.1))},
        {"P(1/2,1.4) series", 0.5, 1.4, std::erf(std::sqrt(1.4))},
        {"P(1/2,3) fraction", 0.5, 3.0, std::erf(std::sqrt(3.0))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Running out of iterations prints a warning but still returns a number, so an empty
        // capture is what shows that the call converged.
        testing::internal::CaptureStdout();
        double p = gammp(c.a, c.x);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "a converged call prints nothing";
        EXPECT_NEAR(p, c.truth, 1e-7);
    }
}

TEST(Gammp, ZeroArgumentGivesExactlyZero)
{
    // Equality is exact because nothing is summed up to x = 0, whatever a is.
    for (double a : {0.25, 1.0, 3.0, 100.0}) {
        SCOPED_TRACE("a = " + std::to_string(a));
        EXPECT_EQ(gammp(a, 0.0), 0.0);
    }
}

TEST(Gammp, BranchBoundaryIsAPlusOne)
{
    for (double a : {0.5, 2.0, 10.0, 100.0}) {
        SCOPED_TRACE("a = " + std::to_string(a));
        double lg_series, lg_fraction, p, q;
        double at = a + 1.0;
        // The largest double below a + 1; for a = 2 it is 3 - 4.4e-16, so the two calls straddle
        // the switch with practically the same x.
        double below = std::nextafter(at, 0.0);
        // gcf delivers the upper tail Q = 1 - P and gser delivers P itself, hence the 1 - q in the
        // comparisons.
        gcf(&q, a, at, &lg_fraction);
        gser(&p, a, below, &lg_series);
        EXPECT_EQ(gammp(a, at), 1.0 - q) << "x = a + 1 takes the continued fraction";
        EXPECT_EQ(gammp(a, below), p) << "x just below a + 1 takes the series";
        // Looser than the 1e-7 used against closed forms, because both sides carry a truncation
        // error here.
        EXPECT_NEAR(p, 1.0 - q, 1e-6) << "the two branches meet";
        EXPECT_EQ(lg_series, log_gamma(a));
        EXPECT_EQ(lg_fraction, log_gamma(a));
    }
}

TEST(Gser, ZeroArgumentStillDeliversLogGamma)
{
    // The starting values differ from the expected ones, so an output that gser leaves unwritten
    // fails the test.
    double result = -1.0, lngamma = 0.0;
    gser(&result, 4.5, 0.0, &lngamma);
    EXPECT_EQ(result, 0.0);
    EXPECT_EQ(lngamma, log_gamma(4.5));
}

TEST(Gser, IterationLimitWarnsAndStillReturnsANumber)
{
    testing::internal::CaptureStdout();
    // x below a + 1 takes the series, whose terms shrink by the factor x / (a + n). That is
    // 10000/10001 at first, far too slow for the iteration limit.
    double p = gammp(1e4, 1e4);
    // The text is matched character for character, "routing" included.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "a too large, ITMAX too small in routing gser\n");
    EXPECT_TRUE(std::isfinite(p));
    EXPECT_GT(p, 0.0);
    EXPECT_LT(p, 1.0);
}

TEST(Gcf, IterationLimitWarnsAndStillReturnsANumber)
{
    testing::internal::CaptureStdout();
    // x = a + 1 is the smallest argument the fraction gets, and near it the fraction converges
    // slowest; a large a makes that worse.
    double p = gammp(1e6, 1e6 + 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "a too large, ITMAX too small in gcf\n");
    EXPECT_TRUE(std::isfinite(p));
    EXPECT_GT(p, 0.0);
    EXPECT_LT(p, 1.0);
}

TEST(GammpDeathTest, ArgumentsOutOfRangeEndWithStatusOne)
{
    struct Case { const char *name; double a, x; };
    const Case cases[] = {
        {"a = 0", 0.0, 1.0},
        {"a < 0", -1.0, 1.0},
        {"x < 0", 1.0, -0.5},
        {"a not a number", nan_value, 1.0},
        {"x not a number", 1.0, nan_value},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The block runs in a child process, so the exit ends only the child and the redirection
        // leaves the test's own output alone. The anchors ^ and $ require this message and nothing
        // else.
        EXPECT_EXIT(
            {
                stdout_to_stderr();
                gammp(c.a, c.x);
            },
            ::testing::ExitedWithCode(1), "^ error for the input parameter in gammp function\n$");
    }
}

TEST(GammpDeathTest, DistributionFunctionsFailThroughGammp)
{
    // The chi-square distribution with k degrees of freedom is P(k/2, x/2), so k = 0 becomes a = 0
    // and x = -2 becomes a negative x, both refused by gammp. A NaN given to normal_cdf travels
    // down to the same check.
    const char *message = "^ error for the input parameter in gammp function\n$";
    EXPECT_EXIT({ stdout_to_stderr(); chisq_cdf(0, 1.0); }, ::testing::ExitedWithCode(1), message)
        << "no degrees of freedom";
    EXPECT_EXIT({ stdout_to_stderr(); chisq_cdf(3, -2.0); }, ::testing::ExitedWithCode(1), message)
        << "negative argument";
    EXPECT_EXIT({ stdout_to_stderr(); normal_cdf(nan_value); }, ::testing::ExitedWithCode(1), message)
        << "argument not a number";
}

TEST(GserDeathTest, NegativeOrNanArgumentEndsWithStatusOne)
{
    // gammp refuses these arguments with its own message, so the check inside gser can only be
    // reached by calling it directly.
    for (double x : {-0.5, nan_value}) {
        SCOPED_TRACE("x = " + std::to_string(x));
        EXPECT_EXIT(
            {
                stdout_to_stderr();
                double result = 0.0;
                double lngamma = 0.0;
                gser(&result, 2.0, x, &lngamma);
            },
            ::testing::ExitedWithCode(1), "^error input parameter in routing gser\n$");
    }
}

// ---- chisq_cdf and normal_cdf ----

TEST(ChisqCdf, TwoDegreesOfFreedomIsOneMinusExpMinusHalfX)
{
    // With k = 2 this is P(1, x/2), which switches branch at x = 4: the first three values use the
    // series and the last two the fraction.
    for (double x : {0.3, 1.0, 2.0, 5.0, 12.0}) {
        SCOPED_TRACE("x = " + std::to_string(x));
        EXPECT_NEAR(chisq_cdf(2, x), 1 - std::exp(-x / 2), 1e-7);
    }
}

TEST(ChisqCdf, OneDegreeOfFreedomIsErfOfRootHalfX)
{
    // With k = 1 this is P(1/2, x/2), which switches branch at x = 3, so each branch gets two of
    // the values.
    for (double x : {0.2, 1.0, 3.84, 9.0}) {
        SCOPED_TRACE("x = " + std::to_string(x));
        EXPECT_NEAR(chisq_cdf(1, x), std::erf(std::sqrt(x / 2)), 1e-7);
    }
}

TEST(ChisqCdf, ZeroArgumentGivesZero)
{
    for (int k : {1, 2, 5, 30}) {
        SCOPED_TRACE("k = " + std::to_string(k));
        EXPECT_EQ(chisq_cdf(k, 0.0), 0.0);
    }
}

TEST(NormalCdf, ZeroIsExactlyOneHalf)
{
    // Exact equality holds only while the part added to or taken from one half is exactly 0 at x =
    // 0, as gammp delivers it.
    EXPECT_EQ(normal_cdf(0.0), 0.5);
}

TEST(NormalCdf, AgreesWithTheErrorFunction)
{
    EXPECT_NEAR(normal_cdf(1.0), 0.841344746, 1e-7) << "tabulated Phi(1)";
    for (double x : {-3.0, -1.0, -0.3, 0.3, 1.0, 1.96, 4.0}) {
        SCOPED_TRACE("x = " + std::to_string(x));
        // erfc keeps the lower tail accurate: at x = -3 the truth is about 0.00135, which 1 + erf
        // would reach only by cancellation.
        EXPECT_NEAR(normal_cdf(x), 0.5 * std::erfc(-x / std::sqrt(2.0)), 1e-7);
    }
}

TEST(NormalCdf, MirrorImagesSumToOne)
{
    for (double x : {0.3, 1.0, 2.5}) {
        SCOPED_TRACE("x = " + std::to_string(x));
        // The bound is about 8.9e-16, far below the 1e-7 accuracy of either value, so the error at
        // x has to cancel the error at -x.
        EXPECT_NEAR(normal_cdf(x) + normal_cdf(-x), 1.0, 4 * std::numeric_limits<double>::epsilon());
    }
}

// ---- normal_pdf ----

TEST(NormalPdf, ClosedFormsWithPiToTenDecimals)
{
    EXPECT_DOUBLE_EQ(normal_pdf(0.0, 0.0, 1.0), 1.0 / std::sqrt(2 * 3.1415926535));
    // (3 - 1)^2 / (2 * 4) = 0.5 gives the exponent; were 4 a standard deviation, it would be 4 /
    // 32 = 0.125.
    EXPECT_DOUBLE_EQ(normal_pdf(3.0, 1.0, 4.0), std::exp(-0.5) / std::sqrt(2 * 3.1415926535 * 4))
        << "the third argument is the variance";
    // pi cut at ten decimals differs from pi by about 9e-11: visible at the
    // relative level of 1.4e-11.
    double with_true_pi = 1.0 / std::sqrt(2 * pi);
    // pi stands under a root, so its relative error of 2.9e-11 is halved in the density. Switching
    // normal_pdf to the full constant would fail this check.
    EXPECT_GT(std::fabs(normal_pdf(0.0, 0.0, 1.0) - with_true_pi) / with_true_pi, 1e-12);
}
