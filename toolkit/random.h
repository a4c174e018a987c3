// The uniform generator and the random deviates built on it.
//
// Every routine here draws from the one process-wide generator whose state is
// seed1, seed2 and seed3 (toolkit/generator_state.h). A "draw" is one call of
// uniform_random; the order and number of draws a routine makes is part of
// its behaviour, because each draw advances the shared state.
//
// Vectors are the 1-based offset-indexed vectors of numerics/memory/arrays.h,
// holding elements 1..k.
#pragma once

#include "numerics/memory/arrays.h"
#include "toolkit/generator_state.h"

// One draw, strictly between 0 and 1, from the three-component combined
// congruential generator; advances every state word by one step.
double uniform_random();

// A normal deviate with the given mean and standard deviation (polar method,
// two draws per attempt, one deviate of the pair kept).
double normal_random(double mean, double sd);

// A chi-square deviate with df degrees of freedom: the sum of df squared
// standard normal deviates. df < 1 is fatal (message, exit status 1).
double chisq_random(int df);

// A gamma deviate of integer shape, divided by rate. A shape below 1 prints a
// warning and yields zero; the process goes on.
double gamma_random(int shape, double rate);

// A Poisson deviate with the given mean, never above cap; a negative cap
// makes no draw and yields -1.
int poisson_random(double mean, int cap);

// Writes into out[1..k] a random probability vector following the Dirichlet
// distribution with parameters alpha[1..k]. Any alpha[i] < 1 is fatal.
void dirichlet_random(dvec out, ivec alpha, int k);

// Makes `trials` draws and counts into count[1..k] how many fell into each
// category of the (unnormalised) probabilities prob[1..k]; a draw beyond the
// total probability is counted nowhere.
void multinomial_counts(int trials, dvec prob, ivec count, int k);

// Writes into perm[1..n] the numbers 1..n in random order, with n draws.
void random_permutation(int n, ivec perm);
