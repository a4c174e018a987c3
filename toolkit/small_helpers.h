// Small int and real helpers: int vector copy and comparison, minimum and
// maximum, integer powers, and mixed-radix numbering of grid cells.
// Vectors are subscripted 1..n.
#pragma once

#include "numerics/memory/arrays.h"

// dst[i] = src[i] for i = 1..n; nothing for n < 1.
void copy_intvector(ivec src, ivec dst, int n);

// 1 when a[1..n] and b[1..n] agree (also for n < 1), otherwise 0.
int equal_intvectors(ivec a, ivec b, int n);

int int_min(int a, int b);
int int_max(int a, int b);
// a if a < b, otherwise b.
double real_min(double a, double b);

// x multiplied into 1.0 n times; 1.0 for n <= 0.
double real_power(double x, int n);
// a multiplied into 1 n times in int arithmetic; 1 for n <= 0. The result
// must fit in an int.
int int_power(int a, int n);

// The index of the cell with digits digit[1..d] in a grid with radix[1..d]
// values per dimension, digit 1 varying fastest. radix[d] is not read.
int mixed_radix_encode(ivec digit, int d, ivec radix);
// The inverse: digit[1..d] of cell `code`. The top digit is not reduced, so
// a code past the last cell gives digit[d] >= radix[d].
void mixed_radix_decode(int code, ivec digit, int d, ivec radix);
