// Tests of the small int and real helpers and of mixed-radix numbering.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "numerics/memory/arrays.h"
#include "toolkit/small_helpers.h"

namespace {

// A fresh intvector(1..n) holding `values`.
ivec int_vector_of(const std::vector<int> &values)
{
    // The vector runs from 1 to the number of values, so values[0] lands in element 1. The caller
    // owns the result and hands it to release when done.
    int n = static_cast<int>(values.size());
    ivec v = intvector(1, n);
    for (int i = 1; i <= n; i++) v[i] = values[i - 1];
    return v;
}

// Takes the bounds from the vector itself, so they match the allocation whatever its length.
void release(ivec v) { intvector_free(v, v.first(), v.last()); }

// The count of 3 is one short of the vectors' length, so the 55 in element 4 reveals a copy that
// runs one element too far.
TEST(CopyIntvector, CopiesElementsOneToN)
{
    ivec src = int_vector_of({4, -1, 7, 9});
    ivec dst = int_vector_of({0, 0, 0, 55});
    copy_intvector(src, dst, 3);
    EXPECT_EQ(dst[1], 4);
    EXPECT_EQ(dst[2], -1);
    EXPECT_EQ(dst[3], 7);
    EXPECT_EQ(dst[4], 55) << "element past n untouched";
    release(dst);
    release(src);
}

TEST(CopyIntvector, NonPositiveCountWritesNothing)
{
    ivec src = int_vector_of({1, 2});
    ivec dst = int_vector_of({8, 9});
    copy_intvector(src, dst, 0);
    copy_intvector(src, dst, -3);
    EXPECT_EQ(dst[1], 8);
    EXPECT_EQ(dst[2], 9);
    release(dst);
    release(src);
}

// The result is an int, 1 for equal and 0 for different. With n zero or negative nothing is
// compared, so even {1} and {2} count as equal.
TEST(EqualIntvectors, ComparesTheFirstNElements)
{
    struct equal_case {
        const char *name;
        std::vector<int> a, b;
        int n;
        int expected;
    };
    const equal_case cases[] = {
        {"identical", {1, 2, 3}, {1, 2, 3}, 3, 1},
        {"differ in the first", {0, 2, 3}, {1, 2, 3}, 3, 0},
        {"differ in the last", {1, 2, 3}, {1, 2, 4}, 3, 0},
        {"differ only past n", {1, 2, 3}, {1, 2, 4}, 2, 1},
        {"n = 0", {1}, {2}, 0, 1},
        {"n negative", {1}, {2}, -1, 1},
    };
    for (const auto &c : cases) {
        ivec a = int_vector_of(c.a), b = int_vector_of(c.b);
        EXPECT_EQ(equal_intvectors(a, b, c.n), c.expected) << c.name;
        release(b);
        release(a);
    }
}

// Each int pair is tried in both orders, so a helper that simply returned one fixed argument would
// fail.
TEST(MinMax, SmallerAndLarger)
{
    EXPECT_EQ(int_min(3, -2), -2);
    EXPECT_EQ(int_min(-2, 3), -2);
    EXPECT_EQ(int_max(3, -2), 3);
    EXPECT_EQ(int_max(-2, 3), 3);
    EXPECT_EQ(int_min(5, 5), 5);
    EXPECT_EQ(int_max(5, 5), 5);
    EXPECT_EQ(real_min(1.5, 2.5), 1.5);
    EXPECT_EQ(real_min(2.5, 1.5), 1.5);
}

// The rule is a < b ? a : b, which makes argument order matter for equal zeros and NaN. Every
// comparison with NaN is false, so the second argument wins. The zeros are told apart by sign bit
// because -0.0 == 0.0.
TEST(MinMax, RealMinTakesTheSecondUnlessTheFirstIsStrictlySmaller)
{
    EXPECT_TRUE(std::signbit(real_min(0.0, -0.0))) << "equal zeros: the second";
    EXPECT_FALSE(std::signbit(real_min(-0.0, 0.0))) << "equal zeros: the second";
    EXPECT_EQ(real_min(std::nan(""), 4.0), 4.0) << "NaN first: the second";
    EXPECT_TRUE(std::isnan(real_min(4.0, std::nan("")))) << "NaN second: the second";
}

TEST(Powers, RealAndIntPowers)
{
    EXPECT_EQ(real_power(2.0, 10), 1024.0);
    EXPECT_EQ(real_power(-3.0, 3), -27.0);
    EXPECT_EQ(real_power(0.5, 1), 0.5);
    EXPECT_EQ(real_power(7.0, 0), 1.0);
    EXPECT_EQ(real_power(7.0, -3), 1.0) << "negative exponent gives 1.0";
    // An exact comparison fixes the method as repeated multiplication; a power function rounding
    // only once could differ in the last bit.
    EXPECT_EQ(real_power(0.1, 3), 0.1 * 0.1 * 0.1) << "rounded after each product";
    EXPECT_EQ(int_power(3, 4), 81);
    EXPECT_EQ(int_power(-2, 5), -32);
    // The largest power of two that a 32-bit int can hold.
    EXPECT_EQ(int_power(2, 30), 1 << 30);
    EXPECT_EQ(int_power(9, 0), 1);
    EXPECT_EQ(int_power(9, -2), 1) << "negative exponent gives 1";
}

// Digit 1 is the least significant, and digit i runs from 0 to radix i minus 1, giving 2*3*4 = 24
// cells. Encoding (1, 2, 3) gives 1 + 2*(2 + 3*3) = 23.
TEST(MixedRadix, RadicesTwoThreeFour)
{
    ivec radix = int_vector_of({2, 3, 4});
    ivec digit = int_vector_of({1, 2, 3});
    EXPECT_EQ(mixed_radix_encode(digit, 3, radix), 23) << "encode (1, 2, 3): the last cell";

    mixed_radix_decode(23, digit, 3, radix);
    EXPECT_EQ(digit[1], 1);
    EXPECT_EQ(digit[2], 2);
    EXPECT_EQ(digit[3], 3);

    // One past the last cell: 24 % 2 = 0 leaves 12, 12 % 3 = 0 leaves 4, and that remainder
    // becomes the top digit even though its radix is 4.
    mixed_radix_decode(24, digit, 3, radix);
    EXPECT_EQ(digit[1], 0) << "decode 24";
    EXPECT_EQ(digit[2], 0) << "decode 24";
    EXPECT_EQ(digit[3], 4) << "decode 24: the top digit is not reduced";

    // Every cell: decode inverts encode, and digit 1 varies fastest.
    for (int code = 0; code < 24; code++) {
        // For code 17 the digits are 17 % 2 = 1, 8 % 3 = 2 and 17 / 6 = 2, and encoding them gives
        // 1 + 2*(2 + 3*2) = 17 again.
        mixed_radix_decode(code, digit, 3, radix);
        EXPECT_EQ(digit[1], code % 2) << "code " << code;
        EXPECT_EQ(digit[2], code / 2 % 3) << "code " << code;
        EXPECT_EQ(digit[3], code / 6) << "code " << code;
        EXPECT_EQ(mixed_radix_encode(digit, 3, radix), code) << "round trip of code " << code;
    }
    release(digit);
    release(radix);
}

// With a single dimension, digit 1 is also the top digit, so the radix of 5 reduces nothing and 12
// passes through unchanged.
TEST(MixedRadix, OneDimension)
{
    ivec radix = int_vector_of({5});
    ivec digit = int_vector_of({3});
    EXPECT_EQ(mixed_radix_encode(digit, 1, radix), 3) << "encode returns digit[1]";
    mixed_radix_decode(4, digit, 1, radix);
    EXPECT_EQ(digit[1], 4) << "decode sets digit[1] = code";
    mixed_radix_decode(12, digit, 1, radix);
    EXPECT_EQ(digit[1], 12) << "out of range, not reduced";
    release(digit);
    release(radix);
}

// The top radix is -1000, which would spoil the result if it entered the sum. The expected code is
// 2 + 3*(4 + 5*6) = 104, using only the first two radices.
TEST(MixedRadix, EncodeDoesNotReadTheTopRadix)
{
    ivec radix = int_vector_of({3, 5, -1000});
    ivec digit = int_vector_of({2, 4, 6});
    EXPECT_EQ(mixed_radix_encode(digit, 3, radix), 2 + 3 * (4 + 5 * 6));
    release(digit);
    release(radix);
}

} // namespace
