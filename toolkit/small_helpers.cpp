// Small helpers of the toolkit.
#include "toolkit/small_helpers.h"

/*
 * copy_intvector(src, dst, n): dst[1..n] = src[1..n]; n < 1 writes nothing.
 */
void copy_intvector(ivec src, ivec dst, int n)
{
    for (int i = 1; i <= n; i++) dst[i] = src[i];
}

/*
 * equal_intvectors(a, b, n): 0 at the first i in 1..n with a[i] != b[i],
 * else 1 (including n < 1). Elements past the first difference are not read.
 */
int equal_intvectors(ivec a, ivec b, int n)
{
    for (int i = 1; i <= n; i++)
        if (a[i] != b[i]) return 0;
    return 1;
}

/* int_min(a, b): the smaller of a and b. */
int int_min(int a, int b) { return a < b ? a : b; }

/* int_max(a, b): the larger of a and b. */
int int_max(int a, int b) { return a > b ? a : b; }

/* real_min(a, b): a if a < b, otherwise b (so b when either is NaN). */
double real_min(double a, double b) { return a < b ? a : b; }

/*
 * real_power(x, n): 1.0 times x, n times over, rounding after each product;
 * 1.0 for n <= 0.
 */
double real_power(double x, int n)
{
    double result = 1.0;
    for (int i = 1; i <= n; i++) result *= x;
    return result;
}

/* int_power(a, n): a to the n in int arithmetic; 1 for n <= 0. */
int int_power(int a, int n)
{
    int result = 1;
    for (int i = 1; i <= n; i++) result *= a;
    return result;
}

/*
 * mixed_radix_encode(digit, d, radix): digit[1] + radix[1] * (digit[2] +
 * radix[2] * (digit[3] + ...)), built up from the least significant digit
 * with a running place value. Needs d >= 1.
 */
int mixed_radix_encode(ivec digit, int d, ivec radix)
{
    int code = digit[1];
    int w = 1;
    for (int j = 2; j <= d; j++) {
        w *= radix[j - 1];
        code += w * digit[j];
    }
    return code;
}

/*
 * mixed_radix_decode(code, digit, d, radix): digit[d..1] of `code`, most
 * significant first, by truncating division with the place values. Needs
 * d >= 1 and the product of all radices to fit in an int.
 */
void mixed_radix_decode(int code, ivec digit, int d, ivec radix)
{
    int cells = 1;
    for (int j = 1; j <= d; j++) cells *= radix[j];
    int w = cells / radix[d]; // the place value of digit d
    for (int j = d; j >= 1; j--) {
        digit[j] = code / w;
        code -= digit[j] * w;
        if (j > 1) w /= radix[j - 1];
    }
}
