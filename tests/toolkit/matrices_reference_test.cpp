// The eigen-solver with its Householder reduction, the Cholesky inverse,
// the matrix product and transpose, and the small numeric helpers against
// the reference values of an independent transcription, to the bit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/toolkit_vectors.h"
#include "toolkit/eigen.h"
#include "toolkit/matrix_helpers.h"
#include "toolkit/small_helpers.h"

namespace {

using nlohmann::json;
using rows = std::vector<std::vector<double>>;

// Runs the matrix routines and small helpers on recorded inputs and compares the doubles bit for
// bit and the integers for equality. Reference data arrives in vectors counted from 0, while the
// routines work on arrays counted from 1, so matrix_of and intvector_of copy inputs across and the
// expect functions shift the index back. Several routines overwrite their input, so a test that
// needs the input twice builds it again from the vectors. Arrays are released with the same bounds
// they were allocated with.
dmat matrix_of(const rows &m)
{
    // The column count is taken from the first row, so m needs at least one row and the others
    // must be as long. The caller owns the returned matrix and frees it with bounds 1..r and 1..c.
    const int r = static_cast<int>(m.size()), c = static_cast<int>(m[0].size());
    dmat a = matrix(1, r, 1, c);
    for (int i = 1; i <= r; i++)
        for (int j = 1; j <= c; j++) a[i][j] = m[i - 1][j - 1];
    return a;
}

// Plain decimals, as the product and transpose cases give their inputs.
rows decimal_rows(const json &m) { return m.get<rows>(); }

void expect_same_matrix(dmat got, const rows &want, const std::string &what)
{
    // The extent comes from want, as a dmat is indexed here without a size of its own; got must
    // reach at least as far. Entry want[0][0] is compared with got[1][1].
    for (size_t i = 0; i < want.size(); i++)
        for (size_t j = 0; j < want[i].size(); j++) {
            double g = got[static_cast<int>(i) + 1][static_cast<int>(j) + 1];
            EXPECT_TRUE(same_bits(g, want[i][j]))
                << what << "[" << i + 1 << "][" << j + 1 << "]: " << exact_text(g) << ", reference " << exact_text(want[i][j]);
        }
}

void expect_same_vector(dvec got, const std::vector<double> &want, const std::string &what)
{
    for (size_t i = 0; i < want.size(); i++) {
        double g = got[static_cast<int>(i) + 1];
        EXPECT_TRUE(same_bits(g, want[i])) << what << "[" << i + 1 << "]: " << exact_text(g) << ", reference " << exact_text(want[i]);
    }
}

std::vector<int> int_list(const json &v) { return v.get<std::vector<int>>(); }

ivec intvector_of(const std::vector<int> &v)
{
    // The caller frees the result with bounds 1..n.
    const int n = static_cast<int>(v.size());
    ivec out = intvector(1, n);
    for (int i = 1; i <= n; i++) out[i] = v[i - 1];
    return out;
}

} // namespace

TEST(MatricesReference, TridiagonalizeAndTqli)
{
    for (const json &c : toolkit_vectors().at("matrices").at("tqli")) {
        SCOPED_TRACE(c.at("name").get<std::string>());
        const rows input = hex_matrix(c.at("input"));
        const int n = c.at("n").get<int>();
        // This stands before the first allocation, so leaving the test here leaks nothing. Below
        // it, n may be used as the bound of the copied matrix.
        ASSERT_EQ(static_cast<int>(input.size()), n);

        dmat a = matrix_of(input);
        dvec d = dvector(1, n), e = dvector(1, n);
        // The reduction works in place: a goes in as the input and comes back as Q, with d and e
        // filled beside it.
        tridiagonalize(a, n, d, e);
        const json &tri = c.at("tridiagonalize");
        expect_same_vector(d, hex_doubles(tri.at("d")), "tridiagonalize d");
        expect_same_vector(e, hex_doubles(tri.at("e")), "tridiagonalize e");
        expect_same_matrix(a, hex_matrix(tri.at("Q")), "tridiagonalize Q");
        matrix_free(a, 1, n, 1, n);

        // The eigen-solver must start from the original input, and a now holds Q. The old matrix
        // is freed first because the same variable takes the new one.
        a = matrix_of(input);
        // tqli gets no e and overwrites d, so the comparison of d with the reduction's reference
        // has to come before this call.
        tqli(a, d, n);
        const json &ql = c.at("tqli");
        // Values are compared in the order they are returned, without sorting, so a change of
        // order alone fails the test. Column j of a belongs to d[j].
        expect_same_vector(d, hex_doubles(ql.at("d_in_returned_order")), "tqli d");
        expect_same_matrix(a, hex_matrix(ql.at("eigenvectors_as_columns_of_a")), "tqli eigenvectors");
        dvector_free(e, 1, n);
        dvector_free(d, 1, n);
        matrix_free(a, 1, n, 1, n);
    }
}

