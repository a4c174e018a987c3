// Setting and reading the uniform generator's state in the toolkit tests,
// and counting the draws a routine made.
#pragma once

#include <ostream>

#include "toolkit/generator_state.h"
#include "toolkit/random.h"

struct generator_state {
    int s1, s2, s3;
};

inline bool operator==(const generator_state &a, const generator_state &b)
{
    return a.s1 == b.s1 && a.s2 == b.s2 && a.s3 == b.s3;
}

inline std::ostream &operator<<(std::ostream &os, const generator_state &g)
{
    return os << "(" << g.s1 << ", " << g.s2 << ", " << g.s3 << ")";
}

inline void set_generator(generator_state g)
{
    seed1 = g.s1;
    seed2 = g.s2;
    seed3 = g.s3;
}

inline generator_state generator_now() { return {seed1, seed2, seed3}; }

const generator_state main_seeds{1, 3, 7};

// The number of draws of uniform_random (itself checked against reference
// values) that lead from `start` to the present state, or -1 beyond `limit`.
// The present state is left as it was.
inline long long draws_since(generator_state start, long long limit = 10000000)
{
    const generator_state now = generator_now();
    set_generator(start);
    long long n = 0;
    while (!(generator_now() == now) && n <= limit) {
        uniform_random();
        n++;
    }
    set_generator(now);
    return n <= limit ? n : -1;
}
