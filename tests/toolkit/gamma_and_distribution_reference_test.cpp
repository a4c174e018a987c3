// Log-gamma, the incomplete gamma function and the distribution functions
// against the reference values of an independent transcription, to the bit,
// with the warnings they print. Arguments the file gives only in a case's
// name ("gser(2.5, 3.4999)") are read from the name.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/toolkit_vectors.h"
#include "toolkit/distributions.h"

namespace {

using nlohmann::json;

// Replays recorded cases of the special functions and compares each returned double with its
// recorded reference bit for bit, with no tolerance. A test walks the array that cases_of picks by
// routine name, decodes hexadecimal inputs or parses them from the case name, calls the routine
// and passes the result to expect_bits. For the incomplete gamma routines, standard output is
// captured around the call and compared as text too. SCOPED_TRACE puts the case name into failure
// messages, since many cases share one assertion.
const json &cases_of(const char *routine) { return toolkit_vectors().at("special_functions").at(routine); }

// The numbers in parentheses of a case name such as "normal_pdf(3.0, 1.0, 4.0)".
std::vector<double> arguments_in_name(const std::string &name)
{
    std::vector<double> args;
    // Parsing starts just behind the first parenthesis, so digits in the routine's name are not
    // taken for arguments.
    const char *p = name.c_str() + name.find('(') + 1;
    for (;;) {
        char *end = nullptr;
        double x = std::strtod(p, &end);
        // strtod leaves end at p when no number starts there. In "gser(2.5, 3.4999)" that happens
        // at the closing parenthesis, after 2.5 and 3.4999 were stored.
        if (end == p) break;
        args.push_back(x);
        p = end;
        while (*p == ',' || *p == ' ') p++;
    }
    return args;
}

void expect_bits(double got, const json &reference, const std::string &what)
{
    double want = hex_double(reference);
    EXPECT_TRUE(same_bits(got, want)) << what << ": " << exact_text(got) << ", reference " << exact_text(want);
}

} // namespace

TEST(SpecialFunctionsReference, LogGamma)
{
    for (const json &c : cases_of("log_gamma")) {
        SCOPED_TRACE(c.at("name").get<std::string>());
        expect_bits(log_gamma(hex_double(c.at("x"))), c.at("literal"), "value");
    }
}

TEST(SpecialFunctionsReference, GammpOnBothBranchesWithItsWarnings)
{
    for (const json &c : cases_of("gammp")) {
        SCOPED_TRACE(c.at("name").get<std::string>());
        // The capture must start before the call and be fetched right after it, so that the text
        // holds this case's output alone.
        testing::internal::CaptureStdout();
        double p = gammp(hex_double(c.at("a")), hex_double(c.at("x")));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.at("stdout").get<std::string>()) << "printed";
        expect_bits(p, c.at("literal"), "value");
    }
}

TEST(SpecialFunctionsReference, GserAndGcfDeliverTheirResultAndLogGamma)
{
    for (const json &c : cases_of("gser_gcf_direct")) {
        const std::string name = c.at("name").get<std::string>();
        SCOPED_TRACE(name);
        std::vector<double> args = arguments_in_name(name);
        // A fatal assertion leaves the test here, before args[0] and args[1] could be read from a
        // shorter list.
        ASSERT_EQ(args.size(), 2u);
        // Both outputs start at -1.0, so a routine that left one unwritten would not pass on the
        // value of the previous case.
        double result = -1.0, lngamma = -1.0;
        testing::internal::CaptureStdout();
        // rfind with position 0 can match only at the start, which makes it a prefix test; other
        // names go to gcf.
        if (name.rfind("gser(", 0) == 0)
            gser(&result, args[0], args[1], &lngamma);
        else
            gcf(&result, args[0], args[1], &lngamma);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.at("stdout").get<std::string>()) << "printed";
        expect_bits(result, c.at("result"), "result");
        expect_bits(lngamma, c.at("lngamma"), "ln Gamma(a)");
    }
}

TEST(SpecialFunctionsReference, ChisqCdf)
{
    for (const json &c : cases_of("chisq_cdf")) {
        SCOPED_TRACE(c.at("name").get<std::string>());
        expect_bits(chisq_cdf(c.at("k").get<int>(), hex_double(c.at("x"))), c.at("literal"), "value");
    }
}

TEST(SpecialFunctionsReference, NormalCdf)
{
    for (const json &c : cases_of("normal_cdf")) {
        SCOPED_TRACE(c.at("name").get<std::string>());
        expect_bits(normal_cdf(hex_double(c.at("x"))), c.at("literal"), "value");
    }
}

TEST(SpecialFunctionsReference, NormalPdfTakesTheVariance)
{
    for (const json &c : cases_of("normal_pdf")) {
        const std::string name = c.at("name").get<std::string>();
        SCOPED_TRACE(name);
        std::vector<double> args = arguments_in_name(name);
        // The three values are passed on in the order of the name, the last being the variance.
        ASSERT_EQ(args.size(), 3u);
        expect_bits(normal_pdf(args[0], args[1], args[2]), c.at("literal"), "value");
    }
}