TEST(MatricesReference, CholeskyInverseWithDeterminantAndFactor)
{
    for (const json &c : toolkit_vectors().at("matrices").at("cholesky_inverse")) {
        SCOPED_TRACE(c.at("name").get<std::string>());
        const rows input = hex_matrix(c.at("input"));
        const int n = static_cast<int>(input.size());
        // a is both input and output: the call leaves the inverse of the factor in its lower
        // triangle and zeros above, while the inverse of the input goes to inv.
        dmat a = matrix_of(input), inv = matrix(1, n, 1, n);
        double det = cholesky_inverse(a, inv, n);
        double want = hex_double(c.at("det"));
        EXPECT_TRUE(same_bits(det, want)) << "det " << exact_text(det) << ", reference " << exact_text(want);
        expect_same_matrix(inv, hex_matrix(c.at("inv")), "inv");
        expect_same_matrix(a, hex_matrix(c.at("a_after_Linv_lower_zeros_above")), "a afterwards");
        matrix_free(inv, 1, n, 1, n);
        matrix_free(a, 1, n, 1, n);
    }
}

TEST(MatricesReference, MultiplyAndTranspose)
{
    for (const json &c : toolkit_vectors().at("matrices").at("matrix_multiply")) {
        SCOPED_TRACE(c.at("name").get<std::string>());
        const rows ra = decimal_rows(c.at("a")), rb = decimal_rows(c.at("b"));
        // The inner dimension is read from the rows of b and must equal the columns of a, because
        // a is later freed with it.
        const int r = static_cast<int>(ra.size()), inner = static_cast<int>(rb.size()), cols = static_cast<int>(rb[0].size());
        dmat a = matrix_of(ra), b = matrix_of(rb), out = matrix(1, r, 1, cols);
        // The sizes follow in the order rows of out, columns of out, inner dimension; swapping the
        // last two goes unnoticed only where they are equal.
        matrix_multiply(out, a, b, r, cols, inner);
        expect_same_matrix(out, hex_matrix(c.at("out")), "out");
        matrix_free(out, 1, r, 1, cols);
        matrix_free(b, 1, inner, 1, cols);
        matrix_free(a, 1, r, 1, inner);
    }
    for (const json &c : toolkit_vectors().at("matrices").at("matrix_transpose")) {
        SCOPED_TRACE(c.at("name").get<std::string>());
        const rows ra = decimal_rows(c.at("a"));
        const int r = static_cast<int>(ra.size()), cols = static_cast<int>(ra[0].size());
        // The output has the bounds swapped, cols by r, whereas the call takes the sizes of the
        // input.
        dmat a = matrix_of(ra), out = matrix(1, cols, 1, r);
        matrix_transpose(out, a, r, cols);
        expect_same_matrix(out, hex_matrix(c.at("out")), "out");
        matrix_free(out, 1, cols, 1, r);
        matrix_free(a, 1, r, 1, cols);
    }
}

TEST(HelpersReference, MixedRadixEncodeAndDecode)
{
    const json &h = toolkit_vectors().at("helpers");
    const std::vector<int> radices = int_list(h.at("mixed_radix_radices"));
    const int d = static_cast<int>(radices.size());
    // One radix vector serves the encode and the decode cases, so it is freed only after both
    // loops.
    ivec radix = intvector_of(radices);
    for (const json &c : h.at("mixed_radix_encode")) {
        ivec digit = intvector_of(int_list(c.at("digits")));
        EXPECT_EQ(mixed_radix_encode(digit, d, radix), c.at("code").get<int>()) << "digits " << c.at("digits").dump();
        intvector_free(digit, 1, d);
    }
    for (const json &c : h.at("mixed_radix_decode")) {
        ivec digit = intvector(1, d);
        mixed_radix_decode(c.at("code").get<int>(), digit, d, radix);
        // The digits are copied into a vector so that one EXPECT_EQ compares them all and prints
        // both lists on failure.
        std::vector<int> got;
        for (int j = 1; j <= d; j++) got.push_back(digit[j]);
        EXPECT_EQ(got, int_list(c.at("digits"))) << "code " << c.at("code");
        intvector_free(digit, 1, d);
    }
    intvector_free(radix, 1, d);
}

TEST(HelpersReference, RealAndIntPowers)
{
    const json &h = toolkit_vectors().at("helpers");
    for (const json &c : h.at("real_power")) {
        double x = hex_double(c.at("x"));
        int n = c.at("n").get<int>();
        // The exponent is an integer, and the result must match in the last bit, so another order
        // of multiplications with different rounding would fail.
        double got = real_power(x, n), want = hex_double(c.at("literal"));
        EXPECT_TRUE(same_bits(got, want)) << "real_power(" << x << ", " << n << "): " << exact_text(got) << ", reference "
                                          << exact_text(want);
    }
    for (const json &c : h.at("int_power"))
        EXPECT_EQ(int_power(c.at("a").get<int>(), c.at("n").get<int>()), c.at("value").get<int>())
            << "int_power(" << c.at("a") << ", " << c.at("n") << ")";
}
