// Two scalar helpers shared by the singular value decomposition (literal
// and fast) and the toolkit's eigen-solver. Kept apart from svd.h so that
// the decomposition's internal headers never include back up to it.
#pragma once

// |a| with the sign of b; a zero b of either sign counts as non-negative.
double transfer_sign(double a, double b);

// sqrt(a*a + b*b) without destructive overflow or underflow.
double safe_hypot(double a, double b);
